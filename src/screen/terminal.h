#pragma once

#include "screen/console.h"

namespace teldir::screen::terminal {

struct Size {
  int rows = kDefaultRows;
  int columns = kDefaultColumns;
};

struct Position {
  int row = 0;
  int column = 1;
};

// The size of the terminal on standard output; 80x25 when it does not say.
Size window_size();

// Hides the cursor and makes sure that a SIGTERM or SIGHUP shows it again
// (and gives back the terminal's settings) before the process ends.
void start();

// Where the cursor stands, asked of the controlling terminal once; the
// bottom row when the terminal does not answer in time.
Position cursor_position(Size size);

// Sends the console's changes to the terminal in one write.
void draw_frame(Console& console);
// The same, unless a frame went out too recently for another to be seen.
void draw_frame_if_due(Console& console);
// The last frame, with the cursor shown again.
void finish(Console& console);

}  // namespace teldir::screen::terminal
