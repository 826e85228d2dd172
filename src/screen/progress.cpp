#include "screen/progress.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/number_text.h"

namespace teldir::screen {
namespace {

constexpr std::string_view kBlanks = "                                                                                ";
static_assert(kBlanks.size() >= kProgressBlanks && kBlanks.size() >= kSummaryBlanks);

// The progress and summary lines stay on their one row, however narrow
// the screen.
void write_fitted_line(Console& console, std::string_view text) {
  write_text(console, text.substr(0, static_cast<std::size_t>(console.columns)));
  end_line(console);
}

// A screen line put together in a buffer of fixed size: the longest
// progress or summary line is well below its capacity.
struct LineBuffer {
  std::array<char, 160> bytes{};
  std::size_t size = 0;
};

void add(LineBuffer& line, std::string_view text) {
  const std::size_t count = std::min(text.size(), line.bytes.size() - line.size);
  if (count > 0) std::memcpy(line.bytes.data() + line.size, text.data(), count);
  line.size += count;
}

std::string_view text_of(const LineBuffer& line) { return {line.bytes.data(), line.size}; }

// A number as an item of a screen line: its value text and one blank.
std::string printed_number(float value) { return base::value_text(value) + " "; }

}  // namespace

bool progress_wanted(const Console& console, bool more_follow) {
  // Every cell of the row is written anew and the cursor ends where it
  // began, so a row nobody would see can be left out: the next one puts the
  // screen right. (On the top row there is no row above, and the move in
  // show_progress refuses it at once.)
  return !more_follow || console.cursor_row <= 1 || change_shown_now(console);
}

int first_progress_wanted(const Console& console, int total) {
  return console.cursor_row <= 1 || console.rendering->shows_frames() ? 1 : std::max(total, 1);
}

void show_progress(Console& console, ProgressRow& progress, int number, std::string_view name, std::string_view phone,
                   bool more_follow) {
  const int row = console.cursor_row;
  progress.remembered = row;
  if (!progress_wanted(console, more_follow)) return;
  change_together(console, [&] {
    move_cursor(console, row - 1, 1);
    write_fitted_line(console, kBlanks.substr(0, kProgressBlanks));
    move_cursor(console, row - 1, 1);
    // A longer line before this one must not leave characters standing.
    clear_to_end_of_row(console);
    LineBuffer line;
    add(line, " ");
    add(line, printed_number(static_cast<float>(number)));
    add(line, "User: ");
    add(line, name);
    add(line, "   ");
    add(line, phone);
    write_fitted_line(console, text_of(line));
  });
}

void blank_summary_row(Console& console) { write_fitted_line(console, kBlanks.substr(0, kSummaryBlanks)); }

void show_summary(Console& console, const ProgressRow& progress, int listed, base::LevelRange range) {
  move_cursor(console, progress.remembered - 1, 1);
  clear_to_end_of_row(console);
  LineBuffer line;
  add(line, "  \xC0\xC4\xC4\xC4");
  add(line, printed_number(static_cast<float>(listed)));
  add(line, "User mit Userlevel im Bereich von");
  add(line, printed_number(range.lower));
  add(line, "bis");
  add(line, printed_number(range.upper));
  write_fitted_line(console, text_of(line));
}

}  // namespace teldir::screen
