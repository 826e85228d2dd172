// The locale's character set, as the POSIX half asks it: real locales,
// made with localedef where the machine has none ready.

#include "screen/output_charset-posix.h"

#include <cwchar>
#include <string>
#include <utility>
#include <vector>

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

// What each byte means in the locale in use.
ByteMeanings locale_meanings() {
  ByteMeanings meanings{};
  for (int byte = 0; byte < 256; ++byte) {
    const std::wint_t wide = std::btowc(byte);
    meanings[static_cast<std::size_t>(byte)] = wide == WEOF ? kNoCharacter : static_cast<std::uint32_t>(wide);
  }
  return meanings;
}

// A set of one byte per character gets its own letters at its own bytes,
// those at 0x80-0x9F included where it has letters there (code page 850's
// ü is 0x81, as in code page 437), and never a byte that means a control in
// it (Latin-1's 0x80-0x9F are C1 controls, which 8-bit terminals obey).
TEST(LocaleGlyphs, ASingleByteLocaleGetsItsOwnBytesButNeverOneThatIsAControlThere) {
  struct Case {
    testing::MadeLocale locale;
    std::vector<std::pair<unsigned char, std::string>> glyphs;  // code page 437 byte, what goes out
  };
  const Case cases[] = {
      {testing::latin1_locale(), {{0x81, "\xFC"}, {0x9A, "\xDC"}, {0x9F, "?"}, {0xB5, "+"}, {0xE1, "\xDF"}}},
      {testing::ibm850_locale(),
       {{0x81, "\x81"},
        {0x84, "\x84"},
        {0x94, "\x94"},
        {0x82, "\x82"},
        {0x8E, "\x8E"},
        {0x99, "\x99"},
        {0x9A, "\x9A"},
        {0x9F, "\x9F"},
        {0x9B, "\xBD"},
        {0xE1, "\xE1"},
        {0xC4, "\xC4"},
        {0xB5, "+"},
        {0x1B, "?"},
        {0x7F, "?"}}},
  };
  std::string not_made;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale.name);
    if (!c.locale.made) {
      not_made += " " + c.locale.reason;
      continue;
    }
    const testing::LocaleInUse locale(c.locale.name, c.locale.locpath);
    ASSERT_TRUE(locale.taken);
    const GlyphTable table = locale_glyphs();
    for (const auto& [byte, text] : c.glyphs) EXPECT_EQ(glyph(table, byte), text) << int{byte};
    const ByteMeanings meanings = locale_meanings();
    expect_no_controls(table, c.locale.name.c_str(), &meanings);
  }
  if (!not_made.empty()) GTEST_SKIP() << "not every locale could be made:" << not_made;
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
    if (byte == 0x7F) continue;
    EXPECT_EQ(glyph(table, static_cast<unsigned char>(byte)), std::string(1, static_cast<char>(byte))) << byte;
  }
  EXPECT_EQ(glyph(table, 0x1B), "?");
  EXPECT_EQ(glyph(table, 0x7F), "?");
  const ByteMeanings meanings = cp437_meanings();
  expect_no_controls(table, "IBM437", &meanings);
}

}  // namespace
}  // namespace teldir::screen
