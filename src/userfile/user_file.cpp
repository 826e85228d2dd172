/*
 * Turns what the system's half opened into a record count and loads those records whole;
 * open_user_file comes first, as load_records works from the `fd` and `total` it sets.
 */
#include "userfile/user_file.h"

#include <string>

#include "base/failure.h"

namespace teldir::userfile {
namespace {

int count_records(const OpenedFile& opened, const std::string& name) {
  if (opened.kind == OpenedFile::Kind::directory) base::fail(name + ": Is a directory");
  if (opened.kind != OpenedFile::Kind::regular) base::fail(name + ": not a regular file");
  // Whole records only: 400 bytes give 2, and the 84 bytes left over are never loaded.
  const std::uint64_t records = opened.size / kRecordLength;
  if (records > static_cast<std::uint64_t>(kMaxUsers)) {
    base::fail(name + ": " + std::to_string(records) + " records; at most " + std::to_string(kMaxUsers) + " are read");
  }
  return static_cast<int>(records);
}

}  // namespace

void open_user_file(UserFile& file, int directory, const std::string& name) {
  // Set first, as open_or_create opens `file.name`.
  file.name = name;
  file.total = count_records(open_or_create(file, directory), name);
}

void load_records(UserFile& file) {
  const std::size_t size = static_cast<std::size_t>(file.total) * kRecordLength;
  file.records = std::make_unique_for_overwrite<unsigned char[]>(size);
  std::size_t loaded = 0;
  while (loaded < size) {
    const std::size_t got = read_at(file, file.records.get() + loaded, size - loaded, loaded);
    // A read may give less than asked, so the next goes on where it ended; a 0 here would repeat
    // forever.
    if (got == 0) base::fail(file.name + ": the file became shorter while it was read");
    loaded += got;
  }
}

// Its data came with the reads: a failed close of it tells nothing more.
void close_user_file(UserFile& file) { file.fd = base::FileDescriptor(); }

}  // namespace teldir::userfile
