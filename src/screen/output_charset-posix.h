#pragma once

#include "screen/cp437.h"

namespace teldir::screen {

// The table for the character set of LC_CTYPE. UTF-8 gets the glyphs; any
// other single-byte set its own bytes and the stand-ins, as
// single_byte_glyphs gives them; sets of several bytes per character other
// than UTF-8 get the stand-ins.
GlyphTable locale_glyphs();

}  // namespace teldir::screen
