#include "run/level_range.h"

#include <algorithm>
#include <array>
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

// A byte of the argument as a line on standard error shows it: bytes that
// are not printable ASCII as '?', so that none acts on the screen.
char shown_in_report(char c) { return c >= 0x20 && c < 0x7F ? c : '?'; }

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

constexpr std::array<std::string_view, 7> kHelpRequests = {"/?", "?", "/H", "H", "--HELP", "-H", "-?"};

bool is_help_request(std::string_view argument) {
  return std::find(kHelpRequests.begin(), kHelpRequests.end(), argument) != kHelpRequests.end();
}

// "--" and a letter, as a Linux user types an option; "--5" is a range.
bool is_option(std::string_view argument) {
  return argument.size() > 2 && argument.starts_with("--") && argument[2] >= 'A' && argument[2] <= 'Z';
}

// "--" as the first word of the command tail ends the options, as in any
// Linux tool: what follows it is read as bounds, even "-20" or "--help".
bool ends_options(std::string_view argument) { return argument == "--" || argument.starts_with("-- "); }

RangeRequest bounds_request(std::string_view argument) {
  RangeRequest request;
  const std::size_t dash = argument.find('-');
  const float first = number_value(argument);
  const float second = number_value(dash == std::string_view::npos ? argument : argument.substr(dash + 1));
  request.range.lower = first == 0 ? base::kDefaultLower : first;
  request.range.upper = second > 0 ? second : base::kDefaultUpper;
  request.text = range_text(request.range);
  if (request.range.lower > request.range.upper) request.kind = RangeRequest::Kind::inverted;
  return request;
}

// A bound as a failure line names it: its value text without the blank
// that stands for a plus sign.
std::string bound_text(float bound) {
  std::string text = phonelist::value_text(bound);
  if (text.front() == ' ') text.erase(0, 1);
  return text;
}

// The first word of the command tail, as typed.
std::string first_word(std::string_view command_tail) {
  command_tail.remove_prefix(std::min(command_tail.find_first_not_of(' '), command_tail.size()));
  std::string word;
  for (const char c : command_tail.substr(0, command_tail.find(' '))) word += shown_in_report(c);
  return word;
}

}  // namespace

CommandTail command_tail(int argc, const char* const* argv) {
  CommandTail tail;
  auto add = [&tail](std::string_view text) {
    const std::size_t count = std::min(text.size(), tail.bytes.size() - tail.size);
    std::copy_n(text.data(), count, tail.bytes.data() + tail.size);
    tail.size += count;
  };
  for (int index = 1; index < argc && tail.size < tail.bytes.size(); ++index) {
    if (index > 1) add(" ");
    add(argv[index]);
  }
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

std::string range_text(base::LevelRange range) {
  return phonelist::value_text(range.lower) + " -" + phonelist::value_text(range.upper);
}

bool asks_for_version(std::string_view command_tail) { return normalise_argument(command_tail) == "--VERSION"; }

RangeRequest parse_range(std::string_view argument) {
  if (ends_options(argument)) return bounds_request(argument.substr(2));
  RangeRequest request;
  if (is_help_request(argument)) {
    request.kind = RangeRequest::Kind::help;
    return request;
  }
  if (is_option(argument)) {
    request.kind = RangeRequest::Kind::unknown_option;
    return request;
  }
  return bounds_request(argument);
}

std::string refusal(const RangeRequest& request, std::string_view command_tail) {
  if (request.kind == RangeRequest::Kind::unknown_option) return "unknown option '" + first_word(command_tail) + "'";
  return "lower bound " + bound_text(request.range.lower) + " is above upper bound " + bound_text(request.range.upper);
}

}  // namespace teldir::run
