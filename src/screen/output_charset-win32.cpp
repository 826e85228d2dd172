#include "screen/output_charset.h"

#include <cstddef>

#include <windows.h>

#include "base/file_descriptor.h"
#include "base/windows_files-win32.h"

namespace teldir::screen {
namespace {

// The OEM code page, the one Windows text in files and pipes is in: what
// each of its bytes stands for, where it has one byte per character.
bool oem_meanings(UINT page, ByteMeanings& meanings) {
  CPINFO info{};
  if (::GetCPInfo(page, &info) == 0 || info.MaxCharSize != 1) return false;
  for (int byte = 0; byte < 256; ++byte) {
    const char in = static_cast<char>(byte);
    wchar_t wide = 0;
    const bool one = ::MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, &in, 1, &wide, 1) == 1;
    meanings[static_cast<std::size_t>(byte)] = one ? static_cast<std::uint32_t>(wide) : kNoCharacter;
  }
  return true;
}

}  // namespace

GlyphTable output_glyphs() {
  const HANDLE output = base::handle_of(base::kStandardOutput);
  DWORD modes = 0;
  if (::GetConsoleMode(output, &modes) != 0) return utf8_glyphs();
  const UINT page = ::GetOEMCP();
  if (page == 437) return single_byte_glyphs(cp437_meanings());
  ByteMeanings meanings{};
  return oem_meanings(page, meanings) ? single_byte_glyphs(meanings) : ascii_glyphs();
}

}  // namespace teldir::screen
