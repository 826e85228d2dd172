#pragma once

#include <string>

#include <gtest/gtest.h>

#include "screen/cp437.h"

namespace teldir::screen {

inline std::string glyph(const GlyphTable& table, unsigned char byte) {
  std::string out;
  append_glyph(out, table, byte);
  return out;
}

// Every table keeps each character to one column and lets no byte out that
// a terminal of its set takes as a control: C0 and DEL anywhere, C1 as
// 0x80-0x9F in an 8-bit set other than code page 437 and as U+0080-U+009F
// (C2 80 - C2 9F) in UTF-8.
inline void expect_no_controls(const GlyphTable& table, bool cp437, const char* what) {
  for (int byte = 0; byte < 256; ++byte) {
    const std::string text = glyph(table, static_cast<unsigned char>(byte));
    ASSERT_FALSE(text.empty()) << what << " " << byte;
    for (const char c : text) {
      const auto out = static_cast<unsigned char>(c);
      EXPECT_TRUE(out >= 0x20 && out != 0x7F) << what << " " << byte;
    }
    const auto first = static_cast<unsigned char>(text[0]);
    if (text.size() == 1 && !cp437) {
      EXPECT_FALSE(first >= 0x80 && first < 0xA0) << what << " " << byte;
    }
    if (text.size() == 2 && first == 0xC2) {
      EXPECT_GE(static_cast<unsigned char>(text[1]), 0xA0) << what << " " << byte;
    }
  }
}

}  // namespace teldir::screen
