#pragma once

#include <memory>
#include <string>

#include "screen/console.h"
#include "screen/cp437.h"
#include "screen/transcript.h"

namespace teldir::testing {

// A console rendered as a transcript that is never sent anywhere, with the
// transcript kept at hand to read.
struct TranscriptConsole {
  TranscriptConsole(int rows, int columns, int cursor_row, bool utf8 = false) {
    const screen::GlyphTable glyphs = utf8 ? screen::utf8_glyphs() : screen::ascii_glyphs();
    auto rendering = std::make_unique<screen::TranscriptRendering>(-1, glyphs, false, cursor_row);
    transcript = rendering.get();
    console = screen::make_console(rows, columns, cursor_row, 1, std::move(rendering));
  }
  std::string text() const { return transcript->text(console); }

  // The cells of `row` as bytes, '.' for a cell the run has not touched.
  std::string row_text(int row) const {
    std::string text;
    const screen::Row& cells = screen::row_at(console.screen, row);
    for (int column = 1; column <= console.columns; ++column) {
      const screen::Cell cell = screen::cell_at(cells, column);
      text += cell.known ? static_cast<char>(cell.byte) : '.';
    }
    return text;
  }

  screen::Console console;
  screen::TranscriptRendering* transcript = nullptr;
};

}  // namespace teldir::testing
