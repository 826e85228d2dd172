#pragma once

#include <string>

namespace teldir::screen {

// How one code page 437 byte reaches the terminal. In a UTF-8 locale every
// byte shows as its code page 437 glyph, control bytes included
// (0x07 '•', 0x1B '←'); otherwise the byte goes out as it is, except that
// control bytes (0x00-0x1F, 0x7F) become '?', so data never acts as a
// terminal control.
void append_glyph(std::string& out, unsigned char byte, bool utf8);

}  // namespace teldir::screen
