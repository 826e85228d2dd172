#include "screen/console_device.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "base/file_descriptor.h"
#include "base/write_all.h"

namespace teldir::screen {
namespace {

// The terminal as the signal handlers write to it, opened anew and never
// blocking; -1 while none is taken.
base::FileDescriptor g_restore;
volatile std::sig_atomic_t g_restore_fd = -1;

// A description of the terminal of its own, opened anew, so that it can be
// written without blocking and without changing how the shell's
// descriptors behave.
base::FileDescriptor open_restore_fd(int fd) {
  std::array<char, 32> path{};
  std::snprintf(path.data(), path.size(), "/proc/self/fd/%d", fd);
  base::FileDescriptor own(::open(path.data(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!own.is_open()) {
    const char* name = ::ttyname(fd);
    if (name != nullptr) own = base::FileDescriptor(::open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  }
  return own;
}

}  // namespace

bool takes_cursor_movement(int fd) {
  if (::isatty(fd) != 1) return false;
  const char* kind = std::getenv("TERM");
  return kind == nullptr || std::strcmp(kind, "dumb") != 0;
}

WindowSize window_size(int fd) {
  winsize size{};
  if (::ioctl(fd, TIOCGWINSZ, &size) != 0) return {};
  return {size.ws_row, size.ws_col};
}

bool take_device(int fd) {
  g_restore = open_restore_fd(fd);
  if (!g_restore.is_open()) return false;
  g_restore_fd = g_restore.get();
  return true;
}

void write_to_taken_device(std::string_view bytes) noexcept {
  const int fd = g_restore_fd;
  if (fd >= 0 && may_write(fd)) {
    [[maybe_unused]] const ssize_t ignored = ::write(fd, bytes.data(), bytes.size());
  }
}

void give_back_device_modes() noexcept {}

void let_go_device() noexcept {
  g_restore_fd = -1;
  g_restore = base::FileDescriptor();
}

bool in_foreground(int fd) {
  const pid_t foreground = ::tcgetpgrp(fd);
  return foreground < 0 || foreground == ::getpgrp();
}

bool may_write(int fd) {
  if (in_foreground(fd)) return true;
  termios settings{};
  return ::tcgetattr(fd, &settings) != 0 || (settings.c_lflag & TOSTOP) == 0;
}

bool write_frame_unless(int fd, std::string_view bytes, const volatile std::sig_atomic_t& give_up) {
  return base::write_all_unless(fd, bytes, "standard output", give_up);
}

void wait_until_taken(int fd) { ::tcdrain(fd); }

std::string_view plain_line_end() { return "\n"; }

void write_plain_text(int fd, std::string_view text) { base::write_output(fd, text, "standard output"); }

}  // namespace teldir::screen
