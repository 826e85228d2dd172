// The locale's character set, as the POSIX half asks it: real locales,
// made with localedef where the machine has none ready.

#include "screen/output_charset-posix.h"

#include <gtest/gtest.h>

#include "support/glyphs.h"

#include "support/locales.h"

namespace teldir::screen {
namespace {

TEST(LocaleGlyphs, TheCLocaleGetsTheAsciiStandIns) {
  // locale_glyphs() takes no argument, so the locale has to be in use before the call and stay so
  // while the table is built.
  const testing::LocaleInUse locale("C");
  ASSERT_TRUE(locale.taken);
  const GlyphTable table = locale_glyphs();
  const GlyphTable ascii = ascii_glyphs();
  for (int byte = 0; byte < 256; ++byte) {
    const auto b = static_cast<unsigned char>(byte);
    EXPECT_EQ(glyph(table, b), glyph(ascii, b)) << byte;
  }
}

TEST(LocaleGlyphs, ALatinOneLocaleGetsItsOwnLettersAndStandInsForTheRest) {
  const testing::MadeLocale latin1 = testing::latin1_locale();
  // A machine that cannot provide the locale skips the test instead of failing it; the name and
  // path are used only after this check.
  if (!latin1.made) GTEST_SKIP() << latin1.reason;
  const testing::LocaleInUse locale(latin1.name, latin1.locpath);
  ASSERT_TRUE(locale.taken);
  const GlyphTable table = locale_glyphs();
  expect_latin1_glyphs(table);
}

TEST(LocaleGlyphs, ACodePage437LocaleGetsTheBytesAsTheyAre) {
  const testing::MadeLocale cp437 = testing::cp437_locale();
  if (!cp437.made) GTEST_SKIP() << cp437.reason;
  const testing::LocaleInUse locale(cp437.name, cp437.locpath);
  ASSERT_TRUE(locale.taken);
  const GlyphTable table = locale_glyphs();
  for (int byte = 0x20; byte < 0x100; ++byte) {
    // DEL lies inside the loop's range but is a control, so it has no byte of its own here and is
    // checked below with ESC.
    if (byte == 0x7F) continue;
    // Byte 0x81, for example, must come out as the single byte 0x81, not as the two bytes UTF-8
    // has for ü.
    EXPECT_EQ(glyph(table, static_cast<unsigned char>(byte)), std::string(1, static_cast<char>(byte))) << byte;
  }
  EXPECT_EQ(glyph(table, 0x1B), "?");
  EXPECT_EQ(glyph(table, 0x7F), "?");
  expect_no_controls(table, true, "IBM437");
}

}  // namespace
}  // namespace teldir::screen
