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
// file is refused unless it is a regular file anyway.
constexpr int kReadFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY;
constexpr mode_t kNewFileMode = 0666;

OpenedFile opened_as(const struct stat& status) {
  if (S_ISDIR(status.st_mode)) return {OpenedFile::Kind::directory, 0};
  if (!S_ISREG(status.st_mode)) return {OpenedFile::Kind::other, 0};
  return {OpenedFile::Kind::regular, static_cast<std::uint64_t>(status.st_size)};
}

}  // namespace

// A missing file under the board's own name is created; one missing behind
// a link (a dangling link) is not: the link's target is never made.
OpenedFile open_or_create(UserFile& file, int directory) {
  for (int look = 0;; ++look) {
    base::OpenedName opened = base::open_trusted(directory, file.name, kReadFlags, file.name);
    if (opened.denied) base::fail_denied(opened.placed.status, file.name, "read");
    if (opened.placed.exists) {
      file.fd = std::move(opened.file);
      return opened_as(opened.placed.status);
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
      return opened_as(status);
    }
    // The name has appeared meanwhile: it is looked at again, once.
    if (errno != EEXIST || look > 0) base::fail_system(file.name);
  }
}

std::size_t read_at(const UserFile& file, unsigned char* into, std::size_t count, std::uint64_t offset) {
  for (;;) {
    const ssize_t got = ::pread(file.fd.get(), into, count, static_cast<off_t>(offset));
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) base::fail_system(file.name);
  }
}

}  // namespace teldir::userfile
