// Asking the terminal where its cursor stands: the question, ESC [ 6 n,
// and its answer, ESC [ row ; column R, read with the terminal's echo and
// line editing off, and not one byte more.

#include "screen/cursor_query.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "base/file_descriptor.h"
#include "base/signals.h"

namespace teldir::screen {
namespace {

constexpr int kAnswerWaitMs = 300;
constexpr int kAnswerEndWaitMs = 100;

// The terminal while its settings are changed for the query, and the two
// settings, for the signal handlers.
volatile std::sig_atomic_t g_query_fd = -1;
termios g_saved_settings{};
termios g_quiet_settings{};

// The terminal, kept quiet, while the query's answer is still to come: it
// is taken before the run ends.
base::FileDescriptor g_awaiting;

// Opens the controlling terminal and turns off its echo and line editing,
// so that an answer can be read as it arrives and is not shown; none when
// there is no terminal to ask, or the run is not in its foreground (where
// touching it would stop the run).
base::FileDescriptor open_quiet_terminal() {
  base::FileDescriptor tty(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
  termios saved{};
  if (!tty.is_open() || ::tcgetpgrp(tty.get()) != ::getpgrp() || ::tcgetattr(tty.get(), &saved) != 0) return {};
  termios quiet = saved;
  quiet.c_lflag &= static_cast<tcflag_t>(~(ECHO | ICANON));
  quiet.c_cc[VMIN] = 0;
  quiet.c_cc[VTIME] = 0;
  bool quietened = false;
  {
    // No signal handler sees the settings and the record of them disagree.
    const base::HeldSignals held;
    g_saved_settings = saved;
    g_quiet_settings = quiet;
    quietened = ::tcsetattr(tty.get(), TCSANOW, &quiet) == 0;
    if (quietened) g_query_fd = tty.get();
  }
  if (!quietened) return {};
  return tty;
}

void close_quiet_terminal(base::FileDescriptor tty) {
  const base::HeldSignals held;
  ::tcsetattr(tty.get(), TCSANOW, &g_saved_settings);
  g_query_fd = -1;
}

// Keys typed ahead are waiting to be read: they are the shell's.
bool input_waiting(int tty) {
  int count = 0;
  return ::ioctl(tty, FIONREAD, &count) == 0 && count > 0;
}

// Reads an answer from `tty`, a byte at a time, for `wait_ms`; one begun
// when the wait is over gets a short moment more to end. Bytes that are no
// part of an answer are passed over, or, with `stop_at_other`, end the
// reading.
bool read_cursor_report(int tty, CursorReport& report, int wait_ms, bool stop_at_other) {
  using Clock = std::chrono::steady_clock;
  auto deadline = Clock::now() + std::chrono::milliseconds(wait_ms);
  bool extended = false;
  while (!report_complete(report)) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd ready{tty, POLLIN, 0};
    const int polled = ::poll(&ready, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
    if (polled < 0 && errno == EINTR) continue;
    if (polled < 0) return false;
    if (polled == 0) {
      if (!report_begun(report) || extended) return false;
      deadline = Clock::now() + std::chrono::milliseconds(kAnswerEndWaitMs);
      extended = true;
      continue;
    }
    char byte = 0;
    const ssize_t got = ::read(tty, &byte, 1);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) return false;
    if (!take_report_byte(report, byte) && stop_at_other) return false;
  }
  return true;
}

// Set while the answer is awaited; a stop that came meanwhile is taken when
// the wait is over.
volatile std::sig_atomic_t g_answer_awaited = 0;
volatile std::sig_atomic_t g_stop_put_off = 0;
// When the wait ends at the latest, on the monotonic clock, in milliseconds.
std::atomic<std::int64_t> g_wait_ends_ms{0};
static_assert(std::atomic<std::int64_t>::is_always_lock_free);

std::int64_t monotonic_ms() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool read_answer(int tty, CursorReport& report) {
  g_wait_ends_ms = monotonic_ms() + kAnswerWaitMs + kAnswerEndWaitMs;
  g_answer_awaited = 1;
  const bool read = read_cursor_report(tty, report, kAnswerWaitMs, false);
  g_answer_awaited = 0;
  if (g_stop_put_off != 0) {
    g_stop_put_off = 0;
    ::raise(SIGTSTP);
  }
  return read;
}

bool ask_cursor_position(CursorPosition& at) {
  base::FileDescriptor tty = open_quiet_terminal();
  if (!tty.is_open()) return false;
  constexpr std::string_view kQuery = "\x1b[6n";
  if (input_waiting(tty.get()) ||
      ::write(tty.get(), kQuery.data(), kQuery.size()) != static_cast<ssize_t>(kQuery.size())) {
    close_quiet_terminal(std::move(tty));
    return false;
  }
  CursorReport report;
  if (!read_answer(tty.get(), report)) {
    // The answer may still come: the terminal stays quiet, so that it is
    // not echoed on the screen, until the run ends and takes it.
    g_awaiting = std::move(tty);
    return false;
  }
  close_quiet_terminal(std::move(tty));
  at = CursorPosition{report.row, report.column};
  return true;
}

}  // namespace

namespace {

constexpr char kEscape = '\x1b';
// More digits than any screen has rows or columns: not an answer.
constexpr int kMostDigits = 5;

bool is_digit(char byte) { return byte >= '0' && byte <= '9'; }

bool add_digit(CursorReport& report, int& number, char byte) {
  if (report.digits == kMostDigits) return false;
  number = number * 10 + (byte - '0');
  ++report.digits;
  return true;
}

bool start_over(CursorReport& report, char byte) {
  report = CursorReport{};
  if (byte == kEscape) report.step = CursorReport::Step::bracket;
  return false;
}

}  // namespace

bool take_report_byte(CursorReport& report, char byte) {
  using Step = CursorReport::Step;
  switch (report.step) {
    case Step::escape:
    case Step::done:
      start_over(report, byte);
      return byte == kEscape;
    case Step::bracket:
      if (byte != '[') return start_over(report, byte);
      report.step = Step::row;
      return true;
    case Step::row:
      if (is_digit(byte) && add_digit(report, report.row, byte)) return true;
      if (byte != ';' || report.digits == 0) return start_over(report, byte);
      report.step = Step::column;
      report.digits = 0;
      return true;
    case Step::column:
      if (is_digit(byte) && add_digit(report, report.column, byte)) return true;
      if (byte != 'R' || report.digits == 0) return start_over(report, byte);
      report.step = Step::done;
      return true;
  }
  return false;
}

bool report_begun(const CursorReport& report) {
  return report.step != CursorReport::Step::escape && report.step != CursorReport::Step::done;
}

bool report_complete(const CursorReport& report) {
  return report.step == CursorReport::Step::done && report.row > 0 && report.column > 0;
}

CursorPosition cursor_position(int bottom_row) {
  CursorPosition at;
  if (!ask_cursor_position(at)) return CursorPosition{bottom_row, 1};
  return at;
}

// An answer that came after the wait would otherwise reach the shell as
// typed keys. Only what has arrived by now is read, and reading ends at the
// first byte that is no part of an answer.
void take_late_answer() {
  base::FileDescriptor tty = std::move(g_awaiting);
  if (!tty.is_open()) return;
  CursorReport report;
  read_cursor_report(tty.get(), report, 0, true);
  close_quiet_terminal(std::move(tty));
}

void give_back_settings_now() {
  const int query_fd = g_query_fd;
  if (query_fd >= 0) ::tcsetattr(query_fd, TCSANOW, &g_saved_settings);
}

void take_awaited_answer_now() {
  const int query_fd = g_query_fd;
  if (query_fd < 0 || g_answer_awaited == 0) return;
  // Keys typed while the answer is awaited are lost in any case; the
  // answer ends with its R.
  for (;;) {
    const std::int64_t left = g_wait_ends_ms - monotonic_ms();
    pollfd ready{query_fd, POLLIN, 0};
    if (left <= 0 || ::poll(&ready, 1, static_cast<int>(left)) <= 0) return;
    char byte = 0;
    if (::read(query_fd, &byte, 1) != 1 || byte == 'R') return;
  }
}

bool may_stop_now() {
  if (g_answer_awaited == 0) return true;
  g_stop_put_off = 1;
  return false;
}

void quieten_again_now() {
  const int query_fd = g_query_fd;
  if (query_fd >= 0) ::tcsetattr(query_fd, TCSANOW, &g_quiet_settings);
}

}  // namespace teldir::screen
