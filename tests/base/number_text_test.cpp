#include "base/number_text.h"

#include <clocale>
#include <cmath>

#include <gtest/gtest.h>

#include "base/failure.h"

namespace teldir::base {
namespace {

struct Case {
  float value;
  const char* text;
};

TEST(ValueText, WritesEachValueAsTheListAndScreenShowIt) {
  const Case cases[] = {
      {0.0f, " 0"},
      {-0.0f, " 0"},
      {5.0f, " 5"},
      {32000.0f, " 32000"},
      {-3.0f, "-3"},
      {1.5f, " 1.5"},
      {0.5f, " .5"},
      {-0.5f, "-.5"},
      {1234567.0f, " 1234567"},
      {9999999.0f, " 9999999"},
      {10000000.0f, " 1E+07"},
      {12345678.0f, " 1.234568E+07"},
      {0.001f, " .001"},
      {0.0000001f, " .0000001"},
      {0.00000001f, " 1E-08"},
      {0.00001234f, " 1.234E-05"},
      {2.0f / 3.0f, " .6666667"},
      {999999.9f, " 999999.9"},
      {1234567.5f, " 1234568"},
      {1.0000001f, " 1"},
      {99999999.0f, " 1E+08"},
      {-20.0f, "-20"},
      {2.5f, " 2.5"},
      {800.0f, " 800"},
      {9999999.5f, " 1E+07"},  // the carry runs through all the nines
      {3.4028235e38f, " 3.402823E+38"},
      {-1e-30f, "-1E-30"},
  };
  for (const Case& c : cases) EXPECT_EQ(value_text(c.value), c.text) << "value " << c.value;
}

TEST(ValueText, IgnoresTheNumericLocale) {
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr && std::setlocale(LC_ALL, "C.UTF-8") == nullptr) {
    GTEST_SKIP() << "no locale to switch to";
  }
  EXPECT_EQ(value_text(1.5f), " 1.5");
  EXPECT_EQ(value_text(12345678.0f), " 1.234568E+07");
  std::setlocale(LC_ALL, "C");
}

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
  for (const NumberCase& c : cases) EXPECT_EQ(number_value(c.text), c.value) << '"' << c.text << '"';
}

TEST(NumberValue, RoundsExtendedPrecisionToSingle) {
  EXPECT_EQ(number_value("16777217"), 16777216.0f);
  EXPECT_EQ(number_value("0.1"), 0.1f);
  EXPECT_EQ(number_value("3.4028235E38"), 3.4028235e38f);
  EXPECT_TRUE(std::signbit(number_value("-0")));
}

TEST(NumberValue, OverflowAndTypeMismatchAreFailures) {
  const char* failing[] = {
      "1E39",        "-1E39",         "3.5E38",  "1E99999999999999999999",
      "&H1FFFFFFFF", "&O77777777777", "-&H5",    "-&1",
      "40000%",      "1.5%",          "-32769%", "2147483648&",
      "0.5&",        "1.23456@",
  };
  for (const char* text : failing) EXPECT_THROW(number_value(text), Failure) << '"' << text << '"';
}

}  // namespace
}  // namespace teldir::base
