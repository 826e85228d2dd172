#pragma once

#include <chrono>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace teldir::screen {

// Size of the screen the run writes to when standard output is not a
// terminal, and of a terminal that does not tell its size.
inline constexpr int kDefaultColumns = 80;
inline constexpr int kDefaultRows = 25;

// The console's normal text: light grey (7) on black (0).
inline constexpr int kNormalForeground = 7;
inline constexpr int kNormalBackground = 0;

// Colours as one byte: foreground in the low four bits, background in the
// next three. A cell the run has not written (nor blanked) holds whatever
// the screen showed before: its colours are kUnknownColours.
inline constexpr unsigned char kNormalColours = kNormalForeground | kNormalBackground << 4;
inline constexpr unsigned char kUnknownColours = 0xFF;

// One character cell: a code page 437 byte and its colours.
struct Cell {
  unsigned char byte = ' ';
  unsigned char colours = kUnknownColours;

  bool known() const { return colours != kUnknownColours; }
  friend bool operator==(const Cell&, const Cell&) = default;
};

// One row of cells, kept as its bytes and their colours side by side.
struct Row {
  std::string bytes;
  std::string colours;
  bool changed = false;  // since the terminal last showed it
};

Row unknown_row(int columns);
Row blank_row(int columns, unsigned char colours);
Cell cell_at(const Row& row, int column);  // column from 1
void put_cell(Row& row, int column, Cell cell);

// What the terminal is known to show, and what is still to be sent to it.
struct TerminalView {
  std::vector<Row> shown;
  int scrolls_due = 0;
  bool bell_due = false;
  int colours_sent = -1;  // the colours the terminal writes with; -1: not known
  std::chrono::steady_clock::time_point last_frame{};
};

enum class Output {
  terminal,    // drawn as it changes, with escape sequences
  transcript,  // the run's rows as plain lines when the run ends
};

// The text screen the run writes to: rows and columns counted from 1, a
// cursor, and a text window that is the whole screen. The operations below
// act on this model; the model reaches the user through one of the two
// renderings.
struct Console {
  Output output = Output::transcript;
  bool utf8 = false;
  bool output_closed = false;  // standard output was not open at the start
  int rows = kDefaultRows;
  int columns = kDefaultColumns;
  int cursor_row = kDefaultRows;
  int cursor_column = 1;  // columns + 1: the line wraps with the next character
  unsigned char colours = kNormalColours;
  // The screen is the last `rows` lines. A transcript keeps the lines that
  // scrolled off the top, and where the run began.
  std::deque<Row> lines;
  std::size_t first_line = 0;
  TerminalView view;
};

// A console over standard output: a terminal when it is one (and not a
// dumb one), else a transcript. Takes the character set from the locale.
Console open_console();

// A console of the given size with the cursor at the start of `cursor_row`,
// rendering as `output`; open_console() and tests start from here.
Console make_console(Output output, int rows, int columns, int cursor_row, int cursor_column, bool utf8);

// Writes code page 437 bytes at the cursor, wrapping at the right edge.
void write_text(Console& console, std::string_view text);
// Moves to column 1 of the next row; on the bottom row the window scrolls.
void end_line(Console& console);
void write_line(Console& console, std::string_view text);
// Blanks the cursor's row from the cursor to the right edge.
void clear_to_end_of_row(Console& console);

int cursor_row(const Console& console);
int columns(const Console& console);
// A position off the screen is rejected: a run-time failure.
void move_cursor(Console& console, int row, int column);

void set_colours(Console& console, int foreground, int background);
void bell(Console& console);
// A short pause that lets the user see the screen; only on a terminal.
void pause(Console& console);

// Brings the rendering up to date and ends it: on a terminal the last frame
// and the cursor shown again, else the transcript.
void close_console(Console& console);

// Where screen row `row` stands in `lines`.
std::size_t line_index(const Console& console, int row);
// The row `row` of the screen.
Row& screen_row(Console& console, int row);
const Row& screen_row(const Console& console, int row);

}  // namespace teldir::screen
