/*
 * Builds the progress and summary texts by appending pieces to a ScreenLine, whose size marks
 * where the next piece goes. Both builders return the line by value, so a view from text() lasts
 * only as long as the caller's line.
 */
#include "screen/lines.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/number_text.h"

namespace teldir::screen {
namespace {

void add(ScreenLine& line, std::string_view text) {
  // What does not fit is cut off silently: with 150 of 160 bytes used, a 20-byte name adds 10.
  const std::size_t count = std::min(text.size(), line.bytes.size() - line.size);
  // An empty view may hold a null pointer, which memcpy must not be given.
  if (count > 0) std::memcpy(line.bytes.data() + line.size, text.data(), count);
  line.size += count;
}

// A number as an item of a screen line: its value text and one blank.
void add_printed_number(ScreenLine& line, float value) {
  add(line, base::value_text(value));
  add(line, " ");
}

constexpr std::string_view kUserLabel = "User: ";
constexpr std::string_view kBeforePhone = "   ";
}  // namespace

ScreenLine progress_line(int number, std::string_view name, std::string_view phone) {
  ScreenLine line;
  add(line, " ");
  add_printed_number(line, static_cast<float>(number));
  add(line, kUserLabel);
  add(line, name);
  add(line, kBeforePhone);
  add(line, phone);
  return line;
}

ScreenLine summary_line(int listed, base::LevelRange range) {
  ScreenLine line;
  add(line, "  \xC0\xC4\xC4\xC4");
  add_printed_number(line, static_cast<float>(listed));
  add(line, "User mit Userlevel im Bereich von");
  add_printed_number(line, range.lower);
  add(line, "bis");
  add_printed_number(line, range.upper);
  return line;
}

}  // namespace teldir::screen
