#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/file_descriptor.h"
#include "phonelist/new_list_system.h"

namespace teldir::phonelist {

// The list being written, and how it takes the place of the old one.
//
// A regular file (or a missing one) is replaced in one step: the bytes go
// to a new file in the list's directory, which is flushed to disk and
// renamed over the old name only when every write, the flush and its close
// succeeded. Where a new file cannot take the old list's place whole (the
// directory refuses it or the rename, the old list's rights cannot be given
// to it, the directory keeps every name), the list is written in place,
// over the old one. A FIFO or a device is written directly. In a directory
// of the caller's own, another account's file is replaced, never written.

// A name of the form a new list has while it is being put in place, of any
// list: what a run killed at that moment may leave behind.
bool may_be_left_behind(std::string_view name);

// The new file's name: the list's own, hidden, the mark, the process
// number and a count, the `attempt`th try of process `process`.
std::string temporary_name(const std::string& entry, std::uint32_t process, int attempt);
// The process whose new file `file` is, when it has exactly the form
// temporary_name gives for the list `entry`; 0 otherwise.
std::int32_t maker_of(std::string_view file, const std::string& entry);

class NewList {
 public:
  NewList() = default;
  NewList(const NewList&) = delete;
  NewList& operator=(const NewList&) = delete;
  ~NewList() { abandon(); }

  // Opens the list `name` in `directory` (which stays open as long as the
  // list does), before anything is written, and removes what killed runs
  // left there.
  void open(int directory, const std::string& name);

  bool is_open() const { return old_.file.is_open() || new_.is_open(); }
  // Not a regular file: its reader gets what is written as it is written.
  bool written_directly() const { return method_ == Method::direct; }

  // The list's first bytes, `start`, as gathered so far: written now where
  // they go to a new file or directly; a list written in place is written
  // whole when it is committed, and only its room is made sure of now.
  void write_ahead(std::string_view start);

  // Writes the rest of `list` (the whole list, of which `header` bytes are
  // its header) and puts it in place. Every failure leaves the old list,
  // the header alone or the whole new one, and its cause says which but
  // for the old list. The list is closed afterwards either way.
  void commit(std::string_view list, std::size_t header);
  // The new file is discarded and the old list left as it is.
  void abandon() noexcept;

 private:
  enum class Method { replace, in_place, direct };

  void open_and_choose(int directory, const std::string& name);
  void remove_leftovers() const;
  void make_new_file();
  void go_in_place(const std::string& refusal);
  void refuse_writing_into_if_replace_only() const;
  // The new list takes the old one's rights, but another account's that
  // it replaces in the caller's directory: it gets the caller's own.
  bool keeps_old_rights() const { return old_.exists && (!taken_over_ || old_.rights_trusted); }
  void replace(std::string_view list);
  void write_in_place(std::string_view list, std::size_t header);
  void discard_new_file() noexcept;

  std::string name_;  // as the run names the list in failures
  system::ListPlace place_;
  system::OldList old_;
  base::FileDescriptor new_;  // the new file, while the list is replaced
  std::string temporary_;     // its name, while it has one
  system::FileId made_;
  std::size_t sent_ = 0;  // of the list, the bytes written ahead
  Method method_ = Method::replace;
  bool taken_over_ = false;  // another account's list, replaced with the caller's own
};

}  // namespace teldir::phonelist
