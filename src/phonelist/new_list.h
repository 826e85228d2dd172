#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_descriptor.h"
#include "base/signals.h"

namespace teldir::phonelist {

// The list being written, and how it takes the place of the old one.
//
// A regular file (or a missing one) is replaced in one step: the bytes go
// to a new file in the list's directory, which is flushed to disk and
// renamed over the old name only when every write, the flush and its close
// succeeded, so that no reader, no second run, no killed run and no failed
// write ever leaves a mixed or cut list. A list that is not committed is
// discarded by the destructor, and the old one stays as it was.
//
// On POSIX systems the list is written over the old one in place where a
// new file cannot take its place whole: the directory refuses a new file,
// the rename or the removal of a name; the old list's owner, mode or
// attributes cannot be given. A FIFO or a device is written directly.
// On Windows the list is always replaced, or not at all.

// A name of the form a new list has while it is being put in place, of any
// list: what a run killed at that moment may leave behind.
bool may_be_left_behind(std::string_view name);

// The new file's name begins with the list's own, hidden, and the mark...
std::string temporary_prefix(const std::string& entry);
// ...and ends with the process number and a count: the `attempt`th try of
// process `process`.
std::string temporary_name(const std::string& entry, std::uint32_t process, int attempt);
// The process whose new file `file` is, when it has exactly the form
// temporary_name gives, of a list whose names begin with `prefix`; 0
// otherwise.
std::int32_t maker_of(std::string_view file, std::string_view prefix);

class NewList {
 public:
  NewList() = default;
  NewList(const NewList&) = delete;
  NewList& operator=(const NewList&) = delete;
  ~NewList() { discard(); }

  // Opens the list `name` in `directory` (which stays open as long as the
  // list does), before anything is written; `names_there` are the names
  // of `directory` that may_be_left_behind. An existing list must be
  // writable by the caller, but for one an earlier run as root left; the
  // new file keeps what it can of the old list's rights.
  void open(int directory, const std::string& name, const std::vector<std::string>& names_there);

  bool is_open() const { return output().is_open(); }
  // Not a regular file: its reader gets what is written as it is written.
  bool written_directly() const { return way_ == Way::direct; }
  // Written over the old list when it is closed, not replaced in one step.
  bool written_in_place() const { return way_ == Way::in_place; }
  // The list begins with a header of `length` bytes, which a list written
  // in place is cut back to when a write fails.
  void set_header_length(std::size_t length) { header_length_ = length; }
  // Makes sure that a list written in place may grow to `size` bytes.
  void reserve(std::size_t size) const {
    if (way_ == Way::in_place) make_room_in_place(size);
  }
  // A write or the flush failed: the list must not take the old one's place.
  bool broken() const { return broken_; }

  void write(std::string_view bytes);

  // Flushes, names and renames the new file over the old list (or cuts and
  // flushes a list written in place), and closes it. A failure discards
  // the new file and is passed on.
  void commit();
  // The new file is discarded and the old list left as it is.
  void abandon() noexcept;

 private:
  enum class Way { replace, in_place, direct };
  // The new file, as it was made.
  struct Made {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint32_t owner = 0;
    std::uint32_t group = 0;
  };

  // The steps of both halves.
  void remove_if_stale(const std::string& name, const std::string& prefix) const;
  void open_new_file();
  void replace_old_list();
  void close_new_file();
  void discard() noexcept;
  [[noreturn]] void discard_and_fail();
  // Writing in place, which only the POSIX half ever chooses.
  void write_in_place_now(std::string_view bytes);
  void make_room_in_place(std::uint64_t size) const;
  void finish_in_place();
  // The POSIX half's own steps.
  void hold_new_file();
  void write_in_place_instead(int refusal);
  void write_in_place();
  [[noreturn]] void fail_in_place();
  bool take_old_attributes();
  bool new_file_took_the_name();
  void sync_directory() const;
  void name_new_file();
  void name_new_file_as_list();
  bool rename_over_old_list();
  void copy_named_new_file_in_place();
  void copy_in_place(base::FileDescriptor from);
  const base::FileDescriptor& output() const { return way_ == Way::replace ? new_ : old_; }

  std::string name_;                    // as the run names the list in failures
  int directory_ = -1;                  // where the list stands, its links followed:
  base::FileDescriptor own_directory_;  // the one open() was given, or one held here
  std::string entry_;                   // the list's name in that directory
  base::FileDescriptor old_;            // the old list, open for writing, when there is one
  base::FileDescriptor new_;            // the new file, while the list is replaced
  base::FileDescriptor held_;           // the same, locked, when it is made under a name
  std::string temporary_;               // the new file's name, while it has one
  Made made_;
  std::uint32_t old_mode_ = 0;                      // the old list's, as it was opened
  std::optional<base::HeldSignals> held_in_place_;  // while the old list is written over
  std::uint64_t header_length_ = 0;
  Way way_ = Way::replace;
  bool name_final_ = false;  // the new file takes the list's own name, there being none
  bool taken_over_ = false;  // the old list is root's, which the caller may not write
  bool broken_ = false;
  std::uint64_t written_ = 0;
  // A run as root passed a directory of root's that others may write.
  bool replace_only_ = false;
};

}  // namespace teldir::phonelist
