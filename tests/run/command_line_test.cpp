/*
 * Checks the way from the program's arguments to a range or another request. command_tail joins
 * the arguments into one text, normalise_argument strips and upper-cases it, and parse_range sorts
 * the result into a range, help, an inverted range or an unknown option. The table of ranges hands
 * parse_range text already in normal form, while asks_for_version takes the raw tail and is
 * checked on its own.
 */
#include "run/command_line.h"

#include <utility>

#include <gtest/gtest.h>

#include "base/failure.h"

namespace teldir::run {
namespace {

struct RangeCase {
  const char* argument;
  float lower;
  float upper;
  const char* text;
  Request::Kind kind = Request::Kind::list;
};

TEST(ParseRange, GivesTheBoundsAndTheirText) {
  using Kind = Request::Kind;
  // One number sets both bounds: 50 gives 50 to 50 and -20 gives -20 to 20. A missing or zero
  // bound takes its default, 1 or 32000, but 40000 is not cut down to 32000.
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
    const Request request = parse_range(c.argument);
    EXPECT_EQ(request.kind, c.kind) << c.argument;
    EXPECT_EQ(request.range.lower, c.lower) << c.argument;
    EXPECT_EQ(request.range.upper, c.upper) << c.argument;
    EXPECT_EQ(request.text, c.text) << c.argument;
  }
}

TEST(ParseRange, HelpRequestsAfterNormalising) {
  for (const char* tail : {"/?", "?", "/H", "H", "/h", "h", "   /h", "--help", "--Help", "-h", "-H", "-?"}) {
    EXPECT_EQ(parse_range(normalise_argument(tail)).kind, Request::Kind::help) << tail;
  }
  // Leading blanks are dropped but nothing else is, so a trailing blank or a leading tab is enough
  // to make it no help request, and after "--" nothing counts as an option.
  for (const char* tail : {"/? ", "/HH", "\t/?", "--help ", "-h5", "--?", "-- /?", "-- --help", "-- -h"}) {
    EXPECT_NE(parse_range(normalise_argument(tail)).kind, Request::Kind::help) << tail;
  }
}

TEST(ParseRange, DashesAndALetterAreAnUnknownOptionButDashesAndADigitARange) {
  EXPECT_EQ(parse_range("--FROBNICATE").kind, Request::Kind::unknown_option);
  EXPECT_EQ(parse_range("--V").kind, Request::Kind::unknown_option);
  for (const char* argument : {"--5", "--", "-5", "-A", "10-20", "-- --FROBNICATE", "-- --VERSION"}) {
    EXPECT_NE(parse_range(argument).kind, Request::Kind::unknown_option) << argument;
  }
}

TEST(ParseRange, EitherNumberMayFail) {
  // The largest float is about 3.4E38, so 1E39 does not fit, as lower or as upper bound.
  EXPECT_THROW(parse_range("1E39"), base::Failure);
  EXPECT_THROW(parse_range("10-1E39"), base::Failure);
  EXPECT_THROW(parse_range("1.5%-20"), base::Failure);
}

TEST(NormaliseArgument, DropsLeadingBlanksAndUpperCasesPlainLetters) {
  EXPECT_EQ(normalise_argument("   10-20  "), "10-20  ");
  EXPECT_EQ(normalise_argument("\t1e3"), "\t1E3");
  EXPECT_EQ(normalise_argument("&h1f \x81\x84z"), "&H1F \x81\x84Z");
  EXPECT_EQ(normalise_argument("10\r-20"), "10");
  // The length is given so that the zero byte is part of the input; the text ends there, as it
  // does at a carriage return.
  EXPECT_EQ(normalise_argument(std::string_view("5\0-9", 4)), "5");
}

TEST(AsksForVersion, OnlyTheWholeTailAfterNormalising) {
  const std::pair<const char*, bool> cases[] = {
      {"--version", true},     {"  --Version", true}, {"--version\r5", true}, {"--version 5", false},
      {"-- --version", false}, {"--versions", false}, {"-version", false},    {"", false},
  };
  for (const auto& [tail, asks] : cases) EXPECT_EQ(asks_for_version(tail), asks) << tail;
}

TEST(CommandTail, JoinsArgumentsWithSingleBlanksCutAt126) {
  const char* argv[] = {"teldir", "10", "-", "20"};
  EXPECT_EQ(command_tail(4, argv).text(), "10 - 20");
  const char* none[] = {"teldir"};
  EXPECT_EQ(command_tail(1, none).text(), "");
  const std::string long_argument(300, '9');
  // The 300 nines alone exceed the limit, so the cut falls inside them and neither the blank nor
  // the 5 remains.
  const char* long_argv[] = {"teldir", long_argument.c_str(), "5"};
  EXPECT_EQ(command_tail(3, long_argv).text(), std::string(126, '9'));
}

}  // namespace
}  // namespace teldir::run
