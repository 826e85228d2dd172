// Everything sent to a terminal is sent from here, but for the question of
// where the cursor stands (ESC [ 6 n, screen/cursor_query.cpp). The
// sequences used:
//
//   ESC [ row ; column H move the cursor
//   ESC [ K              blank from the cursor to the end of the row
//   ESC [ 0 m            normal text (the console's light grey on black)
//   ESC [ ? 25 l / h     hide / show the cursor
//   LF                   on the bottom row: scroll the screen up one row
//   BEL                  the bell

#include "screen/terminal.h"

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "base/file_descriptor.h"
#include "base/signals.h"
#include "base/write_all.h"
#include "screen/cp437.h"
#include "screen/cursor_query.h"

namespace teldir::screen {
namespace {

constexpr auto kFrameInterval = std::chrono::milliseconds(33);
constexpr auto kPause = std::chrono::milliseconds(50);
constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kShowCursor = "\x1b[?25h";
constexpr std::string_view kNormalText = "\x1b[0m";
constexpr std::string_view kEraseToEnd = "\x1b[K";
// Cells worth sending again rather than moving the cursor over them.
constexpr int kShortGap = 4;

// What the signal handlers need to give the terminal back: the terminal
// opened anew for them, non-blocking, or the run's own descriptor when that
// failed.
volatile std::sig_atomic_t g_restore_fd = -1;
volatile std::sig_atomic_t g_restore_may_block = 0;
// Set when the run goes on after a stop: the terminal may show anything.
volatile std::sig_atomic_t g_redraw_due = 0;

// The terminal as the signal handlers write to it, held for the whole run.
base::FileDescriptor g_restore;

// Shows the cursor and gives back the terminal's settings, from a signal
// handler: a terminal that takes no output (stopped with Ctrl-S) gets
// nothing rather than holding the run. An answer to the cursor query that
// is on its way is read first.
void restore_terminal_now() {
  take_awaited_answer_now();
  constexpr std::string_view kRestore = "\x1b[0m\x1b[?25h";
  const int fd = g_restore_fd;
  pollfd room{fd, POLLOUT, 0};
  if (fd >= 0 && (g_restore_may_block == 0 || ::poll(&room, 1, 0) == 1)) {
    [[maybe_unused]] const ssize_t ignored = ::write(fd, kRestore.data(), kRestore.size());
  }
  give_back_settings_now();
}

// Before a stop: the terminal given back, unless the stop must wait for
// the terminal's answer.
bool restore_terminal_for_stop_now() {
  if (!may_stop_now()) return false;
  restore_terminal_now();
  return true;
}

// The run goes on after a stop: the terminal is taken again, and may show
// anything.
void take_terminal_again_now() {
  quieten_again_now();
  g_redraw_due = 1;
}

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

// Where the terminal's cursor is while a frame is built, and whether it
// writes in the normal colours.
struct Pen {
  int row = 0;  // 0: not known
  int column = 0;
  bool normal_text = false;  // false: not known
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

void use_normal_text(Frame& frame) {
  if (frame.pen.normal_text) return;
  frame.pen.normal_text = true;
  frame.out += kNormalText;
}

void send_cell(Frame& frame, Cell cell) {
  use_normal_text(frame);
  append_glyph(frame.out, *frame.glyphs, cell.byte);
  if (++frame.pen.column > frame.columns) frame.pen.row = 0;  // the terminal's wrap is pending: position unknown
}

int kept_cells(const Row& row) { return static_cast<int>(row.bytes.size()); }

// First column from which the row is blanks to its end.
int blank_tail_start(const Row& row, int columns) {
  const Cell last = cell_at(row, columns);
  if (!last.known || last.byte != ' ') return columns + 1;
  const int kept = std::min(kept_cells(row), columns);
  int start = kept + 1;  // the cells after the kept ones are all `last`
  for (int column = kept; column >= 1; --column) {
    const Cell cell = cell_at(row, column);
    if (!cell.known || cell.byte != ' ') break;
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
    if (!cell.known) return false;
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
    if (!cell.known || cell == cell_at(shown, column)) continue;
    if (!bridge_short_gap(frame, want, row, column)) move_to(frame, row, column);
    if (column >= tail) {
      use_normal_text(frame);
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
  use_normal_text(frame);  // rows scrolled in take the current colours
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
  g_restore = open_restore_fd(fd);
  g_restore_fd = g_restore.is_open() ? g_restore.get() : fd;
  g_restore_may_block = g_restore.is_open() ? 0 : 1;
  base::at_ending_signal(restore_terminal_now);
  base::around_stops(restore_terminal_for_stop_now, take_terminal_again_now);
  // A terminal that cannot take this fails the first frame, inside the run.
  [[maybe_unused]] const ssize_t ignored = ::write(fd, kHideCursor.data(), kHideCursor.size());
}

TerminalRendering::TerminalRendering(int fd, const GlyphTable& glyphs)
    : fd_(fd), glyphs_(glyphs), last_frame_(std::chrono::steady_clock::now()) {}

void TerminalRendering::changed(const Console& console) {
  if (frame_due()) draw_frame(console);
}

bool TerminalRendering::frame_due() const { return std::chrono::steady_clock::now() - last_frame_ >= kFrameInterval; }

void TerminalRendering::scrolling(const Console& console) {
  forget_what_cannot_be_known();
  if (!same_cells(row_at(console.screen, 1), row_at(shown_, 1))) draw_frame(console);  // before the row leaves
  scroll_rows(shown_, console.rows, blank_row());
  ++scrolls_due_;
}

void TerminalRendering::bell(const Console& console) {
  bell_due_ = true;
  changed(console);
}

void TerminalRendering::normal_colours(const Console&) { normal_text_sent_ = false; }

void TerminalRendering::pause(const Console& console) {
  draw_frame(console);
  std::this_thread::sleep_for(kPause);
}

void TerminalRendering::finish(const Console& console) {
  take_late_answer();
  std::string ending;
  if (!normal_text_sent_) ending += kNormalText;
  ending += kShowCursor;
  send_frame(console, ending);
}

void TerminalRendering::forget_what_cannot_be_known() {
  const bool stopped = g_redraw_due != 0;
  if (!stopped && delivered_) return;
  g_redraw_due = 0;
  hide_cursor_due_ = hide_cursor_due_ || stopped;  // shown while the run was stopped
  shown_.kept.clear();
  normal_text_sent_ = false;
  cursor_row_ = 0;
  cursor_column_ = 0;
  delivered_ = true;
}

void TerminalRendering::send_frame(const Console& console, std::string_view ending) {
  // A stop while the frame was written may have let anything onto the
  // terminal after it: then the whole screen is drawn again.
  do {
    send_one_frame(console, ending);
  } while (g_redraw_due != 0);
}

void TerminalRendering::send_one_frame(const Console& console, std::string_view ending) {
  forget_what_cannot_be_known();
  delivered_ = false;  // until the whole frame is built and written
  Frame frame;
  if (std::exchange(hide_cursor_due_, false)) frame.out = kHideCursor;
  frame.pen = Pen{cursor_row_, cursor_column_, normal_text_sent_};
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
  normal_text_sent_ = frame.pen.normal_text;
  last_frame_ = std::chrono::steady_clock::now();
  // A frame that a stop (Ctrl-Z, as after Ctrl-S) held up or came between
  // is not sent after it: what it moves over may no longer be there. The
  // screen is drawn whole instead.
  if (!base::write_all_unless(fd_, frame.out, "standard output", g_redraw_due)) return;
  cursor_row_ = frame.pen.row;
  cursor_column_ = frame.pen.column;
  delivered_ = true;
}

}  // namespace teldir::screen
