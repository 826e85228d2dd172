#include "screen/transcript.h"

#include "screen/cp437.h"

namespace teldir::screen {
namespace {

bool is_blank(const Cell& cell) { return !cell.known() || cell.byte == ' '; }

// Cells the run did not write show as blanks.
int text_length(const Row& row) {
  int length = static_cast<int>(row.bytes.size());
  while (length > 0 && is_blank(cell_at(row, length))) --length;
  return length;
}

void append_row(std::string& out, const Row& row, bool utf8) {
  const int length = text_length(row);
  for (int column = 1; column <= length; ++column) {
    const Cell cell = cell_at(row, column);
    append_glyph(out, cell.known() ? cell.byte : ' ', utf8);
  }
  out += '\n';
}

}  // namespace

std::string transcript_text(const Console& console) {
  const std::size_t cursor_line = line_index(console, console.cursor_row);
  const bool cursor_row_holds_text = text_length(screen_row(console, console.cursor_row)) > 0;
  const std::size_t end = cursor_row_holds_text ? cursor_line + 1 : cursor_line;
  std::string out;
  for (std::size_t line = console.first_line; line < end; ++line) append_row(out, console.lines[line], console.utf8);
  return out;
}

}  // namespace teldir::screen
