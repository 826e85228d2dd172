#pragma once

#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "screen/cp437.h"

namespace teldir::screen {

inline std::string glyph(const GlyphTable& table, unsigned char byte) {
  std::string out;
  append_glyph(out, table, byte);
  return out;
}

// Every table keeps each character to one column and lets no byte out that
// a terminal of its set takes as a control: C0 and DEL anywhere, and C1:
// in an 8-bit set (`set`) a byte that means U+0080-U+009F there, elsewhere
// the bytes 0x80-0x9F alone and U+0080-U+009F in UTF-8 (C2 80 - C2 9F).
inline void expect_no_controls(const GlyphTable& table, const char* what, const ByteMeanings* set = nullptr) {
  for (int byte = 0; byte < 256; ++byte) {
    const std::string text = glyph(table, static_cast<unsigned char>(byte));
    ASSERT_FALSE(text.empty()) << what << " " << byte;
    for (const char c : text) {
      const auto out = static_cast<unsigned char>(c);
      EXPECT_TRUE(out >= 0x20 && out != 0x7F) << what << " " << byte;
    }
    const auto first = static_cast<unsigned char>(text[0]);
    if (text.size() == 1 && first >= 0x80) {
      const std::uint32_t meaning = set != nullptr ? (*set)[first] : first;
      EXPECT_FALSE(meaning >= 0x80 && meaning < 0xA0) << what << " " << byte;
    }
    if (text.size() == 2 && first == 0xC2) {
      EXPECT_GE(static_cast<unsigned char>(text[1]), 0xA0) << what << " " << byte;
    }
  }
}

// Code page 437 shown in Latin-1: its own letters, and the stand-ins for
// the rest.
inline void expect_latin1_glyphs(const GlyphTable& table) {
  const std::pair<unsigned char, const char*> cases[] = {
      {0x81, "\xFC"}, {0x94, "\xF6"}, {0x8E, "\xC4"}, {0xE1, "\xDF"}, {0x9B, "\xA2"}, {0x14, "\xB6"},
      {0xFF, "\xA0"}, {0xF8, "\xB0"}, {0xC4, "-"},    {0xC0, "+"},    {0xFE, "*"},    {0x9F, "?"},
      {0x1B, "?"},    {0x9D, "\xA5"}, {0x90, "\xC9"}, {0x7F, "?"},    {'z', "z"},
  };
  for (const auto& [byte, text] : cases) EXPECT_EQ(glyph(table, byte), text) << int{byte};
  expect_no_controls(table, "ISO-8859-1");
}

}  // namespace teldir::screen
