#pragma once

#include <array>
#include <chrono>
#include <string>
#include <string_view>

#include "base/file_descriptor.h"
#include "screen/cp437.h"
#include "screen/lines.h"

namespace teldir::screen {

// The width of a terminal that does not tell it.
inline constexpr int kDefaultColumns = 80;

// Frames go out at most this often; a change made sooner waits for the
// next one, so that a fast run over a slow line sends the final screen
// rather than every row it ever held.
inline constexpr auto kFrameInterval = std::chrono::milliseconds(33);

// What stands on the progress row past its blanks: the characters a
// progress line longer than the blanks left there, as code page 437 bytes.
struct RowTail {
  std::array<char, kLineCapacity - kProgressBlanks> bytes{};
  std::size_t size = 0;
  friend bool operator==(const RowTail& a, const RowTail& b) {
    return std::string_view(a.bytes.data(), a.size) == std::string_view(b.bytes.data(), b.size);
  }
};

// A terminal written straight, in frames: the lines at the cursor, and the
// progress row and the summary placed from the cursor position saved below
// the progress row when the reading began. The terminal is never asked
// anything; nothing of the screen is kept but what the progress row needs.
struct Terminal {
  int fd = -1;
  GlyphTable glyphs;
  std::chrono::milliseconds frame_interval = kFrameInterval;
  std::string frame;  // the bytes the next write sends
  std::chrono::steady_clock::time_point last_sent{};
  base::FileDescriptor restore;  // the terminal for the signal handlers, never blocking
  bool cursor_hidden = false;

  // The progress row.
  bool anchored = false;       // the place below it is saved
  bool summary_begun = false;  // the row is the summary's now
  bool progress_owed = false;  // the last record's line is not in a frame yet
  int number = 0;
  std::string_view name;
  std::string_view phone;
  int columns = 0;        // the width the row was last drawn at
  int maybe_written = 0;  // columns from 1 that may hold more than blanks
  RowTail tail;           // what the lines so far left past the blanks
  RowTail tail_shown;     // ... as the terminal shows it
  bool tail_shown_known = false;
};

// A terminal drawn on `fd` in `glyphs`, without the signal handling.
Terminal make_terminal(int fd, const GlyphTable& glyphs);

// Takes the terminal for the run: the cursor is hidden, and given back
// whenever the run leaves it. Any signal that ends the process shows the
// cursor again and sets the normal colours before the process ends, and
// Ctrl-Z does so before the run stops; when it goes on, the cursor is
// hidden again and the progress row drawn again in full. These restores
// are written without waiting: a terminal that takes no output (Ctrl-S)
// gets none. Where the terminal cannot be opened anew for them, the cursor
// is not hidden at all.
void take_terminal(Terminal& terminal);

void terminal_line(Terminal& terminal, std::string_view text);
void terminal_normal_colours(Terminal& terminal);
void terminal_bell(Terminal& terminal);
void terminal_progress(Terminal& terminal, int number, std::string_view name, std::string_view phone);
void terminal_blank_summary_row(Terminal& terminal);
void terminal_summary(Terminal& terminal, const ScreenLine& line);
// Sends what is due now, whether or not a frame is.
void send_frame(Terminal& terminal);
// The pause before the closing line: the screen so far is sent, and the
// run waits until it has reached the terminal, which on a slow line is
// the time it takes to be seen; a pseudo-terminal takes it at once.
void pause_terminal(Terminal& terminal);
// The last frame, with the cursor shown again; the terminal is let go.
void finish_terminal(Terminal& terminal);

}  // namespace teldir::screen
