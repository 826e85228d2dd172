// Everything sent to a terminal is sent from here. The sequences used:
//
//   ESC [ 6 n            ask where the cursor is; the answer is ESC [ row ; column R
//   ESC [ row ; column H move the cursor
//   ESC [ K              blank from the cursor to the end of the row
//   ESC [ 0 m            normal text (the console's light grey on black)
//   ESC [ 0 ; fg ; bg m  other colours (30-37 / 90-97 on 40-47 / 100-107)
//   ESC [ ? 25 l / h     hide / show the cursor
//   LF                   on the bottom row: scroll the screen up one row
//   BEL                  the bell
//
// Changes are drawn as frames: the rows that differ from what the terminal
// is known to show, built in one buffer and sent with one write, at most
// about 30 a second, so that a fast run over a slow line sends the final
// screen rather than every row it ever held.

#include "screen/terminal.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "run/failure.h"
#include "screen/cp437.h"

namespace teldir::screen::terminal {
namespace {

constexpr auto kFrameInterval = std::chrono::milliseconds(33);
constexpr int kAnswerWaitMs = 300;
constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kShowCursor = "\x1b[?25h";
constexpr std::string_view kNormalText = "\x1b[0m";
constexpr std::string_view kEraseToEnd = "\x1b[K";
// Console colour numbers in the order of the terminal's colour numbers.
constexpr std::array<int, 8> kTerminalColour = {0, 4, 2, 6, 1, 5, 3, 7};
// Cells worth sending again rather than moving the cursor over them.
constexpr int kShortGap = 4;

// What a signal handler needs to give the terminal back.
int g_settings_fd = -1;
termios g_saved_settings{};
volatile std::sig_atomic_t g_settings_changed = 0;

void restore_terminal_now() {
  std::string_view restore = "\x1b[0m\x1b[?25h";
  [[maybe_unused]] const ssize_t ignored = ::write(STDOUT_FILENO, restore.data(), restore.size());
  if (g_settings_changed != 0) ::tcsetattr(g_settings_fd, TCSANOW, &g_saved_settings);
}

void on_ending_signal(int signal_number) {
  restore_terminal_now();
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

int number_before(std::string_view text, std::size_t& at, char end) {
  int value = 0;
  bool any = false;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
    value = std::min(value * 10 + (text[at++] - '0'), 99999);
    any = true;
  }
  if (!any || at >= text.size() || text[at] != end) return -1;
  ++at;
  return value;
}

// Reads ESC [ row ; column R from `tty` within the wait.
bool read_cursor_report(int tty, Position& at) {
  std::string answer;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerWaitMs);
  while (answer.find('R') == std::string::npos && answer.size() < 64) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd ready{tty, POLLIN, 0};
    const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) return false;
    char buffer[32];
    const ssize_t got = ::read(tty, buffer, sizeof buffer);
    if (got <= 0) return false;
    answer.append(buffer, static_cast<std::size_t>(got));
  }
  const std::size_t start = answer.rfind("\x1b[");
  if (start == std::string::npos) return false;
  std::size_t position = start + 2;
  at.row = number_before(answer, position, ';');
  at.column = number_before(answer, position, 'R');
  return at.row > 0 && at.column > 0;
}

bool ask_cursor_position(Position& at) {
  const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) return false;
  termios saved{};
  // A run in the background must not stop on touching the terminal.
  if (::tcgetpgrp(tty) != ::getpgrp() || ::tcgetattr(tty, &saved) != 0) {
    ::close(tty);
    return false;
  }
  termios quiet = saved;
  quiet.c_lflag &= static_cast<tcflag_t>(~(ECHO | ICANON));
  quiet.c_cc[VMIN] = 0;
  quiet.c_cc[VTIME] = 0;
  g_settings_fd = tty;
  g_saved_settings = saved;
  g_settings_changed = 1;
  bool answered = false;
  if (::tcsetattr(tty, TCSANOW, &quiet) == 0) {
    constexpr std::string_view kQuery = "\x1b[6n";
    answered = ::write(tty, kQuery.data(), kQuery.size()) == static_cast<ssize_t>(kQuery.size()) &&
               read_cursor_report(tty, at);
  }
  ::tcsetattr(tty, TCSANOW, &saved);
  g_settings_changed = 0;
  ::close(tty);
  return answered;
}

// Where the terminal's cursor is while a frame is built, and its colours.
struct Pen {
  int row = 0;  // 0: not known
  int column = 0;
  int colours = -1;  // -1: not known
};

void append_number(std::string& out, int number) { out += std::to_string(number); }

void move_to(std::string& out, Pen& pen, int row, int column) {
  if (pen.row == row && pen.column == column) return;
  out += "\x1b[";
  append_number(out, row);
  out += ';';
  append_number(out, column);
  out += 'H';
  pen.row = row;
  pen.column = column;
}

void use_colours(std::string& out, Pen& pen, unsigned char colours) {
  if (pen.colours == colours) return;
  pen.colours = colours;
  if (colours == kNormalColours) {
    out += kNormalText;
    return;
  }
  const int foreground = colours & 0x0F;
  const int background = colours >> 4;
  out += "\x1b[0;";
  append_number(out, (foreground < 8 ? 30 : 90) + kTerminalColour[static_cast<std::size_t>(foreground & 7)]);
  out += ';';
  append_number(out, (background < 8 ? 40 : 100) + kTerminalColour[static_cast<std::size_t>(background & 7)]);
  out += 'm';
}

void send_cell(std::string& out, Pen& pen, const Console& console, Cell cell) {
  use_colours(out, pen, cell.colours);
  append_glyph(out, cell.byte, console.utf8);
  if (++pen.column > console.columns) pen.row = 0;  // the terminal's wrap is pending: position unknown
}

// First column from which the row is blanks of one colour to its end.
int blank_tail_start(const Row& row, int columns) {
  int start = columns + 1;
  const Cell last = cell_at(row, columns);
  for (int column = columns; column >= 1; --column) {
    const Cell cell = cell_at(row, column);
    if (!cell.known() || cell.byte != ' ' || cell.colours != last.colours) break;
    start = column;
  }
  return start;
}

// Resends a short run of unchanged cells instead of moving over it.
bool bridge_short_gap(std::string& out, Pen& pen, const Console& console, const Row& want, int row, int column) {
  if (pen.row != row || pen.column >= column || column - pen.column > kShortGap) return false;
  for (int between = pen.column; between < column; ++between) {
    const Cell cell = cell_at(want, between);
    if (!cell.known() || cell.colours != pen.colours) return false;
  }
  while (pen.column < column) send_cell(out, pen, console, cell_at(want, pen.column));
  return true;
}

void draw_row(std::string& out, Pen& pen, const Console& console, const Row& want, Row& shown, int row) {
  const int tail = blank_tail_start(want, console.columns);
  for (int column = 1; column <= console.columns; ++column) {
    const Cell cell = cell_at(want, column);
    if (!cell.known() || cell == cell_at(shown, column)) continue;
    if (!bridge_short_gap(out, pen, console, want, row, column)) move_to(out, pen, row, column);
    if (column >= tail) {
      use_colours(out, pen, cell.colours);
      out += kEraseToEnd;
      for (int rest = column; rest <= console.columns; ++rest) put_cell(shown, rest, cell);
      return;
    }
    send_cell(out, pen, console, cell);
    put_cell(shown, column, cell);
  }
}

void scroll_shown(std::string& out, Pen& pen, Console& console) {
  TerminalView& view = console.view;
  const int count = std::min(view.scrolls_due, console.rows);
  view.scrolls_due = 0;
  if (count == 0) return;
  use_colours(out, pen, kNormalColours);  // rows scrolled in take the current colours
  move_to(out, pen, console.rows, 1);
  out.append(static_cast<std::size_t>(count), '\n');
  const Row blank = blank_row(console.columns, kNormalColours);
  view.shown.erase(view.shown.begin(), view.shown.begin() + count);
  view.shown.insert(view.shown.end(), static_cast<std::size_t>(count), blank);
}

void send_frame(Console& console, std::string_view ending) {
  std::string out;
  Pen pen;
  pen.colours = console.view.colours_sent;
  scroll_shown(out, pen, console);
  for (int row = 1; row <= console.rows; ++row) {
    Row& want = screen_row(console, row);
    if (!want.changed) continue;
    draw_row(out, pen, console, want, console.view.shown[static_cast<std::size_t>(row - 1)], row);
    want.changed = false;
  }
  move_to(out, pen, console.cursor_row, std::min(console.cursor_column, console.columns));
  if (console.view.bell_due) out += '\a';
  console.view.bell_due = false;
  out += ending;
  console.view.colours_sent = pen.colours;
  console.view.last_frame = std::chrono::steady_clock::now();
  run::write_all(STDOUT_FILENO, out, "standard output");
}

}  // namespace

Size window_size() {
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return Size{};
  return Size{size.ws_row, size.ws_col};
}

void start() {
  struct sigaction action {};
  action.sa_handler = on_ending_signal;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGHUP, &action, nullptr);
  // A terminal that cannot take this fails the first frame, inside the run.
  [[maybe_unused]] const ssize_t ignored = ::write(STDOUT_FILENO, kHideCursor.data(), kHideCursor.size());
}

Position cursor_position(Size size) {
  Position at;
  if (!ask_cursor_position(at)) return Position{size.rows, 1};
  return at;
}

void draw_frame(Console& console) { send_frame(console, {}); }

void draw_frame_if_due(Console& console) {
  if (std::chrono::steady_clock::now() - console.view.last_frame >= kFrameInterval) draw_frame(console);
}

void finish(Console& console) {
  std::string ending;
  if (console.view.colours_sent != kNormalColours) ending += kNormalText;
  ending += kShowCursor;
  send_frame(console, ending);
}

}  // namespace teldir::screen::terminal
