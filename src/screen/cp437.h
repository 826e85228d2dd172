#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace teldir::screen {

// One code page 437 character as the output shows it: one to three bytes
// of the output's character set, always one column wide and never a
// control.
struct Glyph {
  std::array<char, 3> bytes{};
  std::uint8_t size = 0;
};

// How each of the 256 code page 437 bytes is shown, worked out once per run.
using GlyphTable = std::array<Glyph, 256>;

// The character's glyphs in UTF-8, control bytes included (0x07 '•',
// 0x1B '←').
GlyphTable utf8_glyphs();

// One-column ASCII stand-ins: the character itself when it is printable
// ASCII, box lines as '+', '-' and '|', shades and blocks as '#', the square
// as '*', and '?' where nothing fits.
GlyphTable ascii_glyphs();

// What each byte of a character set of one byte per character stands for:
// its Unicode code point, or kNoCharacter.
inline constexpr std::uint32_t kNoCharacter = 0xFFFFFFFF;
using ByteMeanings = std::array<std::uint32_t, 256>;

// Code page 437 as its character set reads: ASCII and its controls below
// 0x80, the glyphs above.
ByteMeanings cp437_meanings();

// The table for the set `meanings` describes: for each character it holds,
// its own byte (ü is 0xFC in Latin-1, 0x81 in code page 437), and the ASCII
// stand-in for the rest. A byte that means a control in the set (C0, DEL,
// or C1, U+0080-U+009F) never comes out: Latin-1's 0x80-0x9F get stand-ins,
// code page 850's letters there are sent.
GlyphTable single_byte_glyphs(const ByteMeanings& meanings);

// Inline, as it is called for every byte of the screen's texts.
inline void append_glyph(std::string& out, const GlyphTable& glyphs, unsigned char byte) {
  const Glyph& glyph = glyphs[byte];
  out.append(glyph.bytes.data(), glyph.size);
}

}  // namespace teldir::screen
