#pragma once

#include <string_view>

#include "screen/cp437.h"

namespace teldir::screen {

// The name of the locale whose LC_CTYPE the process takes from its
// environment: LC_ALL, else LC_CTYPE, else LANG, the first that is set and
// not empty; "C" when none is.
std::string_view ctype_locale_name();

// The locale's name states the UTF-8 character set: its codeset part (after
// the first '.', up to a '@modifier') is "UTF-8" in any of the spellings the
// C library takes for it ("utf8", "UTF8", "utf-8").
bool names_utf8(std::string_view locale);

// The glyph table for the character set standard output is in. On POSIX
// the locale's: a locale whose name states UTF-8 is taken at its word:
// nothing is loaded for it, and a terminal set up for it gets the glyphs
// even when the locale itself is not installed. Any other locale is set as
// the process's LC_CTYPE (only that category: numbers and messages stay
// those of "C") and asked for its set (output_charset-posix.h). On
// Windows a console gets the glyphs, written to it as UTF-16
// (console_device.h), and a file or a pipe the OEM code page's bytes.
GlyphTable output_glyphs();

}  // namespace teldir::screen
