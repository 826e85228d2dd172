#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "screen/rendering.h"

namespace teldir::screen {

// Size of the screen the run writes to when standard output is not a
// terminal, and of a terminal that does not tell its size.
inline constexpr int kDefaultColumns = 80;
inline constexpr int kDefaultRows = 25;

// All text is written in one pair of colours, light grey on black, the
// console's normal text.

// One character cell: a code page 437 byte, or unknown: a cell the run has
// not written (nor blanked) holds whatever the screen showed before.
struct Cell {
  unsigned char byte = ' ';
  bool known = false;

  friend bool operator==(const Cell&, const Cell&) = default;
};

// One row of cells. Only the cells up to the last one written are kept, as
// their bytes and whether each is known, side by side; every cell after
// them is `rest`: unknown on a row the run has not written, a blank on a
// row blanked to its end.
struct Row {
  std::string bytes;
  std::string known;  // 1 for a known cell, 0 for one not known
  Cell rest;
};

// A row blank from edge to edge.
Row blank_row();
Cell cell_at(const Row& row, int column);  // column from 1
void put_cell(Row& row, int column, Cell cell);
// Sets every cell from `column` to the right edge to `blank`.
void blank_from(Row& row, int column, Cell blank);
bool same_cells(const Row& a, const Row& b);

// The rows of a screen that hold anything known, by line: the row number
// plus the rows scrolled off so far, so that scrolling renumbers nothing.
// A row not kept is unknown, so a window of any height costs only the rows
// the run writes.
struct ScreenRows {
  std::map<long, Row> kept;
  long scrolled = 0;
};

const Row& row_at(const ScreenRows& screen, int row);
Row& row_to_write(ScreenRows& screen, int row);
int row_of(const ScreenRows& screen, long line);
// Row 1 leaves the top; the rows below move up and `incoming` becomes the
// bottom row `rows`.
void scroll_rows(ScreenRows& screen, int rows, Row incoming);

// The text screen the run writes to: rows and columns counted from 1, a
// cursor, and a text window that is the whole screen. The operations below
// act on this model, which tells its rendering of every change.
struct Console {
  int rows = kDefaultRows;
  int columns = kDefaultColumns;
  int cursor_row = kDefaultRows;
  int cursor_column = 1;  // columns + 1: the line wraps with the next character
  ScreenRows screen;
  std::unique_ptr<Rendering> rendering;
  bool changes_held = false;  // while change_together makes its changes
};

// A console of the given size with the cursor at `cursor_row` and
// `cursor_column`, shown by `rendering`. Every cell holds what the screen
// showed before the run: it is unknown.
Console make_console(int rows, int columns, int cursor_row, int cursor_column, std::unique_ptr<Rendering> rendering);

// Writes code page 437 bytes at the cursor, wrapping at the right edge.
void write_text(Console& console, std::string_view text);
// Moves to column 1 of the next row; on the bottom row the window scrolls.
void end_line(Console& console);
void write_line(Console& console, std::string_view text);
// Blanks the cursor's row from the cursor to the right edge.
void clear_to_end_of_row(Console& console);

// A position off the screen is rejected: a run-time failure.
void move_cursor(Console& console, int row, int column);

// Sets the normal text colours, light grey on black, whatever the screen
// was set to before.
void set_normal_colours(Console& console);
void bell(Console& console);
// A short pause that lets the user see the screen.
void pause(Console& console);

// Whether a change made now would be shown; one that would not may be left
// out when a later one puts the screen right.
bool change_shown_now(const Console& console);

// Makes the changes of `changes` and tells the rendering of them once, when
// all are made, so that the screen is never shown halfway through them.
template <typename Changes>
void change_together(Console& console, Changes changes) {
  console.changes_held = true;
  try {
    changes();
  } catch (...) {
    console.changes_held = false;
    throw;
  }
  console.changes_held = false;
  console.rendering->changed(console);
}

// Brings the rendering up to date and ends it.
void close_console(Console& console);

}  // namespace teldir::screen
