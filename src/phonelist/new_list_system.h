#pragma once

#include <cstdint>
#include <string>

#include "base/file_descriptor.h"

// What the list's replacement asks of its system, in portable terms: each
// half (new_list-posix.cpp, new_list-win32.cpp) answers, and new_list.cpp
// decides. Failures a half cannot answer otherwise are thrown, named `what`.
namespace teldir::phonelist::system {

// A file as the system tells it from every other.
struct FileId {
  std::uint64_t device = 0;
  std::uint64_t file = 0;
};

// What stands at the list's name.
struct OldList {
  base::FileDescriptor file;  // open for writing, where the caller may write it
  bool exists = false;
  bool regular = true;  // else a FIFO or a device
  bool fifo = false;
  bool callers = true;          // the caller's own file
  bool owner_may_write = true;  // else write-protected, for every run
  // Its rights are the caller's or root's choice, not another account's,
  // which the new list must not take: that account could write it then.
  bool rights_trusted = true;
  std::string refusal;      // why it may not be written, when it exists and `file` is not open
  std::uint32_t owner = 0;  // as the system records them, for give_old_rights
  std::uint32_t group = 0;
  std::uint32_t mode = 0;
};

// Where the list stands, its links followed.
struct ListPlace {
  base::FileDescriptor held;  // a directory opened on the way
  int directory = -1;
  std::string entry;              // the list's name there
  bool callers = false;           // the caller's own directory
  bool keeps_every_name = false;  // append-only: a name made there stays
  bool replace_only = false;      // a root run passed a directory of root's that others may write
};

// Opens the list `name` in `directory` for writing, judging its way.
ListPlace open_old(int directory, const std::string& name, OldList& old);

std::uint32_t own_process();
bool process_gone(std::int32_t process);

// A regular file of the caller's at `name`, which no other run holds, and
// how long nothing wrote to it; `found` false for any other name.
struct Leftover {
  bool found = false;
  FileId id;
  std::int64_t seconds_unwritten = 0;
};
Leftover look_at_leftover(const ListPlace& place, const std::string& name);

// Removes `name` in `directory` while it still names `id`: another run may
// have made the same name since. Safe in a signal handler.
void remove_if_same(int directory, const char* name, FileId id) noexcept;

enum class Made { made, name_taken, refused };
// Makes the new regular file `name` in `place`, for the caller alone when
// `private_file`; `refusal` gets the system's words when the directory
// refuses it.
Made make_new_file(const ListPlace& place, const std::string& name, bool private_file, base::FileDescriptor& made,
                   FileId& id, std::string& refusal, const std::string& what);

// Gives `made` the old list's rights as it has them now: owner, group,
// permission bits, access ACL and other attributes (on Windows its DACL).
// False when one cannot be given. With `own_owner`, an owner that cannot
// be kept gives way to the caller, and only the permission bits follow.
bool give_old_rights(const OldList& old, const base::FileDescriptor& made, bool own_owner);

// Flushes `file`'s data to disk.
void flush(const base::FileDescriptor& file, const std::string& what);

// Moves the closed new file `name` over the list, durably; false when the
// name was removed meanwhile. `old` is closed where the system cannot
// replace a file held open.
bool put_in_place(const ListPlace& place, const std::string& name, base::FileDescriptor& old, const std::string& what);

// Room on the disk and under the file size limit for `file` to hold `size`
// bytes, made sure of before a byte of it is written over.
void make_room(const base::FileDescriptor& file, std::uint64_t size, const std::string& what);
// Takes `file` for this run alone while it is written in place, until it is
// closed, so that two runs never write into it together; false while
// another program holds it so.
bool lock_for_writing(const base::FileDescriptor& file);
// Goes back to `file`'s start, to write it again from there.
void rewind(const base::FileDescriptor& file, const std::string& what);
// Cuts `file` to `length` bytes.
void cut(const base::FileDescriptor& file, std::uint64_t length, const std::string& what);

}  // namespace teldir::phonelist::system
