/*
 * Compares value_text with the exact text expected for a table of floats, then repeats two of
 * those values under another locale, where the result must not change.
 */
#include "phonelist/value_text.h"

#include <clocale>

#include <gtest/gtest.h>

namespace teldir::phonelist {
namespace {

struct Case {
  float value;
  const char* text;
};

TEST(ValueText, WritesEachValueAsTheListAndScreenShowIt) {
  // The texts keep at most seven digits: 9999999 stays plain, 10000000 becomes 1E+07, and
  // 0.00001234 goes to an exponent because written out it would need eight decimals.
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
  // The locale belongs to the whole process, so the C locale is put back for the tests that
  // follow.
  std::setlocale(LC_ALL, "C");
}

}  // namespace
}  // namespace teldir::phonelist
