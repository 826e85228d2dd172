#include "phonelist/value_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace teldir::phonelist {
namespace {

constexpr int kSignificantDigits = 7;
// The magnitude is first written to this many digits; the digit behind the
// seventh decides the rounding.
constexpr int kWrittenDigits = 16;

struct Digits {
  std::string digits;  // significant digits, no trailing zeros
  int exponent = 0;    // power of ten of the first digit
};

Digits seven_digits(double magnitude) {
  char buffer[64];
  const auto written =
      std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific, kWrittenDigits - 1);
  const std::string_view text(buffer, static_cast<std::size_t>(written.ptr - buffer));
  // "d.ddddddddddddddde[+-]xx"
  std::string all;
  all += text[0];
  all.append(text.substr(2, kWrittenDigits - 1));
  const std::string_view exponent_text = text.substr(text.find('e') + 1);
  int exponent = 0;
  std::from_chars(exponent_text.data() + (exponent_text[0] == '+' ? 1 : 0), exponent_text.data() + exponent_text.size(),
                  exponent);

  std::string digits = all.substr(0, kSignificantDigits);
  if (all[kSignificantDigits] >= '5') {
    // The carry runs from the last digit through every nine before it.
    std::size_t nines = 0;
    while (nines < digits.size() && digits[digits.size() - 1 - nines] == '9') digits[digits.size() - 1 - nines++] = '0';
    if (nines < digits.size()) {
      ++digits[digits.size() - 1 - nines];
    } else {
      digits.insert(digits.begin(), '1');
      digits.pop_back();
      ++exponent;
    }
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  return {digits, exponent};
}

void append_plain_form(std::string& text, const Digits& d) {
  const int count = static_cast<int>(d.digits.size());
  const int whole_digits = d.exponent + 1;
  if (whole_digits >= count) {
    text += d.digits;
    text.append(static_cast<std::size_t>(whole_digits - count), '0');
  } else if (whole_digits <= 0) {
    text += '.';
    text.append(static_cast<std::size_t>(-whole_digits), '0');
    text += d.digits;
  } else {
    text.append(d.digits, 0, static_cast<std::size_t>(whole_digits));
    text += '.';
    text.append(d.digits, static_cast<std::size_t>(whole_digits));
  }
}

void append_exponent_form(std::string& text, const Digits& d) {
  text += d.digits[0];
  if (d.digits.size() > 1) {
    text += '.';
    text.append(d.digits, 1);
  }
  text += d.exponent < 0 ? "E-" : "E+";
  const int power = std::abs(d.exponent);
  if (power < 10) text += '0';
  text += std::to_string(power);
}

}  // namespace

std::string value_text(float value) {
  std::string text(1, value < 0 ? '-' : ' ');
  if (value == 0) return text + "0";
  // Whole numbers of up to seven digits, counts and levels among them, are
  // their digits.
  const float magnitude = std::fabs(value);
  if (magnitude < 1e7f && magnitude == std::floor(magnitude)) {
    char digits[8];
    const auto written = std::to_chars(digits, digits + sizeof digits, static_cast<long>(magnitude));
    return text.append(digits, written.ptr);
  }
  const Digits d = seven_digits(static_cast<double>(magnitude));
  const int count = static_cast<int>(d.digits.size());
  const int last_power = d.exponent - (count - 1);  // power of ten of the last digit kept
  const bool plain = std::abs(last_power) <= kSignificantDigits && last_power + count <= kSignificantDigits;
  if (plain) {
    append_plain_form(text, d);
  } else {
    append_exponent_form(text, d);
  }
  return text;
}

}  // namespace teldir::phonelist
