#include "screen/cp437.h"

#include <array>
#include <cstdint>

namespace teldir::screen {
namespace {

// Unicode code points of the code page 437 glyphs for 0x00-0x1F.
constexpr std::array<std::uint16_t, 32> kLowGlyphs = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00-07
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08-0F
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10-17
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18-1F
};

constexpr std::uint16_t kDeleteGlyph = 0x2302;  // 0x7F '⌂'

// ... and for 0x80-0xFF.
constexpr std::array<std::uint16_t, 128> kHighGlyphs = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80-87
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88-8F
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90-97
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98-9F
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0-A7
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8-AF
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0-B7
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8-BF
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0-C7
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8-CF
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0-D7
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8-DF
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0-E7
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8-EF
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0-F7
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8-FF
};

constexpr std::uint32_t code_point(unsigned char byte) {
  if (byte < 0x20) return kLowGlyphs[byte];
  if (byte == 0x7F) return kDeleteGlyph;
  if (byte >= 0x80) return kHighGlyphs[byte - 0x80];
  return byte;
}

bool is_printable_ascii(std::uint32_t point) { return point >= 0x20 && point < 0x7F; }

Glyph single_byte(char byte) {
  Glyph glyph;
  glyph.bytes[0] = byte;
  glyph.size = 1;
  return glyph;
}

constexpr Glyph utf8_glyph(std::uint32_t point) {
  Glyph glyph;
  auto put = [&glyph](std::uint32_t value) { glyph.bytes[glyph.size++] = static_cast<char>(value); };
  if (point < 0x80) {
    put(point);
  } else if (point < 0x800) {
    put(0xC0 | (point >> 6));
    put(0x80 | (point & 0x3F));
  } else {
    put(0xE0 | (point >> 12));
    put(0x80 | ((point >> 6) & 0x3F));
    put(0x80 | (point & 0x3F));
  }
  return glyph;
}

char stand_in(std::uint32_t point) {
  if (is_printable_ascii(point)) return static_cast<char>(point);
  switch (point) {
    case 0x2500:  // ─
    case 0x2550:  // ═
      return '-';
    case 0x2502:  // │
    case 0x2551:  // ║
      return '|';
    case 0x25A0:  // ■
      return '*';
    case 0x00A0:  // no-break space
      return ' ';
    default:
      break;
  }
  if (point > 0x2500 && point < 0x2580) return '+';   // corners, tees and crossings
  if (point >= 0x2580 && point < 0x25A0) return '#';  // shades and blocks
  return '?';
}

// C0, DEL and C1: a terminal of a set in which a byte means one of these
// obeys it (an 8-bit terminal obeys C1 as Latin-1 reads 0x80-0x9F).
bool is_control(std::uint32_t point) { return point < 0x20 || (point >= 0x7F && point < 0xA0); }

// The set's byte for `point`. A byte that means a control in the set never
// matches, as `point` is none; one that means a letter there does, at
// 0x80-0x9F too (ü is 0x81 in code page 850 as in 437).
bool own_byte(const ByteMeanings& meanings, std::uint32_t point, char& out) {
  if (is_control(point)) return false;
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    if (meanings[static_cast<std::size_t>(byte)] != point) continue;
    out = static_cast<char>(byte);
    return true;
  }
  return false;
}

// Worked out as the program is built: a run in UTF-8 only copies it.
constexpr GlyphTable kUtf8Glyphs = [] {
  GlyphTable table;
  for (int byte = 0; byte < 256; ++byte) {
    table[static_cast<std::size_t>(byte)] = utf8_glyph(code_point(static_cast<unsigned char>(byte)));
  }
  return table;
}();

}  // namespace

GlyphTable utf8_glyphs() { return kUtf8Glyphs; }

GlyphTable ascii_glyphs() {
  GlyphTable table;
  for (int byte = 0; byte < 256; ++byte) {
    table[static_cast<std::size_t>(byte)] = single_byte(stand_in(code_point(static_cast<unsigned char>(byte))));
  }
  return table;
}

ByteMeanings cp437_meanings() {
  ByteMeanings meanings{};
  for (int byte = 0; byte < 256; ++byte) {
    meanings[static_cast<std::size_t>(byte)] =
        byte < 0x80 ? static_cast<std::uint32_t>(byte) : code_point(static_cast<unsigned char>(byte));
  }
  return meanings;
}

GlyphTable single_byte_glyphs(const ByteMeanings& meanings) {
  GlyphTable table = ascii_glyphs();
  for (int byte = 0; byte < 256; ++byte) {
    const std::uint32_t point = code_point(static_cast<unsigned char>(byte));
    char own = 0;
    if (!is_printable_ascii(point) && own_byte(meanings, point, own)) {
      table[static_cast<std::size_t>(byte)] = single_byte(own);
    }
  }
  return table;
}

}  // namespace teldir::screen
