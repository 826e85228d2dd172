/*
 * Pins down, table by table, how the arguments of a command line become a level range or a
 * refusal. command_tail joins them into one text, normalise_argument trims and upper-cases it, and
 * parse_range turns that into two bounds, a printable text and a kind; number_value shows how a
 * single number is read. Help, unknown options and inverted bounds come back as kinds, while
 * numbers that overflow or do not fit their type mark are thrown as base::Failure.
 */
#include "run/level_range.h"

#include <cmath>
#include <utility>

#include <gtest/gtest.h>

#include "base/failure.h"

namespace teldir::run {
namespace {

struct NumberCase {
  const char* text;
  float value;
};

TEST(NumberValue, ReadsTheNumberAtTheStartOfTheText) {
  const NumberCase cases[] = {
      {"", 0},
      {"ABC", 0},
      {"/X", 0},
      {"42", 42},
      {"  \t\n42", 42},  // leading blanks, tabs and line feeds
      {"+7", 7},
      {"-20", -20},
      {"- 5", -5},  // blanks inside a number are passed over
      {"10 20", 1020},
      {"1\t0\r\n5", 105},
      {"10-20", 10},  // a sign after the digits ends the number
      {"2.5", 2.5f},
      {".5", 0.5f},
      {"1.2.3", 1.2f},  // a second point ends it
      {"1E3", 1000},
      {"1e3", 1000},
      {"1D2", 100},
      {"1d-2", 0.01f},
      {"25E+1", 250},
      {"5E", 5},  // no exponent digits: exponent 0
      {"5E-", 5},
      {"0.001", 0.001f},
      {"99999999", 1e8f},
      {"1234567890123456789999",
       static_cast<float>(1234567890123456789000.0L)},              // 19 digits taken, the rest counts for the size
      {"0.00000000000000000000000000000000000000000000000001", 0},  // too small: 0
      {"1E-50", 0},
      {"&H10", 16},
      {"&HFFFF", -1},  // fits 16 bits: signed 16-bit
      {"&H8000", -32768},
      {"&H10000", 65536},  // else signed 32-bit
      {"&HFFFFFFFF", -1},
      {"&HfF", 255},
      {"&O17", 15},
      {"&17", 15},  // '&' and anything else: octal
      {"&18", 1},   // the first digit that does not fit ends it
      {"&", 0},
      {"-&H0", 0},
      {"5!", 5},
      {"5#", 5},
      {"32767%", 32767},
      {"-32768%", -32768},
      {"2147483647&", 2147483647.0f},
      {"1.2345@", 1.2345f},
      {"1.5E1%", 15},  // a whole number in exponent form
      {"&HFFFF%", -1},
      {"3X7", 3},
  };
  // The comparison is exact, so an expected value has to be the very float the text rounds to. It
  // also takes -0 for equal to 0, so the sign of "-0" needs the separate check below.
  for (const NumberCase& c : cases) EXPECT_EQ(number_value(c.text), c.value) << '"' << c.text << '"';
}

TEST(NumberValue, RoundsExtendedPrecisionToSingle) {
  // 16777217 is 2^24 + 1, halfway between two neighbouring floats; the tie goes to the even one,
  // 16777216.
  EXPECT_EQ(number_value("16777217"), 16777216.0f);
  EXPECT_EQ(number_value("0.1"), 0.1f);
  EXPECT_EQ(number_value("3.4028235E38"), 3.4028235e38f);
  EXPECT_TRUE(std::signbit(number_value("-0")));
}

TEST(NumberValue, OverflowAndTypeMismatchAreFailures) {
  // Several limits are met from just outside: -32769% is one below the 16-bit range, 2147483648&
  // one above the 32-bit range, and the hex and octal numbers without a minus need 33 bits. -&H5
  // fails although -&H0 gives 0, and 1.23456@ has one decimal more than the accepted 1.2345@.
  const char* failing[] = {
      "1E39",        "-1E39",         "3.5E38",  "1E99999999999999999999",
      "&H1FFFFFFFF", "&O77777777777", "-&H5",    "-&1",
      "40000%",      "1.5%",          "-32769%", "2147483648&",
      "0.5&",        "1.23456@",
  };
  for (const char* text : failing) EXPECT_THROW(number_value(text), base::Failure) << '"' << text << '"';
}

struct RangeCase {
  const char* argument;
  float lower;
  float upper;
  const char* text;
  RangeRequest::Kind kind = RangeRequest::Kind::list;
};

TEST(ParseRange, GivesTheBoundsAndTheirText) {
  using Kind = RangeRequest::Kind;
  // A bound that is missing or reads as 0 falls back to 1 or 32000, so "0-100" starts at 1 and
  // "50-" ends at 32000. A lower bound may be negative, and "-20" uses its digits twice, as -20
  // and as 20. In the text a positive lower bound has a blank where the minus would stand, and
  // 99999999 prints as 1E+08 because the nearest float is 100000000.
  const RangeCase cases[] = {
      {"", 1, 32000, " 1 - 32000"},
      {"10-20", 10, 20, " 10 - 20"},
      {"50-", 50, 32000, " 50 - 32000"},
      {"50", 50, 50, " 50 - 50"},
      {"-20", -20, 20, "-20 - 20"},
      {"20-10", 20, 10, " 20 - 10", Kind::inverted},
      {"/X", 1, 32000, " 1 - 32000"},
      {"10--5", 10, 32000, " 10 - 32000"},
      {"10 20", 1020, 1020, " 1020 - 1020"},
      {"0", 1, 32000, " 1 - 32000"},
      {"0-100", 1, 100, " 1 - 100"},
      {"5-5", 5, 5, " 5 - 5"},
      {"-5", -5, 5, "-5 - 5"},
      {"/? ", 1, 32000, " 1 - 32000"},
      {"2.5-7.5", 2.5f, 7.5f, " 2.5 - 7.5"},
      {"1E3", 1000, 1000, " 1000 - 1000"},
      {"&H10-&H20", 16, 32, " 16 - 32"},
      {"99999999", 1e8f, 1e8f, " 1E+08 - 1E+08"},
      {"40000", 40000, 40000, " 40000 - 40000"},
      {"-", 1, 32000, " 1 - 32000"},
      {"-- -20", -20, 20, "-20 - 20"},  // "--" ends the options
      {"-- 10-20", 10, 20, " 10 - 20"},
      {"-- 20-10", 20, 10, " 20 - 10", Kind::inverted},
      {"--", 1, 32000, " 1 - 32000"},
      {"-- --HELP", 1, 32000, " 1 - 32000"},
      {"-- -- 5", 1, 32000, " 1 - 32000"},  // only the first "--" ends them
  };
  for (const RangeCase& c : cases) {
    const RangeRequest request = parse_range(c.argument);
    EXPECT_EQ(request.kind, c.kind) << c.argument;
    EXPECT_EQ(request.range.lower, c.lower) << c.argument;
    EXPECT_EQ(request.range.upper, c.upper) << c.argument;
    EXPECT_EQ(request.text, c.text) << c.argument;
  }
}

TEST(ParseRange, HelpRequestsAfterNormalising) {
  for (const char* tail : {"/?", "?", "/H", "H", "/h", "h", "   /h", "--help", "--Help", "-h", "-H", "-?"}) {
    EXPECT_EQ(parse_range(normalise_argument(tail)).kind, RangeRequest::Kind::help) << tail;
  }
  // The whole text has to match: the trailing blank of "/? " and the leading tab of "\t/?" survive
  // normalising.
  for (const char* tail : {"/? ", "/HH", "\t/?", "--help ", "-h5", "--?", "-- /?", "-- --help", "-- -h"}) {
    EXPECT_NE(parse_range(normalise_argument(tail)).kind, RangeRequest::Kind::help) << tail;
  }
}

TEST(ParseRange, DashesAndALetterAreAnUnknownOptionButDashesAndADigitARange) {
  EXPECT_EQ(parse_range("--FROBNICATE").kind, RangeRequest::Kind::unknown_option);
  EXPECT_EQ(parse_range("--V").kind, RangeRequest::Kind::unknown_option);
  for (const char* argument : {"--5", "--", "-5", "-A", "10-20", "-- --FROBNICATE", "-- --VERSION"}) {
    EXPECT_NE(parse_range(argument).kind, RangeRequest::Kind::unknown_option) << argument;
  }
}

TEST(ParseRange, EitherNumberMayFail) {
  EXPECT_THROW(parse_range("1E39"), base::Failure);
  EXPECT_THROW(parse_range("10-1E39"), base::Failure);
  EXPECT_THROW(parse_range("1.5%-20"), base::Failure);
}

TEST(NormaliseArgument, DropsLeadingBlanksAndUpperCasesPlainLetters) {
  EXPECT_EQ(normalise_argument("   10-20  "), "10-20  ");
  EXPECT_EQ(normalise_argument("\t1e3"), "\t1E3");
  EXPECT_EQ(normalise_argument("&h1f \x81\x84z"), "&H1F \x81\x84Z");
  EXPECT_EQ(normalise_argument("10\r-20"), "10");
  // The length is given because a plain literal would be measured only up to the NUL, and the cut
  // there would go untested.
  EXPECT_EQ(normalise_argument(std::string_view("5\0-9", 4)), "5");
}

TEST(AsksForVersion, OnlyTheWholeTailAfterNormalising) {
  const std::pair<const char*, bool> cases[] = {
      {"--version", true},     {"  --Version", true}, {"--version\r5", true}, {"--version 5", false},
      {"-- --version", false}, {"--versions", false}, {"-version", false},    {"", false},
  };
  // The raw tail goes in. "--version\r5" passes because normalising cuts it at the carriage
  // return; "--version 5" keeps its 5 and does not.
  for (const auto& [tail, asks] : cases) EXPECT_EQ(asks_for_version(tail), asks) << tail;
}

TEST(CommandTail, JoinsArgumentsWithSingleBlanksCutAt126) {
  const char* argv[] = {"teldir", "10", "-", "20"};
  EXPECT_EQ(command_tail(4, argv).text(), "10 - 20");
  const char* none[] = {"teldir"};
  EXPECT_EQ(command_tail(1, none).text(), "");
  // 300 nines exceed the limit on their own, so the cut falls inside the first argument and the
  // "5" is lost as well.
  const std::string long_argument(300, '9');
  const char* long_argv[] = {"teldir", long_argument.c_str(), "5"};
  EXPECT_EQ(command_tail(3, long_argv).text(), std::string(126, '9'));
}

}  // namespace
}  // namespace teldir::run
