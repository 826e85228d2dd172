#pragma once

#include <string_view>

#include "base/level_range.h"
#include "screen/cp437.h"
#include "screen/terminal.h"
#include "screen/transcript.h"

namespace teldir::screen {

// The screen the run writes to, on standard output: drawn on a terminal as
// the run goes, or a transcript sent when it ends. All text is code page
// 437, shown in the output's character set (screen/output_charset.h), and written in
// one pair of colours, light grey on black, the console's normal text.
struct Console {
  bool drawn = false;  // on a terminal, else a transcript
  Terminal terminal;
  Transcript transcript;
  bool progress_shown = false;  // a progress line was shown: the summary has a row to take
};

// The console over standard output: drawn on the terminal when standard
// output is one (and not a dumb one, nor an old Windows console without
// escape sequences, nor one of a single row, which has no row above the
// cursor for the progress line), else a transcript.
// `output_closed` says that standard output was not open when the run
// began.
Console open_console(bool output_closed);

// The same on `fd`, drawn (without the terminal's signal handling) or a
// transcript.
Console drawn_console(int fd, const GlyphTable& glyphs);
Console transcript_console(int fd, const GlyphTable& glyphs);

// Writes code page 437 text at the cursor and ends the line; a line wider
// than the terminal wraps as the terminal wraps any text.
void write_line(Console& console, std::string_view text);

// Sets the normal text colours, whatever the screen was set to before.
void set_normal_colours(Console& console);
void bell(Console& console);
// A short pause that lets the user see the screen: until a terminal has
// taken what it was sent.
void pause(Console& console);

// Sends what is written so far, before a step that may take long.
void show_now(Console& console);

// Shows record `number` on the progress row, the row above the cursor (the
// run's last line), in place of all it held, cut to the terminal's width.
// A frame shows the last record's line; those before it may be left out.
// Inline, as it is called for every record.
inline void show_progress(Console& console, int number, std::string_view name, std::string_view phone) {
  console.progress_shown = true;
  if (console.drawn) {
    terminal_progress(console.terminal, number, name, phone);
  } else {
    transcript_progress(console.transcript, number, name, phone);
  }
}

// Blanks the row below the progress row for the summary and ends it; on the
// bottom row the screen scrolls, so the last progress line stays in sight.
void blank_summary_row(Console& console);

// Shows how many users were listed for which range on the row above the
// blanked one, in place of all it held: the last progress line's, or, when
// the screen scrolled, the blanked row itself; at once. With no progress
// line there is no such row: a run-time failure.
void show_summary(Console& console, int listed, base::LevelRange range);

// Brings the screen up to date and ends it, once the list is in place: a
// reader of standard output that has gone away ends the run as SIGPIPE
// does (base/write_all.h).
void close_console(Console& console);

}  // namespace teldir::screen
