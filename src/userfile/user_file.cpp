#include "userfile/user_file.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/failure.h"

namespace teldir::userfile {
namespace {

// O_NONBLOCK keeps a FIFO without a writer from holding up the open; the
// file is refused below unless it is a regular file anyway.
constexpr int kReadFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

int open_or_create(const std::string& path) {
  const int fd = ::open(path.c_str(), kReadFlags);
  if (fd >= 0 || errno != ENOENT) return fd;
  const int created = ::open(path.c_str(), kReadFlags | O_CREAT | O_EXCL, 0666);
  // The name exists but leads nowhere (a dangling link), or the file has
  // just appeared: opened again, it is read or named as missing.
  if (created < 0 && errno == EEXIST) return ::open(path.c_str(), kReadFlags);
  return created;
}

int count_records(int fd, const std::string& path) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) base::fail_system(path);
  if (S_ISDIR(status.st_mode)) {
    errno = EISDIR;
    base::fail_system(path);
  }
  if (!S_ISREG(status.st_mode)) base::fail(path + ": not a regular file");
  const auto records = static_cast<unsigned long long>(status.st_size) / kRecordLength;
  if (records > static_cast<unsigned long long>(kMaxUsers)) {
    base::fail(path + ": " + std::to_string(records) + " records; at most " + std::to_string(kMaxUsers) + " are read");
  }
  return static_cast<int>(records);
}

}  // namespace

void open_user_file(UserFile& file, const std::string& path) {
  file.path = path;
  file.fd = open_or_create(path);
  if (file.fd < 0) base::fail_system(path);
  file.total = count_records(file.fd, path);
}

void load_records(UserFile& file) {
  file.records.resize(static_cast<std::size_t>(file.total) * kRecordLength);
  std::size_t loaded = 0;
  while (loaded < file.records.size()) {
    const ssize_t got =
        ::pread(file.fd, file.records.data() + loaded, file.records.size() - loaded, static_cast<off_t>(loaded));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) base::fail_system(file.path);
    if (got == 0) base::fail(file.path + ": the file became shorter while it was read");
    loaded += static_cast<std::size_t>(got);
  }
}

const UserEntry& read_entry(const UserFile& file, UserTable& table, int number) {
  const std::size_t offset = static_cast<std::size_t>(number - 1) * kRecordLength;
  table.push_back(parse_record(file.records.data() + offset));
  return table.back();
}

void close_user_file(UserFile& file) {
  if (file.fd < 0) return;
  const int fd = file.fd;
  file.fd = -1;
  if (::close(fd) != 0) base::fail_system(file.path);
}

}  // namespace teldir::userfile
