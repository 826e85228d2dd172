#include "screen/transcript.h"

#include <algorithm>
#include <cstring>
#include <tuple>

#include "base/failure.h"
#include "base/write_all.h"
#include "screen/cp437.h"

namespace teldir::screen {
namespace {

bool is_blank(const Cell& cell) { return !cell.known || cell.byte == ' '; }

// Cells the run did not write show as blanks.
int text_length(const Row& row) {
  int length = static_cast<int>(row.bytes.size());
  while (length > 0 && is_blank(cell_at(row, length))) --length;
  return length;
}

// Each glyph is copied whole, however long it is, and the end moved on by
// its length: the next one writes over the rest.
void append_row(std::string& out, const Row& row, const GlyphTable& glyphs) {
  const auto length = static_cast<std::size_t>(text_length(row));  // within the cells kept
  const std::size_t start = out.size();
  out.resize(start + length * std::tuple_size_v<decltype(Glyph::bytes)> + 1);
  char* at = out.data() + start;
  for (std::size_t i = 0; i < length; ++i) {
    const Glyph& glyph = glyphs[row.known[i] != 0 ? static_cast<unsigned char>(row.bytes[i]) : ' '];
    std::memcpy(at, glyph.bytes.data(), glyph.bytes.size());
    at += glyph.size;
  }
  *at++ = '\n';
  out.resize(static_cast<std::size_t>(at - out.data()));
}

}  // namespace

TranscriptRendering::TranscriptRendering(int fd, const GlyphTable& glyphs, bool output_closed, int first_row)
    : fd_(fd), glyphs_(glyphs), output_closed_(output_closed), first_row_(first_row) {}

void TranscriptRendering::scrolling(const Console& console) {
  if (first_row_ <= 1) scrolled_off_.push_back(row_at(console.screen, 1));
  --first_row_;
}

std::string TranscriptRendering::text(const Console& console) const {
  const int cursor = console.cursor_row;
  const int last = text_length(row_at(console.screen, cursor)) > 0 ? cursor : cursor - 1;
  std::string out;
  for (const Row& row : scrolled_off_) append_row(out, row, glyphs_);
  for (int row = std::max(first_row_, 1); row <= last; ++row) append_row(out, row_at(console.screen, row), glyphs_);
  return out;
}

void TranscriptRendering::finish(const Console& console) {
  if (output_closed_) base::fail("standard output: not open (closed by the caller)");
  base::write_all(fd_, text(console), "standard output");
}

}  // namespace teldir::screen
