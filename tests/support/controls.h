#pragma once

#include <cstddef>
#include <string_view>

namespace teldir::testing {

// Whether screen text holds a byte that a terminal of its character set
// takes as a control: C0 but the line end, DEL, and C1 (0x80-0x9F in an
// 8-bit set, U+0080-U+009F, C2 80 - C2 9F, in UTF-8).
inline bool holds_a_control(std::string_view text, bool utf8) {
  for (std::size_t at = 0; at < text.size(); ++at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if ((byte < 0x20 && byte != '\n') || byte == 0x7F) return true;
    if (!utf8 && byte >= 0x80 && byte < 0xA0) return true;
    if (utf8 && byte == 0xC2 && at + 1 < text.size() && static_cast<unsigned char>(text[at + 1]) < 0xA0) return true;
  }
  return false;
}

}  // namespace teldir::testing
