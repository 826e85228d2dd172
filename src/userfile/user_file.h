#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "base/file_descriptor.h"
#include "userfile/user_record.h"

namespace teldir::userfile {

// The board's user file while the run has it open. It is only ever read.
// Its records stay in memory after it is closed: the user table's texts
// are theirs.
struct UserFile {
  std::string name;  // as found in the board's directory; failures name it
  base::FileDescriptor fd;
  bool created = false;  // it was missing, and was created empty
  int total = 0;         // whole records in the file
  // Every record, once load_records has read them (total * kRecordLength
  // bytes); left unset until then, as the read fills it whole.
  std::unique_ptr<unsigned char[]> records;
};

// Opens the user file `name` in `directory` for reading and counts its
// records. On POSIX its links are followed as the one walk judges the way
// (base/trusted_links-posix.h); on Windows a reparse point is refused. A
// missing file is created empty, never through a link nor over one that
// appears meanwhile. Anything but a regular file, or more than kMaxUsers
// records, is refused before a record is read.
void open_user_file(UserFile& file, int directory, const std::string& name);

// Reads the file's `total` records into memory, in one go.
void load_records(UserFile& file);

// Record `number` (from 1) of the loaded records.
inline const unsigned char* record_at(const UserFile& file, int number) {
  return file.records.get() + static_cast<std::size_t>(number - 1) * kRecordLength;
}

// The entry of record `number` (from 1) of the loaded records.
inline UserEntry read_entry(const UserFile& file, int number) { return parse_record(record_at(file, number)); }

// Closes the file if it is open.
void close_user_file(UserFile& file);

// The system's half of the user file (user_file-posix.cpp,
// user_file-win32.cpp), which the functions above call.

// What stands under the user file's name, as it was opened.
struct OpenedFile {
  enum class Kind { regular, directory, other };
  Kind kind = Kind::regular;
  std::uint64_t size = 0;
};

// Opens `file.name` in `directory` into `file.fd`, or creates it empty
// when it is missing (then `file.created`).
OpenedFile open_or_create(UserFile& file, int directory);

// Reads up to `count` bytes at `offset` into `into`: how many it read, 0
// at the end of the file.
std::size_t read_at(const UserFile& file, unsigned char* into, std::size_t count, std::uint64_t offset);

}  // namespace teldir::userfile
