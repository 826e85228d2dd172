#include "screen/open_console.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include <unistd.h>

#include "screen/cursor_query.h"
#include "screen/output_charset.h"
#include "screen/terminal.h"
#include "screen/transcript.h"

namespace teldir::screen {
namespace {

// The progress line is drawn on the row above the cursor: a terminal of
// one row has none, and gets the plain lines of a dumb terminal.
constexpr int kLeastDrawnRows = 2;

// A terminal that takes cursor movement: one that says it is dumb only
// prints lines.
bool is_smart_terminal(int fd) {
  if (::isatty(fd) != 1) return false;
  const char* kind = std::getenv("TERM");
  return kind == nullptr || std::strcmp(kind, "dumb") != 0;
}

Console drawn_console(const GlyphTable& glyphs, WindowSize size) {
  // Made before the terminal is touched: nothing after needs memory.
  auto rendering = std::make_unique<TerminalRendering>(STDOUT_FILENO, glyphs);
  start_terminal(STDOUT_FILENO);
  const CursorPosition at = cursor_position(size.rows);
  return make_console(size.rows, size.columns, at.row, at.column, std::move(rendering));
}

}  // namespace

Console open_console(bool output_closed) {
  const GlyphTable glyphs = output_glyphs();
  if (!output_closed && is_smart_terminal(STDOUT_FILENO)) {
    const WindowSize size = window_size(STDOUT_FILENO);
    if (size.rows >= kLeastDrawnRows) return drawn_console(glyphs, size);
  }
  return make_console(kDefaultRows, kDefaultColumns, kDefaultRows, 1,
                      std::make_unique<TranscriptRendering>(STDOUT_FILENO, glyphs, output_closed, kDefaultRows));
}

}  // namespace teldir::screen
