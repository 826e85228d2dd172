// Everything the program sends to a terminal is sent from here. The
// sequences used, all a VT100's but the cursor's hiding, which a VT100
// ignores:
//
//   ESC [ A             up one row
//   ESC [ K             erase to the end of the line (EL)
//   ESC 7 / ESC 8       save / restore the cursor (DECSC / DECRC), only
//                       around the summary's blank row, inside its one
//                       write: the restore finds the row the line end left
//                       the cursor on, whether or not the screen scrolled
//   ESC [ 0 m           normal text (the console's light grey on black)
//   ESC [ ? 25 l / h    hide / show the cursor
//   CR, CR LF           to the row's start; line end, scrolling on the bottom row
//   BEL                 the bell
//
// What the system is asked (the window's width, whether the run may write,
// the writes themselves) is console_device.h's, a half for each system.

#include "screen/terminal.h"

#include <algorithm>
#include <csignal>

#include "base/signals.h"
#include "screen/console_device.h"

namespace teldir::screen {
namespace {

constexpr std::string_view kUpOneRow = "\x1b[A";
constexpr std::string_view kEraseToEnd = "\x1b[K";
constexpr std::string_view kSaveCursor =
    "\x1b"
    "7";
constexpr std::string_view kRestoreCursor =
    "\x1b"
    "8";
constexpr std::string_view kNormalText = "\x1b[0m";
constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kShowCursor = "\x1b[?25h";
constexpr char kRowStart = '\r';
constexpr std::string_view kLineEnd = "\r\n";
constexpr char kBell = '\a';

// Room for the largest frame a run makes, taken before the run begins.
constexpr std::size_t kFrameRoom = 8192;

// Set when the run goes on after a stop: the shell had the terminal.
volatile std::sig_atomic_t g_went_on = 0;

// Shows the cursor and sets the normal colours, from an ending's handler,
// and gives the console its modes back.
void give_back_now() {
  write_to_taken_device("\x1b[0m\x1b[?25h");
  give_back_device_modes();
}

// The run goes on after a stop: the cursor is hidden again at once, and
// the next frame puts the rest right.
void went_on_now() {
  g_went_on = 1;
  write_to_taken_device(kHideCursor);
}

int window_columns(int fd) {
  const int columns = window_size(fd).columns;
  return columns > 0 ? columns : kDefaultColumns;
}

void add_text(Terminal& terminal, std::string_view text) {
  for (const char byte : text) append_glyph(terminal.frame, terminal.glyphs, static_cast<unsigned char>(byte));
}

// `text` from the row's start, erasing what stood after it; a text that
// fills its last row exactly needs no erasing, and EL there would take
// its last character.
void add_whole_row(Terminal& terminal, std::string_view text, int columns) {
  terminal.frame += kRowStart;
  add_text(terminal, text);
  if (text.empty() || text.size() % static_cast<std::size_t>(columns) != 0) terminal.frame += kEraseToEnd;
  terminal.frame += kLineEnd;
}

// The row due, at today's width, on the row above the cursor; after a
// stop, where the shell left the cursor. The progress line is cut to the
// width, so that it never wraps; the summary wraps as any text does, its
// closing blank left off, which on a row as wide would wrap alone. On the
// bottom row the summary's blank row scrolls the screen, and the restored
// cursor then finds the summary's place below the last progress line. In
// the background, where the shell may have written since, no progress row
// is drawn and the summary begins a row of its own.
void add_row(Terminal& terminal) {
  if (terminal.due == Terminal::Row::none) return;
  const bool background = !in_foreground(terminal.fd);
  if (background) terminal.above_is_ours = false;
  const int columns = window_columns(terminal.fd);
  if (terminal.due == Terminal::Row::progress) {
    if (background) return;
    const ScreenLine line = progress_line(terminal.number, terminal.name, terminal.phone);
    if (terminal.above_is_ours) terminal.frame += kUpOneRow;
    add_whole_row(terminal, line.text().substr(0, static_cast<std::size_t>(columns)), columns);
    return;
  }
  if (terminal.above_is_ours) {
    terminal.frame += kSaveCursor;
    terminal.frame += kEraseToEnd;
    terminal.frame += kLineEnd;
    terminal.frame += kRestoreCursor;
    terminal.frame += kUpOneRow;
  } else if (background) {
    terminal.frame += kLineEnd;
  }
  std::string_view text = terminal.summary.text();
  while (text.ends_with(' ')) text.remove_suffix(1);
  add_whole_row(terminal, text, columns);
}

// After a stop the shell had the terminal: the cursor is hidden again, the
// colours set, and the next row starts where the cursor is.
void take_again(Terminal& terminal) {
  std::string again;
  if (terminal.cursor_hidden) again += kHideCursor;
  again += kNormalText;
  terminal.frame.insert(0, again);
  terminal.above_is_ours = false;
}

// Lines go after the row due, which is drawn first.
void settle_row(Terminal& terminal) {
  if (terminal.due == Terminal::Row::none) return;
  send_frame(terminal);
  add_row(terminal);  // held back in the background
  terminal.due = Terminal::Row::none;
}

void let_go(Terminal& terminal) {
  if (!terminal.taken) return;
  terminal.taken = false;
  let_go_device();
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
  base::hold_off_output_stops();
  if (!take_device(terminal.fd)) return;
  static const bool handled =
      (base::at_ending_signal(give_back_now), base::around_stops(give_back_now, went_on_now), true);
  static_cast<void>(handled);
  terminal.taken = true;
  terminal.cursor_hidden = true;
  terminal.frame.insert(0, kHideCursor);
}

void terminal_line(Terminal& terminal, std::string_view text) {
  settle_row(terminal);
  add_text(terminal, text);
  terminal.frame += kLineEnd;
}

void terminal_normal_colours(Terminal& terminal) {
  settle_row(terminal);
  terminal.frame += kNormalText;
}

void terminal_bell(Terminal& terminal) {
  settle_row(terminal);
  terminal.frame += kBell;
}

void terminal_progress(Terminal& terminal, int number, std::string_view name, std::string_view phone) {
  terminal.due = Terminal::Row::progress;
  terminal.number = number;
  terminal.name = name;
  terminal.phone = phone;
  if (std::chrono::steady_clock::now() - terminal.last_sent >= terminal.frame_interval) send_frame(terminal);
}

void terminal_blank_summary_row(Terminal& terminal, bool summary_follows) {
  settle_row(terminal);
  if (summary_follows) return;
  terminal.frame += kRowStart;
  terminal.frame += kEraseToEnd;
  terminal.frame += kLineEnd;
}

void terminal_summary(Terminal& terminal, const ScreenLine& line) {
  settle_row(terminal);
  terminal.summary = line;
  terminal.due = Terminal::Row::summary;
  send_frame(terminal);
}

void send_frame(Terminal& terminal) {
  try {
    for (;;) {
      if (g_went_on != 0) {
        g_went_on = 0;
        take_again(terminal);
      }
      const std::size_t lines = terminal.frame.size();
      add_row(terminal);
      if (terminal.frame.empty()) return;
      if (!may_write(terminal.fd)) {
        terminal.frame.resize(lines);
        terminal.last_sent = std::chrono::steady_clock::now();  // looked at again at the frames' pace
        return;
      }
      // A frame that a stop held up or came between is sent again whole
      // once the run goes on, its row from where the shell left the cursor.
      if (write_frame_unless(terminal.fd, terminal.frame, g_went_on)) break;
      terminal.frame.resize(lines);
    }
  } catch (...) {
    terminal.frame.clear();
    terminal.due = Terminal::Row::none;
    throw;
  }
  // A line end of its own puts the run's row above the cursor again.
  terminal.above_is_ours = terminal.above_is_ours || terminal.frame.find('\n') != std::string::npos;
  terminal.frame.clear();
  terminal.due = Terminal::Row::none;
  terminal.last_sent = std::chrono::steady_clock::now();
}

void pause_terminal(Terminal& terminal) {
  send_frame(terminal);
  wait_until_taken(terminal.fd);
}

void finish_terminal(Terminal& terminal) {
  try {
    settle_row(terminal);
    if (terminal.cursor_hidden) terminal.frame += kShowCursor;
    send_frame(terminal);
  } catch (...) {
    let_go(terminal);
    throw;
  }
  let_go(terminal);
}

}  // namespace teldir::screen
