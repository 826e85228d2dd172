/*
 * Picks the glyph table for standard output from the locale. output_glyphs tries the locale's name
 * first and otherwise sets LC_CTYPE before calling locale_glyphs, whose nl_langinfo, MB_CUR_MAX
 * and btowc all answer for the current locale.
 */
#include "screen/output_charset.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include <langinfo.h>

#include "screen/output_charset-posix.h"

namespace teldir::screen {
namespace {

bool locale_is_utf8() { return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0; }

// The C locale's set, which has nothing beyond ASCII to look up.
bool locale_is_ascii() { return std::strcmp(nl_langinfo(CODESET), "ANSI_X3.4-1968") == 0; }

}  // namespace

GlyphTable locale_glyphs() {
  if (locale_is_utf8()) return utf8_glyphs();
#if defined(__STDC_ISO_10646__)  // wchar_t holds Unicode code points
  if (MB_CUR_MAX != 1 || locale_is_ascii()) return ascii_glyphs();
  ByteMeanings meanings{};
  for (int byte = 0; byte < 256; ++byte) {
    const std::wint_t wide = std::btowc(byte);
    // WEOF marks a byte that is no character by itself.
    meanings[static_cast<std::size_t>(byte)] = wide == WEOF ? kNoCharacter : static_cast<std::uint32_t>(wide);
  }
  return single_byte_glyphs(meanings);
#else
  return ascii_glyphs();
#endif
}

GlyphTable output_glyphs() {
  if (names_utf8(ctype_locale_name())) return utf8_glyphs();
  // When this fails, LC_CTYPE is unchanged and locale_glyphs judges the locale still in force.
  std::setlocale(LC_CTYPE, "");
  return locale_glyphs();
}

}  // namespace teldir::screen
