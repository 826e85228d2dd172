#include "screen/console.h"

#include <algorithm>
#include <cstring>

#include "base/failure.h"

namespace teldir::screen {
namespace {

void scroll(Console& console) {
  console.rendering->scrolling(console);
  scroll_rows(console.screen, console.rows, blank_row());
}

void next_row(Console& console) {
  console.cursor_column = 1;
  if (console.cursor_row < console.rows) {
    ++console.cursor_row;
  } else {
    scroll(console);
  }
}

// Keeps at least `size` cells of the row, the added ones taken from its rest.
// Both halves get their room first, so that memory running out leaves them
// of one length.
void keep_cells(Row& row, std::size_t size) {
  if (row.bytes.size() >= size) return;
  row.bytes.reserve(size);
  row.known.reserve(size);
  const std::size_t added = size - row.bytes.size();
  row.bytes.append(added, static_cast<char>(row.rest.byte));
  row.known.append(added, row.rest.known ? '\1' : '\0');
}

const Row kUnknownRow{};

void tell_change(const Console& console) {
  if (!console.changes_held) console.rendering->changed(console);
}

}  // namespace

Row blank_row() { return Row{{}, {}, Cell{' ', true}}; }

Cell cell_at(const Row& row, int column) {
  const auto at = static_cast<std::size_t>(column - 1);
  if (at >= row.bytes.size()) return row.rest;
  return Cell{static_cast<unsigned char>(row.bytes[at]), row.known[at] != 0};
}

void put_cell(Row& row, int column, Cell cell) {
  const auto at = static_cast<std::size_t>(column - 1);
  keep_cells(row, at + 1);
  row.bytes[at] = static_cast<char>(cell.byte);
  row.known[at] = cell.known ? '\1' : '\0';
}

void blank_from(Row& row, int column, Cell blank) {
  const auto at = static_cast<std::size_t>(column - 1);
  keep_cells(row, at);
  row.bytes.resize(at);
  row.known.resize(at);
  row.rest = blank;
}

bool same_cells(const Row& a, const Row& b) {
  if (!(a.rest == b.rest)) return false;
  const int kept = static_cast<int>(std::max(a.bytes.size(), b.bytes.size()));
  for (int column = 1; column <= kept; ++column) {
    if (!(cell_at(a, column) == cell_at(b, column))) return false;
  }
  return true;
}

const Row& row_at(const ScreenRows& screen, int row) {
  const auto found = screen.kept.find(row + screen.scrolled);
  return found == screen.kept.end() ? kUnknownRow : found->second;
}

Row& row_to_write(ScreenRows& screen, int row) { return screen.kept[row + screen.scrolled]; }

int row_of(const ScreenRows& screen, long line) { return static_cast<int>(line - screen.scrolled); }

void scroll_rows(ScreenRows& screen, int rows, Row incoming) {
  screen.kept.erase(1 + screen.scrolled);
  ++screen.scrolled;
  screen.kept[rows + screen.scrolled] = std::move(incoming);
}

Console make_console(int rows, int columns, int cursor_row, int cursor_column, std::unique_ptr<Rendering> rendering) {
  Console console;
  console.rows = std::max(rows, 1);
  console.columns = std::max(columns, 1);
  console.cursor_row = std::clamp(cursor_row, 1, console.rows);
  console.cursor_column = std::clamp(cursor_column, 1, console.columns);
  console.rendering = std::move(rendering);
  return console;
}

void write_text(Console& console, std::string_view text) {
  while (!text.empty()) {
    if (console.cursor_column > console.columns) next_row(console);
    Row& row = row_to_write(console.screen, console.cursor_row);
    const auto at = static_cast<std::size_t>(console.cursor_column - 1);
    const std::size_t count = std::min(static_cast<std::size_t>(console.columns) - at, text.size());
    keep_cells(row, at + count);
    std::memcpy(row.bytes.data() + at, text.data(), count);
    std::memset(row.known.data() + at, 1, count);
    console.cursor_column += static_cast<int>(count);
    text.remove_prefix(count);
  }
  tell_change(console);
}

void end_line(Console& console) {
  next_row(console);
  tell_change(console);
}

void write_line(Console& console, std::string_view text) {
  write_text(console, text);
  end_line(console);
}

void clear_to_end_of_row(Console& console) {
  if (console.cursor_column <= console.columns) {
    blank_from(row_to_write(console.screen, console.cursor_row), console.cursor_column, Cell{' ', true});
  }
  tell_change(console);
}

void move_cursor(Console& console, int row, int column) {
  if (row < 1 || row > console.rows || column < 1 || column > console.columns) {
    base::fail("screen: cursor position " + std::to_string(row) + "," + std::to_string(column) + " is off the screen");
  }
  console.cursor_row = row;
  console.cursor_column = column;
  tell_change(console);
}

void set_normal_colours(Console& console) { console.rendering->normal_colours(console); }

bool change_shown_now(const Console& console) { return console.rendering->frame_due(); }

void bell(Console& console) { console.rendering->bell(console); }

void pause(Console& console) { console.rendering->pause(console); }

void close_console(Console& console) { console.rendering->finish(console); }

}  // namespace teldir::screen
