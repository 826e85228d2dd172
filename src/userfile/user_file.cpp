#include "userfile/user_file.h"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/failure.h"
#include "base/trusted_links-posix.h"

namespace teldir::userfile {
namespace {

// O_NONBLOCK keeps a FIFO without a writer from holding up the open; the
// file is refused below unless it is a regular file anyway.
constexpr int kReadFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY;
constexpr mode_t kNewFileMode = 0666;

// A missing file under the board's own name is created; one missing behind
// a link (a dangling link) is not: the link's target is never made.
// Returns what the opened file is.
struct stat open_or_create(UserFile& file, int directory) {
  for (int look = 0;; ++look) {
    base::OpenedName opened = base::open_trusted(directory, file.name, kReadFlags, file.name);
    if (opened.denied) base::fail_denied(opened.placed.status, file.name, "read");
    if (opened.placed.exists) {
      file.fd = std::move(opened.file);
      return opened.placed.status;
    }
    if (opened.placed.through_link) {
      errno = ENOENT;
      base::fail_system(file.name);
    }
    file.fd = base::FileDescriptor(::openat(opened.placed.directory, opened.placed.name.c_str(),
                                            kReadFlags | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kNewFileMode));
    if (file.fd.is_open()) {
      file.created = true;
      struct stat status {};
      if (::fstat(file.fd.get(), &status) != 0) base::fail_system(file.name);
      return status;
    }
    // The name has appeared meanwhile: it is looked at again, once.
    if (errno != EEXIST || look > 0) base::fail_system(file.name);
  }
}

int count_records(const struct stat& status, const std::string& name) {
  if (S_ISDIR(status.st_mode)) {
    errno = EISDIR;
    base::fail_system(name);
  }
  if (!S_ISREG(status.st_mode)) base::fail(name + ": not a regular file");
  const auto records = static_cast<unsigned long long>(status.st_size) / kRecordLength;
  if (records > static_cast<unsigned long long>(kMaxUsers)) {
    base::fail(name + ": " + std::to_string(records) + " records; at most " + std::to_string(kMaxUsers) + " are read");
  }
  return static_cast<int>(records);
}

}  // namespace

void open_user_file(UserFile& file, int directory, const std::string& name) {
  file.name = name;
  file.total = count_records(open_or_create(file, directory), name);
}

void load_records(UserFile& file) {
  const std::size_t size = static_cast<std::size_t>(file.total) * kRecordLength;
  file.records = std::make_unique_for_overwrite<unsigned char[]>(size);
  std::size_t loaded = 0;
  while (loaded < size) {
    const ssize_t got = ::pread(file.fd.get(), file.records.get() + loaded, size - loaded, static_cast<off_t>(loaded));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) base::fail_system(file.name);
    if (got == 0) base::fail(file.name + ": the file became shorter while it was read");
    loaded += static_cast<std::size_t>(got);
  }
}

// Its data came with the reads: a failed close of it tells nothing more.
void close_user_file(UserFile& file) { file.fd = base::FileDescriptor(); }

}  // namespace teldir::userfile
