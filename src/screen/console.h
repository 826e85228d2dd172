#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "base/level_range.h"
#include "screen/cp437.h"
#include "screen/lines.h"

namespace teldir::screen {

// Progress frames go out at most this often; a record shown sooner waits
// for the next one, so that a fast run over a slow line sends the final
// screen rather than every row it ever held.
inline constexpr auto kFrameInterval = std::chrono::milliseconds(33);

// The screen the run writes to: drawn on a terminal as the run goes, in
// frames, or a transcript of plain lines sent when it ends. All text is
// code page 437, shown in the output's character set
// (screen/output_charset.h), in the console's normal light grey on black.
// In the foreground of its terminal the run hides the cursor while it
// draws; in the background it never does, and drops what it may not write
// there (stty tostop): nothing it writes waits for the foreground.
struct Console {
  int fd = -1;
  GlyphTable glyphs;
  bool drawn = false;
  bool output_closed = false;  // `fd` was not open when the run began: plain lines reach no one
  bool taken = false;          // the device is the run's: the endings give it back
  std::string out;             // drawn: the next frame; plain: every line so far
  std::chrono::milliseconds frame_interval = kFrameInterval;
  std::chrono::steady_clock::time_point last_sent{};

  // The row still to be put in `out`: the last record's line, or the
  // summary. Drawn on the row above the cursor; in plain lines in place of
  // the last line.
  enum class Row { none, progress, summary } due = Row::none;
  bool progress_shown = false;  // the summary has a row to take
  int number = 0;
  std::string_view name;
  std::string_view phone;
  ScreenLine summary;
  bool above_is_ours = true;  // the row above the cursor is the run's, not the shell's

  // The rows drawn in `out` since the last frame, each from where its
  // movement begins, and where its text begins and it ends: a frame that
  // a stop cut off is made again for the cursor the shell left. A frame
  // holds the progress row and the summary at most.
  struct DrawnRow {
    std::size_t begin = 0;
    std::size_t text = 0;
    std::size_t end = 0;
    Row kind = Row::none;
  };
  std::array<DrawnRow, 4> rows{};
  std::size_t row_count = 0;
};

// The console over standard output: drawn when it is a terminal that takes
// cursor movement (console_device.h) and has a row above the cursor for
// the progress line, else plain lines. `output_closed` says that standard
// output was not open when the run began.
Console open_console(bool output_closed);

// The same on `fd`, drawn without taking the device, or plain lines.
Console drawn_console(int fd, const GlyphTable& glyphs);
Console transcript_console(int fd, const GlyphTable& glyphs);

// Writes code page 437 text at the cursor and ends the line; a line wider
// than the terminal wraps as the terminal wraps any text.
void write_line(Console& console, std::string_view text);

// Sets the normal text colours, whatever the screen was set to before.
void set_normal_colours(Console& console);
void bell(Console& console);
// A short pause that lets the user see the screen: until a terminal in
// whose foreground the run is has taken what it was sent.
void pause(Console& console);

// Sends what is written so far, before a step that may take long.
void show_now(Console& console);

// Shows record `number` on the progress row, the row above the cursor (the
// run's last line), in place of all it held, cut to the terminal's width.
// A frame shows the last record's line; those before it may be left out.
// The texts must live until the next call. Inline, as it is called for
// every record.
inline void show_progress(Console& console, int number, std::string_view name, std::string_view phone) {
  console.progress_shown = true;
  console.due = Console::Row::progress;
  console.number = number;
  console.name = name;
  console.phone = phone;
  if (console.drawn && std::chrono::steady_clock::now() - console.last_sent >= console.frame_interval) {
    show_now(console);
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

// The transcript as it would be sent now.
std::string_view transcript_text(Console& console);

// Brings the screen up to date and ends it, once the list is in place: a
// reader of standard output that has gone away ends the run as SIGPIPE
// does (base/write_all.h).
void close_console(Console& console);

// The cause when standard output was not open as the run began.
inline constexpr std::string_view kOutputNotOpen = "standard output: not open (closed by the caller)";

// Writes `text` and a plain line end (LF, CR LF on Windows) to `fd`, or
// nothing where the run may not write now.
void write_plain_line(int fd, std::string_view text);
// Tells a failure's cause on standard error (base/write_all.h), or nothing
// where the run may not write now.
void write_error_line(std::string_view cause) noexcept;

}  // namespace teldir::screen
