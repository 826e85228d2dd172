#include "run/level_range.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>

#include "base/ascii.h"
#include "base/failure.h"
#include "phonelist/value_text.h"

namespace teldir::run {
namespace {

// Up to this many significant digits of a decimal number are taken.
constexpr int kSignificantDigits = 19;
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

[[noreturn]] void overflow() { base::fail("overflow in the level range"); }
[[noreturn]] void type_mismatch() { base::fail("type mismatch in the level range"); }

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
      if (kept < kSignificantDigits && (number.mantissa != 0 || c != '0')) {
        number.mantissa = number.mantissa * 10 + static_cast<std::uint64_t>(c - '0');
        ++kept;
        if (point) --number.power;
      } else if (kept >= kSignificantDigits && !point) {
        number.power = clamped(number.power + 1);  // a digit not taken still counts for the size
      } else if (kept < kSignificantDigits && point) {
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

float to_single(long double value) {
  if (std::fabs(value) >= kSingleLimit) overflow();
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
  for (int digit = digit_value(peek(scan), base); digit >= 0; digit = digit_value(peek(scan), base)) {
    digits = digits * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
    if (digits > 0xFFFFFFFFULL) overflow();
    ++scan.at;
  }
  if (negative && digits != 0) overflow();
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
  if (!fits) type_mismatch();
}

}  // namespace

std::string command_tail(int argc, const char* const* argv) {
  std::string tail;
  for (int index = 1; index < argc; ++index) {
    if (index > 1) tail += ' ';
    tail += argv[index];
    if (tail.size() >= kCommandTailLength) break;
  }
  if (tail.size() > kCommandTailLength) tail.resize(kCommandTailLength);
  return tail;
}

std::string normalise_argument(std::string_view tail) {
  tail = tail.substr(0, tail.find_first_of(std::string_view("\r\0", 2)));
  tail.remove_prefix(std::min(tail.find_first_not_of(' '), tail.size()));
  std::string argument(tail);
  for (char& c : argument) c = base::ascii_upper(c);
  return argument;
}

float number_value(std::string_view text) {
  Scan scan{text, 0};
  bool negative = false;
  if (peek(scan) == '+' || peek(scan) == '-') negative = text[scan.at++] == '-';
  const Decimal number = take(scan, '&') ? read_prefixed(scan, negative) : read_decimal(scan, negative);
  const std::optional<long double> value = extended_value(number);
  if (!value) overflow();
  check_type_mark(scan, number, *value);
  return to_single(*value);
}

std::string range_text(base::LevelRange range) {
  return phonelist::value_text(range.lower) + " -" + phonelist::value_text(range.upper);
}

RangeRequest parse_range(std::string_view argument) {
  RangeRequest request;
  if (argument == "/?" || argument == "?" || argument == "/H" || argument == "H") {
    request.kind = RangeRequest::Kind::help;
    return request;
  }
  const std::size_t dash = argument.find('-');
  const float first = number_value(argument);
  const float second = number_value(dash == std::string_view::npos ? argument : argument.substr(dash + 1));
  request.range.lower = first == 0 ? base::kDefaultLower : first;
  request.range.upper = second > 0 ? second : base::kDefaultUpper;
  request.text = range_text(request.range);
  if (request.range.lower > request.range.upper) request.kind = RangeRequest::Kind::inverted;
  return request;
}

}  // namespace teldir::run
