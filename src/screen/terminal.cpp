// Everything the program sends to a terminal is sent from here. The
// sequences used, which every VT100 descendant of today takes:
//
//   ESC 7 / ESC 8       save / restore the cursor (DECSC / DECRC): the
//                       place below the progress row, saved when the
//                       reading begins. The terminal keeps the row it was
//                       on when the screen scrolls, as the row a line end
//                       on the bottom row leaves blank.
//   ESC [ A             up one row
//   ESC [ n X           blank n cells from the cursor, up to the right
//                       edge, without moving (ECH)
//   ESC [ 0 m           normal text (the console's light grey on black)
//   ESC [ ? 25 l / h    hide / show the cursor
//   CR LF               line end; on the bottom row the screen scrolls
//   BEL                 the bell

#include "screen/terminal.h"

#include <algorithm>
#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "base/signals.h"
#include "base/write_all.h"

namespace teldir::screen {
namespace {

constexpr std::string_view kSaveCursor =
    "\x1b"
    "7";
constexpr std::string_view kRestoreCursor =
    "\x1b"
    "8";
constexpr std::string_view kUpOneRow = "\x1b[A";
constexpr std::string_view kNormalText = "\x1b[0m";
constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kShowCursor = "\x1b[?25h";
constexpr std::string_view kLineEnd = "\r\n";
constexpr char kBell = '\a';
void add_blank_cells(std::string& out, int count) {
  out += "\x1b[";
  out += std::to_string(count);
  out += 'X';
}

// Room for the largest frame a run makes, taken before the run begins.
constexpr std::size_t kFrameRoom = 8192;

// The terminal as the signal handlers write to it, opened anew and never
// blocking; -1 while the run has not hidden the cursor.
volatile std::sig_atomic_t g_restore_fd = -1;
// Set when the run goes on after a stop: the terminal may show anything.
volatile std::sig_atomic_t g_went_on = 0;

// Shows the cursor and sets the normal colours, from a signal handler.
void give_back_now() {
  constexpr std::string_view kGiveBack = "\x1b[0m\x1b[?25h";
  const int fd = g_restore_fd;
  if (fd >= 0) {
    [[maybe_unused]] const ssize_t ignored = ::write(fd, kGiveBack.data(), kGiveBack.size());
  }
}

// The run goes on after a stop: the cursor is hidden again at once, and
// the next frame puts the rest right.
void went_on_now() {
  g_went_on = 1;
  const int fd = g_restore_fd;
  if (fd >= 0) {
    [[maybe_unused]] const ssize_t ignored = ::write(fd, kHideCursor.data(), kHideCursor.size());
  }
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

int window_columns(int fd) {
  winsize size{};
  if (::ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return kDefaultColumns;
  return size.ws_col;
}

void add_text(Terminal& terminal, std::string_view text) {
  for (const char byte : text) append_glyph(terminal.frame, terminal.glyphs, static_cast<unsigned char>(byte));
}

// Lays the part of `line` past the blanks over `tail`.
void lay_over(RowTail& tail, const ScreenLine& line) {
  if (line.size <= static_cast<std::size_t>(kProgressBlanks)) return;
  const std::size_t past = line.size - kProgressBlanks;
  std::copy_n(line.bytes.begin() + kProgressBlanks, past, tail.bytes.begin());
  tail.size = std::max(tail.size, past);
}

// The last record's line on the progress row: what 61 blanks and the line
// would leave there, with the characters past the blanks that longer lines
// before it left standing, whether or not their frames were sent. The
// line is cut to the width, so that it never wraps.
void add_progress(Terminal& terminal) {
  if (!terminal.progress_owed) return;
  terminal.progress_owed = false;
  const int columns = window_columns(terminal.fd);
  if (columns != terminal.columns) {
    // A window made narrower loses what stood past its new edge, and any
    // resized one may have moved what the row showed.
    if (terminal.columns != 0 && columns < terminal.columns) {
      const auto kept = static_cast<std::size_t>(std::max(columns - kProgressBlanks, 0));
      terminal.tail.size = std::min(terminal.tail.size, kept);
      terminal.tail_shown.size = std::min(terminal.tail_shown.size, kept);
    }
    terminal.columns = columns;
    terminal.maybe_written = kProgressBlanks;
  }
  const ScreenLine line = progress_line(terminal.number, terminal.name, terminal.phone);
  const int length = static_cast<int>(line.size);
  const int shown = std::min(length, columns);
  terminal.frame += kRestoreCursor;
  terminal.frame += kUpOneRow;
  add_text(terminal, line.text().substr(0, static_cast<std::size_t>(shown)));
  RowTail left = terminal.tail_shown;
  ScreenLine drawn = line;
  drawn.size = static_cast<std::size_t>(shown);
  lay_over(left, drawn);
  const bool tail_due =
      columns > kProgressBlanks && terminal.tail.size > 0 && (!terminal.tail_shown_known || !(left == terminal.tail));
  if (tail_due) {
    const int end = std::min(columns, kProgressBlanks + static_cast<int>(terminal.tail.size));
    for (int at = shown; at < end; ++at) {
      const char byte =
          at < kProgressBlanks ? ' ' : terminal.tail.bytes[static_cast<std::size_t>(at - kProgressBlanks)];
      append_glyph(terminal.frame, terminal.glyphs, static_cast<unsigned char>(byte));
    }
    left = terminal.tail;
    terminal.tail_shown_known = true;
  } else {
    const int blank_to = std::min({terminal.maybe_written, kProgressBlanks, columns});
    if (blank_to > shown) add_blank_cells(terminal.frame, blank_to - shown);
  }
  terminal.tail_shown = left;
  terminal.maybe_written = std::min(shown, kProgressBlanks);
  terminal.frame += kRestoreCursor;
}

// After a stop the shell had the terminal: the cursor is hidden again, the
// colours set, and the progress row drawn again in full.
void take_again(Terminal& terminal) {
  std::string again;
  if (terminal.cursor_hidden) again += kHideCursor;
  again += kNormalText;
  terminal.frame.insert(0, again);
  if (terminal.anchored && !terminal.summary_begun) {
    terminal.maybe_written = kProgressBlanks;
    terminal.tail_shown_known = false;
    terminal.progress_owed = true;
  }
}

void send_if_due(Terminal& terminal) {
  if (std::chrono::steady_clock::now() - terminal.last_sent >= terminal.frame_interval) send_frame(terminal);
}

void let_go(Terminal& terminal) {
  if (!terminal.restore.is_open()) return;
  g_restore_fd = -1;
  terminal.restore = base::FileDescriptor();
}

}  // namespace

Terminal make_terminal(int fd, const GlyphTable& glyphs) {
  Terminal terminal;
  terminal.fd = fd;
  terminal.glyphs = glyphs;
  terminal.frame.reserve(kFrameRoom);
  return terminal;
}

void take_terminal(Terminal& terminal) {
  terminal.restore = open_restore_fd(terminal.fd);
  if (!terminal.restore.is_open()) return;
  static const bool handled =
      (base::at_ending_signal(give_back_now), base::around_stops(give_back_now, went_on_now), true);
  static_cast<void>(handled);
  g_restore_fd = terminal.restore.get();
  terminal.cursor_hidden = true;
  terminal.frame.insert(0, kHideCursor);
}

void terminal_line(Terminal& terminal, std::string_view text) {
  add_text(terminal, text);
  terminal.frame += kLineEnd;
  send_if_due(terminal);
}

void terminal_normal_colours(Terminal& terminal) {
  terminal.frame += kNormalText;
  send_if_due(terminal);
}

void terminal_bell(Terminal& terminal) {
  terminal.frame += kBell;
  send_if_due(terminal);
}

void terminal_progress(Terminal& terminal, int number, std::string_view name, std::string_view phone) {
  if (!terminal.anchored) {
    terminal.frame += kSaveCursor;
    terminal.anchored = true;
    terminal.maybe_written = kProgressBlanks;  // the row holds what it held before the run
  }
  terminal.number = number;
  terminal.name = name;
  terminal.phone = phone;
  terminal.progress_owed = true;
  // What a line longer than the blanks leaves past them stays, whether or
  // not its frame is sent; it reaches only as far as the window is wide.
  if (progress_length(number, name, phone) > static_cast<std::size_t>(kProgressBlanks)) {
    ScreenLine line = progress_line(number, name, phone);
    line.size = std::min(line.size, static_cast<std::size_t>(window_columns(terminal.fd)));
    lay_over(terminal.tail, line);
  }
  send_if_due(terminal);
}

void terminal_blank_summary_row(Terminal& terminal) {
  add_progress(terminal);
  terminal.summary_begun = true;
  if (terminal.anchored && !terminal.frame.ends_with(kRestoreCursor)) terminal.frame += kRestoreCursor;
  add_blank_cells(terminal.frame, kSummaryBlanks);
  terminal.frame += kLineEnd;
  send_if_due(terminal);
}

void terminal_summary(Terminal& terminal, const ScreenLine& line) {
  terminal.frame += kRestoreCursor;
  terminal.frame += kUpOneRow;
  add_text(terminal, line.text());
  terminal.frame += kLineEnd;
  send_if_due(terminal);
}

void send_frame(Terminal& terminal) {
  try {
    for (;;) {
      if (g_went_on != 0) {
        g_went_on = 0;
        take_again(terminal);
      }
      add_progress(terminal);
      if (terminal.frame.empty()) return;
      // A frame that a stop held up or came between is sent again whole
      // once the run goes on: what the stop let onto the terminal may have
      // come between its bytes.
      if (base::write_all_unless(terminal.fd, terminal.frame, "standard output", g_went_on)) break;
    }
  } catch (...) {
    terminal.frame.clear();
    throw;
  }
  terminal.frame.clear();
  terminal.last_sent = std::chrono::steady_clock::now();
}

void pause_terminal(Terminal& terminal) {
  send_frame(terminal);
  ::tcdrain(terminal.fd);
}

void finish_terminal(Terminal& terminal) {
  try {
    add_progress(terminal);
    if (terminal.cursor_hidden) terminal.frame += kShowCursor;
    send_frame(terminal);
  } catch (...) {
    let_go(terminal);
    throw;
  }
  let_go(terminal);
}

}  // namespace teldir::screen
