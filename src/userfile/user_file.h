#pragma once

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
// records. A symbolic link is followed only when it belongs to the user
// running the program or to the owner of its directory. A missing file is
// created empty, never through a link and never truncating one that
// appears meanwhile, giving no records. Anything but a regular file is
// refused without waiting on it, and so is a file of more than kMaxUsers
// records, before any record is read.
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

}  // namespace teldir::userfile
