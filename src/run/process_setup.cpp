#include "run/process_setup.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include "base/file_descriptor.h"
#include "base/signals.h"

namespace teldir::run {
namespace {

// A closed standard descriptor would be handed out again by the next open,
// and screen text would then land in USERS.TXT. Each one that is closed gets
// /dev/null; tells whether standard output was among them.
bool fill_closed_standard_descriptors() {
  bool output_closed = false;
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    base::FileDescriptor placeholder(::open("/dev/null", O_RDWR));
    // The lowest free number: normally `fd` itself, which is then kept.
    if (placeholder.get() == fd) static_cast<void>(placeholder.release());
    if (placeholder.is_open()) ::dup2(placeholder.get(), fd);
    if (fd == STDOUT_FILENO) output_closed = true;
  }
  return output_closed;
}

}  // namespace

ProcessSetup set_up_process() {
  ProcessSetup setup;
  setup.output_closed = fill_closed_standard_descriptors();
  base::take_signals();
  return setup;
}

}  // namespace teldir::run
