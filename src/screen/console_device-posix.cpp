#include "screen/console_device.h"

#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "base/file_descriptor.h"
#include "base/signals-posix.h"
#include "base/write_all.h"

namespace teldir::screen {
namespace {

// The taken terminal as the handlers write to it: a description of its
// own, so that it never blocks without changing the shell's descriptors;
// -1 while none is taken.
base::FileDescriptor g_device;
volatile std::sig_atomic_t g_device_fd = -1;

base::FileDescriptor open_own_description(int fd) {
  std::array<char, 32> path{};
  std::snprintf(path.data(), path.size(), "/proc/self/fd/%d", fd);
  constexpr int kFlags = O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
  base::FileDescriptor own(::open(path.data(), kFlags));
  if (!own.is_open()) {
    const char* name = ::ttyname(fd);
    if (name != nullptr) own = base::FileDescriptor(::open(name, kFlags));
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

bool in_foreground(int fd) {
  const pid_t foreground = ::tcgetpgrp(fd);
  return foreground < 0 || foreground == ::getpgrp();
}

bool may_write(int fd) {
  if (in_foreground(fd)) return true;
  termios settings{};
  return ::tcgetattr(fd, &settings) != 0 || (settings.c_lflag & TOSTOP) == 0;
}

bool take_device(int fd, DeviceHandler give_back, DeviceHandler went_on) {
  g_device = open_own_description(fd);
  if (!g_device.is_open()) return false;
  g_device_fd = g_device.get();
  static const bool handled = (base::at_ending_signal(give_back), base::around_stops(give_back, went_on), true);
  static_cast<void>(handled);
  return true;
}

bool write_to_taken_device(std::string_view bytes) noexcept {
  const int fd = g_device_fd;
  return fd >= 0 && may_write(fd) && ::write(fd, bytes.data(), bytes.size()) > 0;
}

void let_go_device() noexcept {
  g_device_fd = -1;
  g_device = base::FileDescriptor();
}

bool write_text(int fd, std::string_view bytes, const volatile std::sig_atomic_t& stop) {
  return base::write_output_until(fd, bytes, "standard output", stop);
}

void wait_until_taken(int fd) { ::tcdrain(fd); }

std::string_view plain_line_end() { return "\n"; }

}  // namespace teldir::screen
