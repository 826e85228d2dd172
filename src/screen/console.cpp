/*
 * Chooses between two ways of showing the run's output and passes each call on to the one chosen.
 * The choice is made once, on opening, and kept in `drawn`; the later calls branch on it and touch
 * only the terminal or only the transcript. Colours, bell, pause and early sending have no effect
 * on a transcript. A progress line has to come before the summary, and closing comes last.
 */
#include "screen/console.h"

#include "base/failure.h"
#include "base/file_descriptor.h"
#include "screen/console_device.h"
#include "screen/output_charset.h"

namespace teldir::screen {
namespace {

// The progress line is drawn on the row above the cursor: a terminal of
// one row has none, and gets the plain lines of a dumb terminal.
constexpr int kLeastDrawnRows = 2;

// A window that does not tell its rows is taken to have enough.
bool has_rows_to_draw(int fd) {
  const int rows = window_size(fd).rows;
  // 0 rows (not told) and 2 rows pass; 1 row does not.
  return rows == 0 || rows >= kLeastDrawnRows;
}

}  // namespace

Console drawn_console(int fd, const GlyphTable& glyphs) {
  Console console;
  console.drawn = true;
  console.terminal = make_terminal(fd, glyphs);
  return console;
}

Console transcript_console(int fd, const GlyphTable& glyphs) {
  Console console;
  console.transcript = make_transcript(fd, glyphs, false);
  return console;
}

Console open_console(bool output_closed) {
  const GlyphTable glyphs = output_glyphs();
  constexpr int kOutput = base::kStandardOutput;
  // The closed flag is tested first, so a descriptor that was not open at the start is never
  // queried as a terminal.
  if (!output_closed && takes_cursor_movement(kOutput) && has_rows_to_draw(kOutput)) {
    Console console = drawn_console(kOutput, glyphs);
    take_terminal(console.terminal);
    return console;
  }
  Console console;
  console.transcript = make_transcript(kOutput, glyphs, output_closed);
  return console;
}

void write_line(Console& console, std::string_view text) {
  if (console.drawn) {
    terminal_line(console.terminal, text);
  } else {
    transcript_line(console.transcript, text);
  }
}

void set_normal_colours(Console& console) {
  if (console.drawn) terminal_normal_colours(console.terminal);
}

void bell(Console& console) {
  if (console.drawn) terminal_bell(console.terminal);
}

void pause(Console& console) {
  if (console.drawn) pause_terminal(console.terminal);
}

void show_now(Console& console) {
  if (console.drawn) send_frame(console.terminal);
}

void blank_summary_row(Console& console) {
  if (console.drawn) {
    terminal_blank_summary_row(console.terminal, console.progress_shown);
  } else {
    transcript_line(console.transcript, {});
  }
}

void show_summary(Console& console, int listed, base::LevelRange range) {
  // Checked ahead of the branch, so a transcript fails here just as a drawn screen does;
  // show_progress sets the flag for both.
  if (!console.progress_shown) base::fail("screen: no progress line was shown, so the summary has no row");
  const ScreenLine line = summary_line(listed, range);
  if (console.drawn) {
    terminal_summary(console.terminal, line);
  } else {
    transcript_summary(console.transcript, line);
  }
}

void close_console(Console& console) {
  if (console.drawn) {
    finish_terminal(console.terminal);
  } else {
    // show_now skips transcripts, so this is the only call here that sends one.
    send_transcript(console.transcript);
  }
}

}  // namespace teldir::screen
