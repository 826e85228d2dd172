/*
 * Writes bytes to a descriptor until none are left, going on after short writes and signals, and
 * sends the one-line error message. The stop flag is read before each write, so a signal that
 * interrupts a write or a poll counts on the next turn.
 */
#include "base/write_all.h"

#include <array>
#include <cerrno>
#include <string>

#include <poll.h>
#include <sys/uio.h>
#include <unistd.h>

#include "base/failure.h"

namespace teldir::base {

bool write_until(int fd, std::string_view bytes, std::string_view what, bool ends_without_reader,
                 const volatile std::sig_atomic_t* stop) {
  while (!bytes.empty()) {
    if (stop != nullptr && *stop != 0) return false;
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Waits without a time limit instead of spinning; poll's result is not needed, since the
      // next write tells what happened.
      pollfd ready{fd, POLLOUT, 0};
      ::poll(&ready, 1, -1);
    } else {
      // A write of 0 bytes sets no errno, so a stale value would be reported.
      if (written == 0) errno = EIO;
      if (errno == EPIPE && ends_without_reader) {
        Failure gone(std::string(what) + ": Broken pipe");
        gone.reader_gone = true;
        throw gone;
      }
      fail_system(what);
    }
  }
  return true;
}

void write_error_line(std::string_view cause) noexcept {
  constexpr std::string_view kProgram = "teldir: ";
  std::array<iovec, 3> parts = {iovec{const_cast<char*>(kProgram.data()), kProgram.size()},
                                iovec{const_cast<char*>(cause.data()), cause.size()},
                                iovec{const_cast<char*>("\n"), 1}};
  while (::writev(STDERR_FILENO, parts.data(), static_cast<int>(parts.size())) < 0 && errno == EINTR) {
  }
}

}  // namespace teldir::base
