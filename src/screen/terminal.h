#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "screen/cp437.h"
#include "screen/lines.h"

namespace teldir::screen {

// The width of a terminal that does not tell it.
inline constexpr int kDefaultColumns = 80;

// Progress frames go out at most this often; a record shown sooner waits
// for the next one, so that a fast run over a slow line sends the final
// screen rather than every row it ever held.
inline constexpr auto kFrameInterval = std::chrono::milliseconds(33);

// A terminal written straight, in frames: lines at the cursor, and the
// progress row and the summary on the row above it, drawn whole at the
// width of the moment they go out. The terminal is never asked anything.
struct Terminal {
  int fd = -1;
  GlyphTable glyphs;
  std::chrono::milliseconds frame_interval = kFrameInterval;
  std::string frame;  // the lines the next write sends; its row is added as it goes
  std::chrono::steady_clock::time_point last_sent{};
  bool taken = false;  // the device is the run's, for the ending handlers to give back (console_device.h)
  bool cursor_hidden = false;

  // The row the next frame ends with: the last record's line, or the summary.
  enum class Row { none, progress, summary } due = Row::none;
  int number = 0;
  std::string_view name;
  std::string_view phone;
  ScreenLine summary;
  bool above_is_ours = true;  // false once a stop let the shell write below the row
};

// A terminal drawn on `fd` in `glyphs`, without the signal handling.
Terminal make_terminal(int fd, const GlyphTable& glyphs);

// Takes the terminal for the run: the cursor is hidden, and given back
// whenever the run leaves it. Any signal that ends the process shows the
// cursor again and sets the normal colours before the process ends, and
// Ctrl-Z does so before the run stops; when it goes on, the cursor is
// hidden again and the next row starts where the shell left the cursor.
// These restores are written without waiting: a terminal that takes no
// output (Ctrl-S) gets none. Where the device cannot be taken for them
// (console_device.h), the cursor is not hidden at all.
void take_terminal(Terminal& terminal);

void terminal_line(Terminal& terminal, std::string_view text);
void terminal_normal_colours(Terminal& terminal);
void terminal_bell(Terminal& terminal);
void terminal_progress(Terminal& terminal, int number, std::string_view name, std::string_view phone);
// With a progress row the summary blanks its row itself; without one
// there is no summary, and the row is blanked now.
void terminal_blank_summary_row(Terminal& terminal, bool summary_follows);
// The summary goes out at once.
void terminal_summary(Terminal& terminal, const ScreenLine& line);
// Sends what is drawn so far, whether or not a progress frame is due. A
// run in the background of a terminal that stops its writers (stty
// tostop) sends nothing; the frame waits.
void send_frame(Terminal& terminal);
// The pause before the closing line: the screen so far is sent, and the
// run waits until it has reached the terminal, which on a slow line is
// the time it takes to be seen; a pseudo-terminal takes it at once.
void pause_terminal(Terminal& terminal);
// The last frame, with the cursor shown again; the terminal is let go.
void finish_terminal(Terminal& terminal);

}  // namespace teldir::screen
