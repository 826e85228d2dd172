#include "screen/lines.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/number_text.h"

namespace teldir::screen {
namespace {

void add(ScreenLine& line, std::string_view text) {
  const std::size_t count = std::min(text.size(), line.bytes.size() - line.size);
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
// Whole numbers below this are written in plain form, one digit each.
constexpr int kPlainFormBelow = 10'000'000;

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

std::size_t progress_length(int number, std::string_view name, std::string_view phone) {
  if (number <= 0 || number >= kPlainFormBelow) return progress_line(number, name, phone).size;
  std::size_t digits = 1;
  for (int rest = number / 10; rest > 0; rest /= 10) ++digits;
  const std::size_t length =
      1 + (1 + digits + 1) + kUserLabel.size() + name.size() + kBeforePhone.size() + phone.size();
  return std::min(length, kLineCapacity);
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
