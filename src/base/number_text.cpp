#include "base/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "base/failure.h"

namespace teldir::base {
namespace {

// Writing a number.

constexpr int kShownDigits = 7;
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

  std::string digits = all.substr(0, kShownDigits);
  if (all[kShownDigits] >= '5') {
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

// Reading a number.

// Up to this many significant digits of a decimal number are taken.
constexpr int kReadDigits = 19;
// Exponents are clamped far beyond every range that matters, so that no
// count can overflow however long the text.
constexpr long long kExponentClamp = 100000;
// A decimal power beyond these is out of reach of extended precision.
constexpr long long kLargestPower = 4940;
constexpr long long kSmallestPower = -4960;

// The text of a number being read. Blanks, tabs, line feeds and carriage
// returns inside a number are passed over as if absent.
struct Scan {
  std::string_view text;
  std::size_t at = 0;
  std::size_t start = 0;  // where the number began, for naming it in a failure
};

bool passed_over(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

char peek(Scan& scan) {
  while (scan.at < scan.text.size() && passed_over(scan.text[scan.at])) ++scan.at;
  return scan.at < scan.text.size() ? scan.text[scan.at] : '\0';
}

bool take(Scan& scan, char wanted) {
  if (peek(scan) != wanted) return false;
  ++scan.at;
  return true;
}

int digit_value(char c, int base) {
  int value = 99;
  if (c >= '0' && c <= '9') value = c - '0';
  if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
  if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
  return value < base ? value : -1;
}

// The number read so far, up to `end`, as a failure names it: blanks
// passed over are left out.
std::string number_read(const Scan& scan, std::size_t end) {
  std::string shown;
  for (const char c : scan.text.substr(scan.start, end - scan.start)) {
    if (passed_over(c)) continue;
    shown += shown_in_report(c);
  }
  return shown;
}

[[noreturn]] void overflow(const Scan& scan) { base::fail(number_read(scan, scan.at) + ": number out of range"); }

[[noreturn]] void type_mismatch(const Scan& scan) {
  base::fail(number_read(scan, scan.at + 1) + ": number does not fit its type mark");
}

// A number as its digits: mantissa × 10^power, exactly as written (up to
// the significant digits taken).
struct Decimal {
  std::uint64_t mantissa = 0;
  long long power = 0;
  bool negative = false;
};

long long clamped(long long value) { return std::max(-kExponentClamp, std::min(value, kExponentClamp)); }

Decimal read_decimal(Scan& scan, bool negative) {
  Decimal number{0, 0, negative};
  int kept = 0;
  bool point = false;
  for (;;) {
    const char c = peek(scan);
    if (c == '.' && !point) {
      point = true;
    } else if (c >= '0' && c <= '9') {
      if (kept < kReadDigits && (number.mantissa != 0 || c != '0')) {
        number.mantissa = number.mantissa * 10 + static_cast<std::uint64_t>(c - '0');
        ++kept;
        if (point) --number.power;
      } else if (kept >= kReadDigits && !point) {
        number.power = clamped(number.power + 1);  // a digit not taken still counts for the size
      } else if (kept < kReadDigits && point) {
        --number.power;  // a leading zero after the point
      }
    } else {
      break;
    }
    ++scan.at;
  }
  const char letter = peek(scan);
  if (letter == 'E' || letter == 'e' || letter == 'D' || letter == 'd') {
    ++scan.at;
    bool exponent_negative = false;
    if (peek(scan) == '+' || peek(scan) == '-') exponent_negative = scan.text[scan.at++] == '-';
    long long exponent = 0;
    while (peek(scan) >= '0' && peek(scan) <= '9') exponent = clamped(exponent * 10 + (scan.text[scan.at++] - '0'));
    number.power = clamped(number.power + (exponent_negative ? -exponent : exponent));
  }
  return number;
}

// Drops trailing zeros of the mantissa into the power.
Decimal reduced(Decimal number) {
  while (number.mantissa != 0 && number.mantissa % 10 == 0) {
    number.mantissa /= 10;
    ++number.power;
  }
  return number;
}

// The value in extended precision; out of reach values give nullopt
// (too large) or 0 (too small).
std::optional<long double> extended_value(const Decimal& number) {
  if (number.mantissa == 0) return number.negative ? -0.0L : 0.0L;
  const std::string mantissa = std::to_string(number.mantissa);
  const long long leading_power = number.power + static_cast<long long>(mantissa.size()) - 1;
  if (leading_power > kLargestPower) return std::nullopt;
  if (leading_power < kSmallestPower) return number.negative ? -0.0L : 0.0L;
  const std::string written = mantissa + "e" + std::to_string(number.power);
  long double value = 0;
  const auto result = std::from_chars(written.data(), written.data() + written.size(), value);
  if (result.ec == std::errc::result_out_of_range) {
    if (number.power > 0) return std::nullopt;
    value = 0;
  }
  return number.negative ? -value : value;
}

// The midway point between the largest single and the next power of two:
// from here on a value rounds to infinity.
const long double kSingleLimit = std::ldexp(1.0L, 128) - std::ldexp(1.0L, 103);

float to_single(long double value, const Scan& scan) {
  if (std::fabs(value) >= kSingleLimit) overflow(scan);
  return static_cast<float>(value);
}

// '&H' hexadecimal, '&O' or '&' and anything else octal; 16 bits signed
// when the digits fit, else 32 bits signed.
Decimal read_prefixed(Scan& scan, bool negative) {
  int base = 8;
  if (take(scan, 'H') || take(scan, 'h')) {
    base = 16;
  } else if (!take(scan, 'O')) {
    take(scan, 'o');
  }
  std::uint64_t digits = 0;
  bool too_many = false;  // the digits are read to their end all the same, to name the number
  for (int digit = digit_value(peek(scan), base); digit >= 0; digit = digit_value(peek(scan), base)) {
    if (!too_many) digits = digits * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
    too_many = too_many || digits > 0xFFFFFFFFULL;
    ++scan.at;
  }
  if (too_many || (negative && digits != 0)) overflow(scan);
  const std::int64_t value = digits <= 0xFFFFULL ? static_cast<std::int16_t>(digits)
                                                 : static_cast<std::int32_t>(static_cast<std::uint32_t>(digits));
  Decimal number;
  number.mantissa = static_cast<std::uint64_t>(value < 0 ? -value : value);
  number.negative = value < 0;
  return number;
}

bool whole_within(const Decimal& number, long double value, long double lowest, long double highest) {
  return reduced(number).power >= 0 && value >= lowest && value <= highest;
}

// '!' and '#' ask for nothing; '%' a 16-bit whole number, '&' a 32-bit one,
// '@' a value exact to four decimals.
void check_type_mark(Scan& scan, const Decimal& number, long double value) {
  const char mark = peek(scan);
  bool fits = true;
  if (number.mantissa != 0) {
    if (mark == '%') fits = whole_within(number, value, -32768.0L, 32767.0L);
    if (mark == '&') fits = whole_within(number, value, -2147483648.0L, 2147483647.0L);
    if (mark == '@') fits = reduced(number).power >= -4;
  }
  if (!fits) type_mismatch(scan);
}

}  // namespace

char shown_in_report(char c) { return c >= 0x20 && c < 0x7F ? c : '?'; }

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
  const bool plain = std::abs(last_power) <= kShownDigits && last_power + count <= kShownDigits;
  if (plain) {
    append_plain_form(text, d);
  } else {
    append_exponent_form(text, d);
  }
  return text;
}

float number_value(std::string_view text) {
  Scan scan{text, 0};
  peek(scan);
  scan.start = scan.at;
  bool negative = false;
  if (peek(scan) == '+' || peek(scan) == '-') negative = text[scan.at++] == '-';
  const Decimal number = take(scan, '&') ? read_prefixed(scan, negative) : read_decimal(scan, negative);
  const std::optional<long double> value = extended_value(number);
  if (!value) overflow(scan);
  check_type_mark(scan, number, *value);
  return to_single(*value, scan);
}

}  // namespace teldir::base
