#pragma once

#include <chrono>
#include <string_view>
#include <vector>

#include "screen/console.h"
#include "screen/cp437.h"

namespace teldir::screen {

struct WindowSize {
  int rows = kDefaultRows;
  int columns = kDefaultColumns;
};

// The size of the terminal on `fd`; 80x25 when it does not say.
WindowSize window_size(int fd);

// Hides the cursor on `fd` and makes sure that the terminal is given back
// whenever the run leaves it: any signal that ends the process shows the
// cursor again and restores the terminal's settings before the process ends, and
// Ctrl-Z (SIGTSTP) does so before the run stops; when it goes on, the
// cursor is hidden and the screen drawn again in full. These restores are
// written without waiting: a terminal that takes no output gets none.
void start_terminal(int fd);

// The rendering for a terminal: the screen's changes are drawn as frames,
// the rows that differ from what the terminal is known to show, built in
// one buffer and sent to `fd` with one write, at most about 30 a second,
// so that a fast run over a slow line sends the final screen rather than
// every row it ever held.
class TerminalRendering final : public Rendering {
 public:
  TerminalRendering(int fd, const GlyphTable& glyphs);

  void changed(const Console& console) override;
  bool frame_due() const override;
  bool shows_frames() const override { return true; }
  void scrolling(const Console& console) override;
  void bell(const Console& console) override;
  void normal_colours(const Console& console) override;
  void pause(const Console& console) override;
  void finish(const Console& console) override;

  // Sends the frame now, whether or not one is due.
  void draw_frame(const Console& console) { send_frame(console, {}); }

 private:
  void send_frame(const Console& console, std::string_view ending);
  void send_one_frame(const Console& console, std::string_view ending);
  // After a frame that failed, or a stop that let anything onto the
  // terminal, what it shows is no longer known: the next frame draws every
  // cell the console knows, and after a stop hides the cursor first.
  void forget_what_cannot_be_known();

  int fd_;
  GlyphTable glyphs_;
  ScreenRows shown_;  // what the terminal is known to show
  int scrolls_due_ = 0;
  bool bell_due_ = false;
  bool hide_cursor_due_ = false;
  bool normal_text_sent_ = false;  // the terminal is known to write in the normal colours
  bool delivered_ = true;          // false while a frame is built and written, and after one failed
  // Where the last frame left the terminal's cursor; 0: not known.
  int cursor_row_ = 0;
  int cursor_column_ = 0;
  std::chrono::steady_clock::time_point last_frame_;
};

}  // namespace teldir::screen
