#include "screen/console.h"

#include <algorithm>
#include <cstring>

#include "base/failure.h"

namespace teldir::screen {
namespace {

void scroll(Console& console) {
  console.rendering->scrolling(console);
  std::rotate(console.screen.begin(), console.screen.begin() + 1, console.screen.end());
  console.screen.back() = blank_row(console.columns, kNormalColours);
}

void next_row(Console& console) {
  console.cursor_column = 1;
  if (console.cursor_row < console.rows) {
    ++console.cursor_row;
  } else {
    scroll(console);
  }
}

}  // namespace

Row unknown_row(int columns) { return blank_row(columns, kUnknownColours); }

Row blank_row(int columns, unsigned char colours) {
  const auto size = static_cast<std::size_t>(columns);
  return Row{std::string(size, ' '), std::string(size, static_cast<char>(colours))};
}

Cell cell_at(const Row& row, int column) {
  const auto at = static_cast<std::size_t>(column - 1);
  return Cell{static_cast<unsigned char>(row.bytes[at]), static_cast<unsigned char>(row.colours[at])};
}

void put_cell(Row& row, int column, Cell cell) {
  const auto at = static_cast<std::size_t>(column - 1);
  row.bytes[at] = static_cast<char>(cell.byte);
  row.colours[at] = static_cast<char>(cell.colours);
}

Console make_console(int rows, int columns, int cursor_row, int cursor_column, std::unique_ptr<Rendering> rendering) {
  Console console;
  console.rows = std::max(rows, 1);
  console.columns = std::max(columns, 1);
  console.cursor_row = std::clamp(cursor_row, 1, console.rows);
  console.cursor_column = std::clamp(cursor_column, 1, console.columns);
  console.screen.assign(static_cast<std::size_t>(console.rows), unknown_row(console.columns));
  console.rendering = std::move(rendering);
  return console;
}

Row& screen_row(Console& console, int row) { return console.screen[static_cast<std::size_t>(row - 1)]; }

const Row& screen_row(const Console& console, int row) { return console.screen[static_cast<std::size_t>(row - 1)]; }

void write_text(Console& console, std::string_view text) {
  while (!text.empty()) {
    if (console.cursor_column > console.columns) next_row(console);
    Row& row = screen_row(console, console.cursor_row);
    const auto at = static_cast<std::size_t>(console.cursor_column - 1);
    const std::size_t count = std::min(row.bytes.size() - at, text.size());
    std::memcpy(row.bytes.data() + at, text.data(), count);
    std::memset(row.colours.data() + at, console.colours, count);
    console.cursor_column += static_cast<int>(count);
    text.remove_prefix(count);
  }
  console.rendering->changed(console);
}

void end_line(Console& console) {
  next_row(console);
  console.rendering->changed(console);
}

void write_line(Console& console, std::string_view text) {
  write_text(console, text);
  end_line(console);
}

void clear_to_end_of_row(Console& console) {
  Row& row = screen_row(console, console.cursor_row);
  if (console.cursor_column <= console.columns) {
    const auto at = static_cast<std::size_t>(console.cursor_column - 1);
    std::memset(row.bytes.data() + at, ' ', row.bytes.size() - at);
    std::memset(row.colours.data() + at, console.colours, row.colours.size() - at);
  }
  console.rendering->changed(console);
}

int cursor_row(const Console& console) { return console.cursor_row; }

int columns(const Console& console) { return console.columns; }

void move_cursor(Console& console, int row, int column) {
  if (row < 1 || row > console.rows || column < 1 || column > console.columns) {
    base::fail("screen: cursor position " + std::to_string(row) + "," + std::to_string(column) + " is off the screen");
  }
  console.cursor_row = row;
  console.cursor_column = column;
  console.rendering->changed(console);
}

void set_colours(Console& console, int foreground, int background) {
  console.colours = static_cast<unsigned char>((foreground & 0x0F) | (background & 0x07) << 4);
}

void bell(Console& console) { console.rendering->bell(console); }

void pause(Console& console) { console.rendering->pause(console); }

void close_console(Console& console) { console.rendering->finish(console); }

}  // namespace teldir::screen
