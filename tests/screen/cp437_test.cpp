#include "screen/cp437.h"

#include <gtest/gtest.h>

#include "support/glyphs.h"

namespace teldir::screen {
namespace {

TEST(Cp437, ShowsEachByteAsItsGlyphInUtf8) {
  const GlyphTable table = utf8_glyphs();
  const std::pair<unsigned char, const char*> cases[] = {
      {0xFE, "■"}, {0xC0, "└"}, {0xC4, "─"},      {0x81, "ü"}, {0x84, "ä"}, {0x94, "ö"}, {0xE1, "ß"},
      {0x8E, "Ä"}, {0x99, "Ö"}, {0x9A, "Ü"},      {0x07, "•"}, {0x1B, "←"}, {0x0D, "♪"}, {0x0A, "◙"},
      {0x00, " "}, {0x7F, "⌂"}, {0xFF, "\u00A0"}, {'A', "A"},  {' ', " "},  {0x9B, "¢"},
  };
  for (const auto& [byte, text] : cases) EXPECT_EQ(glyph(table, byte), text) << int{byte};
  expect_no_controls(table, "UTF-8");
}

TEST(Cp437, AsciiStandInsKeepOneColumnAndTheShapeOfTheBoxes) {
  const GlyphTable table = ascii_glyphs();
  const std::pair<unsigned char, const char*> cases[] = {
      {0xC4, "-"}, {0xCD, "-"}, {0xB3, "|"}, {0xBA, "|"}, {0xC0, "+"}, {0xC5, "+"}, {0xDA, "+"},
      {0xCE, "+"}, {0xB0, "#"}, {0xDB, "#"}, {0xDF, "#"}, {0xFE, "*"}, {0x81, "?"}, {0xE1, "?"},
      {0x9B, "?"}, {0x1B, "?"}, {0x07, "?"}, {0x7F, "?"}, {0x00, " "}, {0xFF, " "}, {'A', "A"},
  };
  for (const auto& [byte, text] : cases) EXPECT_EQ(glyph(table, byte), text) << int{byte};
  for (int byte = 0; byte < 256; ++byte) EXPECT_EQ(glyph(table, static_cast<unsigned char>(byte)).size(), 1u);
  expect_no_controls(table, "ASCII");
}

// A set of one byte per character, described byte by byte: ISO 8859-1,
// whose bytes are their code points, gets its own letters and the stand-ins.
TEST(Cp437, ASingleByteSetGetsItsOwnLettersAndStandInsForTheRest) {
  ByteMeanings latin1{};
  for (std::size_t byte = 0; byte < latin1.size(); ++byte) latin1[byte] = static_cast<std::uint32_t>(byte);
  const GlyphTable table = single_byte_glyphs(latin1);
  expect_latin1_glyphs(table);
}

// Code page 437 output: the bytes as they are but the controls.
TEST(Cp437, CodePage437OutputGetsTheBytesAsTheyAre) {
  const GlyphTable table = single_byte_glyphs(cp437_meanings());
  for (int byte = 0x20; byte < 0x100; ++byte) {
    if (byte == 0x7F) continue;
    EXPECT_EQ(glyph(table, static_cast<unsigned char>(byte)), std::string(1, static_cast<char>(byte))) << byte;
  }
  EXPECT_EQ(glyph(table, 0x1B), "?");
  EXPECT_EQ(glyph(table, 0x7F), "?");
  const ByteMeanings cp437 = cp437_meanings();
  expect_no_controls(table, "IBM437", &cp437);
}

// A set that holds none of the letters, such as one that reads every byte
// above 0x7F as a C1 control, gets the stand-ins: no control goes out.
TEST(Cp437, ASetOfControlsAboveAsciiGetsTheStandIns) {
  ByteMeanings controls{};
  for (std::size_t byte = 0; byte < controls.size(); ++byte) {
    controls[byte] = byte < 0x80 ? static_cast<std::uint32_t>(byte) : static_cast<std::uint32_t>(0x80 + byte % 32);
  }
  const GlyphTable table = single_byte_glyphs(controls);
  const GlyphTable ascii = ascii_glyphs();
  for (int byte = 0; byte < 256; ++byte) {
    EXPECT_EQ(glyph(table, static_cast<unsigned char>(byte)), glyph(ascii, static_cast<unsigned char>(byte))) << byte;
  }
}

}  // namespace
}  // namespace teldir::screen
