#include "screen/output_charset.h"

#include <cstdlib>

namespace teldir::screen {

std::string_view ctype_locale_name() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return value;
  }
  return "C";
}

bool names_utf8(std::string_view locale) {
  locale = locale.substr(0, locale.find('@'));  // a '.' in the modifier starts no codeset
  const std::size_t dot = locale.find('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view codeset = locale.substr(dot + 1);
  // The C library compares codesets by their letters and digits alone,
  // without regard to case.
  constexpr std::string_view kUtf8 = "utf8";
  std::size_t matched = 0;
  for (const char c : codeset) {
    const bool digit = c >= '0' && c <= '9';
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!digit && !letter) continue;
    const char lower = letter ? static_cast<char>(c | 0x20) : c;
    if (matched == kUtf8.size() || lower != kUtf8[matched]) return false;
    ++matched;
  }
  return matched == kUtf8.size();
}

}  // namespace teldir::screen
