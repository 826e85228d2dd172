// Everything the program sends to a terminal is sent from here. The
// sequences used, all a VT100's but the cursor's hiding, which a VT100
// ignores:
//
//   ESC [ A             up one row
//   ESC [ K             erase to the end of the row (EL)
//   ESC 7 / ESC 8       save / restore the cursor (DECSC / DECRC), only
//                       around the summary's blank row, inside its one
//                       write: the restore finds the row the line end left
//                       the cursor on, whether or not the screen scrolled
//   ESC [ 0 m           normal text (the console's light grey on black)
//   ESC [ ? 25 l / h    hide / show the cursor
//   CR, CR LF           to the row's start; line end, scrolling on the bottom row
//   BEL                 the bell

#include "screen/console.h"

#include <csignal>

#include "base/failure.h"
#include "base/file_descriptor.h"
#include "base/write_all.h"
#include "screen/console_device.h"
#include "screen/output_charset.h"

namespace teldir::screen {
namespace {

constexpr std::string_view kUpOneRow = "\x1b[A";
constexpr std::string_view kEraseToEnd = "\x1b[K";
constexpr std::string_view kSaveCursor = "\0337";  // ESC 7
constexpr std::string_view kRestoreCursor = "\0338";
constexpr std::string_view kNormalText = "\x1b[0m";
constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kShowCursor = "\x1b[?25h";
constexpr std::string_view kGiveBack = "\x1b[0m\x1b[?25h";  // in one write, from the handlers
constexpr char kRowStart = '\r';
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kBell = "\a";

// The width of a terminal that does not tell it.
constexpr int kDefaultColumns = 80;
// The progress line is drawn on the row above the cursor: a terminal of
// one row has none, and gets plain lines.
constexpr int kLeastDrawnRows = 2;
// Room for the largest frame, or all the plain lines, of a run, taken
// before it begins.
constexpr std::size_t kRoom = 8192;

// Shared with the handlers of the device taken.
volatile std::sig_atomic_t g_cursor_hidden = 0;
volatile std::sig_atomic_t g_went_on = 0;  // after a stop: the shell had the terminal

void give_back_now() noexcept {
  if (g_cursor_hidden != 0 && write_to_taken_device(kGiveBack)) g_cursor_hidden = 0;
}

// In the foreground the cursor is hidden again at once; after `bg` it stays
// as the shell has it.
void went_on_now() noexcept {
  g_went_on = 1;
  if (g_cursor_hidden == 0 && in_foreground(base::kStandardOutput) && write_to_taken_device(kHideCursor)) {
    g_cursor_hidden = 1;
  }
}

// A window that does not tell its rows is taken to have enough.
bool has_rows_to_draw(int fd) {
  const int rows = window_size(fd).rows;
  // 0 rows (not told) and 2 rows pass; 1 row does not.
  return rows == 0 || rows >= kLeastDrawnRows;
}

int window_columns(int fd) {
  const int columns = window_size(fd).columns;
  return columns > 0 ? columns : kDefaultColumns;
}

Console make_console(int fd, const GlyphTable& glyphs, bool drawn) {
  Console console;
  console.fd = fd;
  console.glyphs = glyphs;
  console.drawn = drawn;
  console.out.reserve(kRoom);
  return console;
}

// What the run may not write now is dropped, never kept for later. A frame
// is sent until the run goes on after a stop (`g_went_on`); plain lines
// whatever comes.
enum class Sent { dropped, whole, cut_off_by_a_stop };
const volatile std::sig_atomic_t kNoStop = 0;

Sent send_out(int fd, std::string_view bytes, const volatile std::sig_atomic_t& stop = kNoStop) {
  if (!may_write(fd)) return Sent::dropped;
  return write_text(fd, bytes, stop) ? Sent::whole : Sent::cut_off_by_a_stop;
}

// Bytes put before the frame so far, its rows moved with them.
void add_in_front(Console& console, std::string_view bytes) {
  console.out.insert(0, bytes);
  for (std::size_t i = 0; i < console.row_count; ++i) {
    Console::DrawnRow& row = console.rows[i];
    row.begin += bytes.size();
    row.text += bytes.size();
    row.end += bytes.size();
  }
}

void add_text(Console& console, std::string_view text) {
  for (const char byte : text) append_glyph(console.out, console.glyphs, static_cast<unsigned char>(byte));
}

// A plain line goes without its trailing blanks.
void add_line(Console& console, std::string_view text) {
  if (!console.drawn) text = text.substr(0, text.find_last_not_of(' ') + 1);
  add_text(console, text);
  console.out += console.drawn ? kLineEnd : plain_line_end();
}

void drop_last_plain_line(std::string& text) {
  const std::size_t end = text.size() < 2 ? std::string::npos : text.rfind('\n', text.size() - 2);
  text.resize(end == std::string::npos ? 0 : end + 1);
}

// `text` from the row's start, erasing what stood after it; a text that
// fills its last row exactly needs no erasing, and EL there would take
// its last character.
void add_whole_row(Console& console, std::string_view text, int columns) {
  console.out += kRowStart;
  add_text(console, text);
  if (text.empty() || text.size() % static_cast<std::size_t>(columns) != 0) console.out += kEraseToEnd;
  console.out += kLineEnd;
}

// How a row begins, relative to the cursor: up onto the run's row, or, where
// the row above is the shell's, at the cursor. In the background, where the
// shell may write at any time, no progress row is drawn.
bool drawn_in(Console::Row kind, bool background) { return kind != Console::Row::progress || !background; }

void add_row_start(std::string& out, Console::Row kind, bool above_is_ours, bool background) {
  if (kind == Console::Row::progress) {
    if (above_is_ours) out += kUpOneRow;
  } else if (above_is_ours) {
    out += kSaveCursor;
    out += kEraseToEnd;
    out += kLineEnd;
    out += kRestoreCursor;
    out += kUpOneRow;
  } else if (background) {
    out += kLineEnd;
  }
}

// The row due, at today's width. The progress line is cut to it, so that it
// never wraps; the summary wraps as any text does, without its closing
// blank, which on a row as wide would wrap alone.
void add_drawn_row(Console& console) {
  const bool background = !in_foreground(console.fd);
  if (background) console.above_is_ours = false;
  if (!drawn_in(console.due, background)) return;
  const int columns = window_columns(console.fd);
  Console::DrawnRow row;
  row.kind = console.due;
  row.begin = console.out.size();
  add_row_start(console.out, console.due, console.above_is_ours, background);
  row.text = console.out.size();
  if (console.due == Console::Row::progress) {
    const ScreenLine line = progress_line(console.number, console.name, console.phone);
    add_whole_row(console, line.text().substr(0, static_cast<std::size_t>(columns)), columns);
  } else {
    std::string_view text = console.summary.text();
    while (text.ends_with(' ')) text.remove_suffix(1);
    add_whole_row(console, text, columns);
  }
  row.end = console.out.size();
  if (console.row_count < console.rows.size()) console.rows[console.row_count++] = row;
}

// In the foreground the cursor is hidden with the frame's first bytes.
void hide_cursor_in_foreground(Console& console) {
  if (console.taken && g_cursor_hidden == 0 && in_foreground(console.fd)) {
    g_cursor_hidden = 1;
    add_in_front(console, kHideCursor);
  }
}

// After a stop the shell had the terminal and may have written to it: a
// frame made before the stop, or cut off by it, is made again as if made
// after it (rows from the cursor the shell left), and sent whole.
void remake_after_stop(Console& console) {
  g_went_on = 0;
  console.above_is_ours = false;
  const bool background = !in_foreground(console.fd);
  for (std::size_t i = console.row_count; i-- > 0;) {
    const Console::DrawnRow& row = console.rows[i];
    if (!drawn_in(row.kind, background)) {
      console.out.erase(row.begin, row.end - row.begin);
      continue;
    }
    std::string start;  // a line end at most
    add_row_start(start, row.kind, false, background);
    console.out.replace(row.begin, row.text - row.begin, start);
  }
  console.row_count = 0;
  if (console.out.starts_with(kHideCursor)) console.out.erase(0, kHideCursor.size());
  add_in_front(console, kNormalText);
  hide_cursor_in_foreground(console);
}

// The row due goes into `out` before what is written after it; in plain
// lines in place of the last line, the progress row or the blanked one.
void settle_row(Console& console) {
  if (console.drawn && g_went_on != 0) remake_after_stop(console);
  if (console.due == Console::Row::none) return;
  if (console.drawn) {
    add_drawn_row(console);
  } else {
    drop_last_plain_line(console.out);
    add_line(console, console.due == Console::Row::summary
                          ? console.summary.text()
                          : progress_line(console.number, console.name, console.phone).text());
  }
  console.due = Console::Row::none;
}

void write_frame(Console& console) {
  settle_row(console);
  console.last_sent = std::chrono::steady_clock::now();
  Sent sent = Sent::dropped;
  try {
    while (!console.out.empty() && (sent = send_out(console.fd, console.out, g_went_on)) == Sent::cut_off_by_a_stop) {
      remake_after_stop(console);
    }
  } catch (...) {
    console.out.clear();
    console.row_count = 0;
    throw;
  }
  // A line end of its own puts the run's row above the cursor again.
  if (!console.out.empty()) {
    console.above_is_ours =
        sent == Sent::whole && (console.above_is_ours || console.out.find('\n') != std::string::npos);
  }
  console.out.clear();
  console.row_count = 0;
}

// Only a terminal gets controls.
void add_control(Console& console, std::string_view control) {
  if (!console.drawn) return;
  settle_row(console);
  console.out += control;
}

void let_go(Console& console) {
  if (!console.taken) return;
  console.taken = false;
  let_go_device();
  g_cursor_hidden = 0;
}

}  // namespace

Console drawn_console(int fd, const GlyphTable& glyphs) { return make_console(fd, glyphs, true); }

Console transcript_console(int fd, const GlyphTable& glyphs) { return make_console(fd, glyphs, false); }

Console open_console(bool output_closed) {
  const GlyphTable glyphs = output_glyphs();
  constexpr int kOutput = base::kStandardOutput;
  if (output_closed || !takes_cursor_movement(kOutput) || !has_rows_to_draw(kOutput)) {
    Console console = transcript_console(kOutput, glyphs);
    console.output_closed = output_closed;
    return console;
  }
  Console console = drawn_console(kOutput, glyphs);
  console.taken = take_device(kOutput, give_back_now, went_on_now);
  return console;
}

void write_line(Console& console, std::string_view text) {
  settle_row(console);
  add_line(console, text);
}

void set_normal_colours(Console& console) { add_control(console, kNormalText); }

void bell(Console& console) { add_control(console, kBell); }

void show_now(Console& console) {
  if (!console.drawn) return;
  settle_row(console);
  hide_cursor_in_foreground(console);
  write_frame(console);
}

// On a slow line the wait is the time it takes to be seen; a
// pseudo-terminal takes it at once. In the background nothing waits.
void pause(Console& console) {
  if (!console.drawn) return;
  show_now(console);
  if (in_foreground(console.fd)) wait_until_taken(console.fd);
}

// With a progress row the summary blanks its row itself.
void blank_summary_row(Console& console) {
  settle_row(console);
  if (!console.drawn) {
    add_line(console, {});
  } else if (!console.progress_shown) {
    add_whole_row(console, {}, kDefaultColumns);
  }
}

void show_summary(Console& console, int listed, base::LevelRange range) {
  if (!console.progress_shown) base::fail("screen: no progress line was shown, so the summary has no row");
  settle_row(console);
  console.summary = summary_line(listed, range);
  console.due = Console::Row::summary;
  show_now(console);
}

std::string_view transcript_text(Console& console) {
  settle_row(console);
  return console.out;
}

void close_console(Console& console) {
  settle_row(console);
  if (!console.drawn) {
    if (console.output_closed) base::fail(std::string(kOutputNotOpen));
    send_out(console.fd, console.out);
    return;
  }
  try {
    if (g_cursor_hidden != 0) console.out += kShowCursor;
    write_frame(console);
  } catch (...) {
    let_go(console);
    throw;
  }
  let_go(console);
}

void write_plain_line(int fd, std::string_view text) {
  std::string line(text);
  line += plain_line_end();
  send_out(fd, line);
}

void write_error_line(std::string_view cause) noexcept {
  if (may_write(base::kStandardError)) base::write_error_line(cause);
}

}  // namespace teldir::screen
