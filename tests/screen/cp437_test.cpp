#include "screen/cp437.h"

#include <gtest/gtest.h>

namespace teldir::screen {
namespace {

std::string glyph(unsigned char byte, bool utf8) {
  std::string out;
  append_glyph(out, byte, utf8);
  return out;
}

TEST(Cp437, ShowsEachByteAsItsGlyphInUtf8) {
  const std::pair<unsigned char, const char*> cases[] = {
      {0xFE, "■"}, {0xC0, "└"}, {0xC4, "─"},      {0x81, "ü"}, {0x84, "ä"}, {0x94, "ö"}, {0xE1, "ß"},
      {0x8E, "Ä"}, {0x99, "Ö"}, {0x9A, "Ü"},      {0x07, "•"}, {0x1B, "←"}, {0x0D, "♪"}, {0x0A, "◙"},
      {0x00, " "}, {0x7F, "⌂"}, {0xFF, "\u00A0"}, {'A', "A"},  {' ', " "},  {0x9B, "¢"},
  };
  for (const auto& [byte, text] : cases) EXPECT_EQ(glyph(byte, true), text) << int{byte};
}

TEST(Cp437, NoByteBecomesAControlCharacterInUtf8) {
  for (int byte = 0; byte < 256; ++byte) {
    const std::string text = glyph(static_cast<unsigned char>(byte), true);
    ASSERT_FALSE(text.empty());
    const auto first = static_cast<unsigned char>(text[0]);
    EXPECT_TRUE(first >= 0x20 && first != 0x7F) << byte;
    // U+0080-U+009F, the C1 controls, are C2 80 - C2 9F in UTF-8.
    if (text.size() == 2 && first == 0xC2) {
      EXPECT_GE(static_cast<unsigned char>(text[1]), 0xA0) << byte;
    }
  }
}

TEST(Cp437, OtherCharacterSetsGetTheBytesWithControlsAsQuestionMarks) {
  EXPECT_EQ(glyph(0xFE, false), "\xFE");
  EXPECT_EQ(glyph(0x81, false), "\x81");
  EXPECT_EQ(glyph('z', false), "z");
  for (int byte = 0; byte < 0x20; ++byte) EXPECT_EQ(glyph(static_cast<unsigned char>(byte), false), "?") << byte;
  EXPECT_EQ(glyph(0x7F, false), "?");
}

}  // namespace
}  // namespace teldir::screen
