#include "screen/progress.h"

#include <algorithm>

#include "phonelist/value_text.h"

namespace teldir::screen {
namespace {

// The progress and summary lines stay on their one row, however narrow
// the screen.
std::string fitted(const Console& console, std::string text) {
  text.resize(std::min(text.size(), static_cast<std::size_t>(columns(console))));
  return text;
}

void write_fitted_line(Console& console, std::string text) {
  write_text(console, fitted(console, std::move(text)));
  end_line(console);
}

}  // namespace

std::string printed_number(float value) { return phonelist::value_text(value) + " "; }

void show_progress(Console& console, ProgressRow& progress, int number, const userfile::UserEntry& entry) {
  const int row = cursor_row(console);
  progress.remembered = row;
  move_cursor(console, row - 1, 1);
  write_fitted_line(console, std::string(kProgressBlanks, ' '));
  move_cursor(console, row - 1, 1);
  // A longer line before this one must not leave characters standing.
  clear_to_end_of_row(console);
  std::string line = " ";
  line += printed_number(static_cast<float>(number));
  line += "User: ";
  line += entry.name;
  line += "   ";
  line += entry.phone;
  write_fitted_line(console, std::move(line));
}

void show_summary(Console& console, const ProgressRow& progress, int listed, run::LevelRange range) {
  write_fitted_line(console, std::string(kSummaryBlanks, ' '));
  move_cursor(console, progress.remembered - 1, 1);
  clear_to_end_of_row(console);
  std::string line = "  \xC0\xC4\xC4\xC4";
  line += printed_number(static_cast<float>(listed));
  line += "User mit Userlevel im Bereich von";
  line += printed_number(range.lower);
  line += "bis";
  line += printed_number(range.upper);
  write_fitted_line(console, std::move(line));
}

}  // namespace teldir::screen
