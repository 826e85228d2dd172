#include "screen/transcript.h"

#include "screen/cp437.h"

namespace teldir::screen {
namespace {

bool is_blank(const Cell& cell) { return !cell.known || cell.byte == ' '; }

void append_row(std::string& out, const Row& row, bool utf8) {
  std::size_t length = row.cells.size();
  while (length > 0 && is_blank(row.cells[length - 1])) --length;
  for (std::size_t column = 0; column < length; ++column) {
    const Cell& cell = row.cells[column];
    append_glyph(out, cell.known ? cell.byte : ' ', utf8);
  }
  out += '\n';
}

}  // namespace

std::string transcript_text(const Console& console) {
  const std::size_t cursor_line =
      console.lines.size() - static_cast<std::size_t>(console.rows - console.cursor_row + 1);
  std::size_t end = cursor_line;
  const Row& cursor_row = console.lines[cursor_line];
  for (const Cell& cell : cursor_row.cells) {
    if (!is_blank(cell)) end = cursor_line + 1;
  }
  std::string out;
  for (std::size_t line = console.first_line; line < end; ++line) append_row(out, console.lines[line], console.utf8);
  return out;
}

}  // namespace teldir::screen
