/*
 * Turns failed system calls into thrown Failure exceptions, and writes whole buffers to a
 * descriptor with errors reported the same way.
 */
#include "run/failure.h"

#include <cerrno>
#include <cstring>

#include <poll.h>
#include <unistd.h>

namespace teldir::run {

void fail(const std::string& what) { throw Failure(what); }

void fail_system(std::string_view what) {
  // Saved first, because building the message may allocate and change errno.
  const int error = errno;
  std::string message(what);
  message += ": ";
  message += std::strerror(error);
  throw Failure(message);
}

void write_all(int fd, std::string_view bytes, std::string_view what) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Blocks without a timeout instead of spinning; poll's result is ignored, as the retried
      // write meets any lasting error itself.
      pollfd ready{fd, POLLOUT, 0};
      ::poll(&ready, 1, -1);
    } else {
      // A zero return sets no errno, so EIO replaces a stale value.
      if (written == 0) errno = EIO;
      fail_system(what);
    }
  }
}

}  // namespace teldir::run
