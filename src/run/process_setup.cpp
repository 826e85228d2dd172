#include "run/process_setup.h"

#include <cerrno>
#include <clocale>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace teldir::run {
namespace {

// A closed standard descriptor would be handed out again by the next open,
// and screen text would then land in USERS.TXT. Each one that is closed gets
// /dev/null; tells whether standard output was among them.
bool fill_closed_standard_descriptors() {
  bool output_closed = false;
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int placeholder = ::open("/dev/null", O_RDWR);
    if (placeholder >= 0 && placeholder != fd) {
      ::dup2(placeholder, fd);
      ::close(placeholder);
    }
    if (fd == STDOUT_FILENO) output_closed = true;
  }
  return output_closed;
}

// The break key has no effect during the run; a reader that goes away
// turns into a failed write rather than a killed process.
void ignore_break_and_broken_pipe() {
  std::signal(SIGINT, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace

ProcessSetup set_up_process() {
  ProcessSetup setup;
  setup.output_closed = fill_closed_standard_descriptors();
  ignore_break_and_broken_pipe();
  std::setlocale(LC_CTYPE, "");
  return setup;
}

}  // namespace teldir::run
