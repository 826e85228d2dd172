#include "run/process_setup.h"

#include <array>
#include <cerrno>
#include <cstddef>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "base/file_descriptor.h"
#include "base/signals.h"

namespace teldir::run {
namespace {

// Which of the standard descriptors are closed, in one call: poll marks a
// descriptor that is not open POLLNVAL. Where poll itself fails, each is
// asked on its own.
std::array<bool, 3> closed_standard_descriptors() {
  std::array<pollfd, 3> polled{};
  for (int fd = 0; fd <= 2; ++fd) polled[static_cast<std::size_t>(fd)].fd = fd;
  std::array<bool, 3> closed{};
  const bool answered = ::poll(polled.data(), polled.size(), 0) >= 0;
  for (int fd = 0; fd <= 2; ++fd) {
    const auto at = static_cast<std::size_t>(fd);
    closed[at] = answered ? (polled[at].revents & POLLNVAL) != 0 : ::fcntl(fd, F_GETFD) == -1 && errno == EBADF;
  }
  return closed;
}

// A closed standard descriptor would be handed out again by the next open,
// and screen text would then land in USERS.TXT. Each one that is closed gets
// /dev/null; tells whether standard output was among them.
bool fill_closed_standard_descriptors() {
  const std::array<bool, 3> closed = closed_standard_descriptors();
  for (int fd = 0; fd <= 2; ++fd) {
    if (!closed[static_cast<std::size_t>(fd)]) continue;
    base::FileDescriptor placeholder(::open("/dev/null", O_RDWR));
    // The lowest free number: normally `fd` itself, which is then kept.
    if (placeholder.get() == fd) static_cast<void>(placeholder.release());
    if (placeholder.is_open()) ::dup2(placeholder.get(), fd);
  }
  return closed[STDOUT_FILENO];
}

}  // namespace

ProcessSetup set_up_process() {
  ProcessSetup setup;
  setup.output_closed = fill_closed_standard_descriptors();
  base::take_signals();
  return setup;
}

}  // namespace teldir::run
