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

#include "screen/terminal.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <string>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "base/ending_signals.h"
#include "base/write_all.h"
#include "screen/cp437.h"

namespace teldir::screen {
namespace {

constexpr auto kFrameInterval = std::chrono::milliseconds(33);
constexpr auto kPause = std::chrono::milliseconds(50);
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
volatile std::sig_atomic_t g_output_fd = -1;
int g_settings_fd = -1;
termios g_saved_settings{};
volatile std::sig_atomic_t g_settings_changed = 0;

void restore_terminal_now() {
  std::string_view restore = "\x1b[0m\x1b[?25h";
  [[maybe_unused]] const ssize_t ignored = ::write(g_output_fd, restore.data(), restore.size());
  if (g_settings_changed != 0) ::tcsetattr(g_settings_fd, TCSANOW, &g_saved_settings);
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
bool read_cursor_report(int tty, CursorPosition& at) {
  std::string answer;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerWaitMs);
  while (answer.find('R') == std::string::npos && answer.size() < 64) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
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

bool ask_cursor_position(CursorPosition& at) {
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

// One frame being built: the bytes to send and where they leave the pen.
struct Frame {
  std::string out;
  Pen pen;
  int columns = 0;
  const GlyphTable* glyphs = nullptr;
};

void move_to(Frame& frame, int row, int column) {
  Pen& pen = frame.pen;
  if (pen.row == row && pen.column == column) return;
  frame.out += "\x1b[";
  frame.out += std::to_string(row);
  frame.out += ';';
  frame.out += std::to_string(column);
  frame.out += 'H';
  pen.row = row;
  pen.column = column;
}

void use_colours(Frame& frame, unsigned char colours) {
  if (frame.pen.colours == colours) return;
  frame.pen.colours = colours;
  if (colours == kNormalColours) {
    frame.out += kNormalText;
    return;
  }
  const int foreground = colours & 0x0F;
  const int background = colours >> 4;
  frame.out += "\x1b[0;";
  frame.out += std::to_string((foreground < 8 ? 30 : 90) + kTerminalColour[static_cast<std::size_t>(foreground & 7)]);
  frame.out += ';';
  frame.out += std::to_string((background < 8 ? 40 : 100) + kTerminalColour[static_cast<std::size_t>(background & 7)]);
  frame.out += 'm';
}

void send_cell(Frame& frame, Cell cell) {
  use_colours(frame, cell.colours);
  append_glyph(frame.out, *frame.glyphs, cell.byte);
  if (++frame.pen.column > frame.columns) frame.pen.row = 0;  // the terminal's wrap is pending: position unknown
}

int kept_cells(const Row& row) { return static_cast<int>(row.bytes.size()); }

// First column from which the row is blanks of one colour to its end.
int blank_tail_start(const Row& row, int columns) {
  const Cell last = cell_at(row, columns);
  if (!last.known() || last.byte != ' ') return columns + 1;
  const int kept = std::min(kept_cells(row), columns);
  int start = kept + 1;  // the cells after the kept ones are all `last`
  for (int column = kept; column >= 1; --column) {
    const Cell cell = cell_at(row, column);
    if (!cell.known() || cell.byte != ' ' || cell.colours != last.colours) break;
    start = column;
  }
  return start;
}

// Resends a short run of unchanged cells instead of moving over it.
bool bridge_short_gap(Frame& frame, const Row& want, int row, int column) {
  const Pen& pen = frame.pen;
  if (pen.row != row || pen.column >= column || column - pen.column > kShortGap) return false;
  for (int between = pen.column; between < column; ++between) {
    const Cell cell = cell_at(want, between);
    if (!cell.known() || cell.colours != pen.colours) return false;
  }
  while (frame.pen.column < column) send_cell(frame, cell_at(want, frame.pen.column));
  return true;
}

void draw_row(Frame& frame, const Row& want, Row& shown, int row) {
  const int tail = blank_tail_start(want, frame.columns);
  // After the cells either row keeps, both are their uniform rest: one more
  // column tells whether the rest differs.
  const int last = std::min(frame.columns, std::max(kept_cells(want), kept_cells(shown)) + 1);
  for (int column = 1; column <= last; ++column) {
    const Cell cell = cell_at(want, column);
    if (!cell.known() || cell == cell_at(shown, column)) continue;
    if (!bridge_short_gap(frame, want, row, column)) move_to(frame, row, column);
    if (column >= tail) {
      use_colours(frame, cell.colours);
      frame.out += kEraseToEnd;
      blank_from(shown, column, cell);
      return;
    }
    send_cell(frame, cell);
    put_cell(shown, column, cell);
  }
}

// Line feeds on the bottom row scroll the terminal as the console scrolled.
void send_scrolls(Frame& frame, int count, int rows) {
  if (count == 0) return;
  use_colours(frame, kNormalColours);  // rows scrolled in take the current colours
  move_to(frame, rows, 1);
  frame.out.append(static_cast<std::size_t>(std::min(count, rows)), '\n');
}

}  // namespace

WindowSize window_size(int fd) {
  winsize size{};
  if (::ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return WindowSize{};
  return WindowSize{size.ws_row, size.ws_col};
}

void start_terminal(int fd) {
  g_output_fd = fd;
  base::at_ending_signal(restore_terminal_now);
  // A terminal that cannot take this fails the first frame, inside the run.
  [[maybe_unused]] const ssize_t ignored = ::write(fd, kHideCursor.data(), kHideCursor.size());
}

CursorPosition cursor_position(WindowSize size) {
  CursorPosition at;
  if (!ask_cursor_position(at)) return CursorPosition{size.rows, 1};
  return at;
}

TerminalRendering::TerminalRendering(int fd, const GlyphTable& glyphs)
    : fd_(fd), glyphs_(glyphs), last_frame_(std::chrono::steady_clock::now()) {}

void TerminalRendering::changed(const Console& console) {
  if (std::chrono::steady_clock::now() - last_frame_ >= kFrameInterval) draw_frame(console);
}

void TerminalRendering::scrolling(const Console& console) {
  if (!delivered_) forget_what_is_shown();
  if (!same_cells(screen_row(console, 1), row_at(shown_, 1))) draw_frame(console);  // before the row leaves
  scroll_rows(shown_, console.rows, blank_row(kNormalColours));
  ++scrolls_due_;
}

void TerminalRendering::bell(const Console& console) {
  bell_due_ = true;
  changed(console);
}

void TerminalRendering::pause(const Console& console) {
  draw_frame(console);
  std::this_thread::sleep_for(kPause);
}

void TerminalRendering::finish(const Console& console) {
  std::string ending;
  if (colours_sent_ != kNormalColours) ending += kNormalText;
  ending += kShowCursor;
  send_frame(console, ending);
}

void TerminalRendering::forget_what_is_shown() {
  shown_.kept.clear();
  colours_sent_ = -1;
  delivered_ = true;
}

void TerminalRendering::send_frame(const Console& console, std::string_view ending) {
  if (!delivered_) forget_what_is_shown();
  Frame frame;
  frame.pen.colours = colours_sent_;
  frame.columns = console.columns;
  frame.glyphs = &glyphs_;
  send_scrolls(frame, std::exchange(scrolls_due_, 0), console.rows);
  // Rows the console does not keep are unknown: there is nothing to draw.
  for (const auto& [line, want] : console.screen.kept) {
    const int row = row_of(console.screen, line);
    Row& shown = row_to_write(shown_, row);
    if (!same_cells(want, shown)) draw_row(frame, want, shown, row);
  }
  move_to(frame, console.cursor_row, std::min(console.cursor_column, console.columns));
  if (std::exchange(bell_due_, false)) frame.out += '\a';
  frame.out += ending;
  colours_sent_ = frame.pen.colours;
  last_frame_ = std::chrono::steady_clock::now();
  delivered_ = false;
  base::write_all(fd_, frame.out, "standard output");
  delivered_ = true;
}

}  // namespace teldir::screen
