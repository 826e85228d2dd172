#include "run/board_files.h"

#include <dirent.h>

#include "base/ascii.h"

namespace teldir::run {
namespace {

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (base::ascii_upper(a[i]) != base::ascii_upper(b[i])) return false;
  }
  return true;
}

}  // namespace

std::string board_file_name(std::string_view upper_name) {
  std::string found;
  DIR* directory = ::opendir(".");
  if (directory == nullptr) return std::string(upper_name);
  while (const dirent* entry = ::readdir(directory)) {
    const std::string_view name = entry->d_name;
    if (name == upper_name) {
      found = name;
      break;
    }
    // Of several other spellings the first in byte order is taken, so the
    // choice does not depend on the order the directory lists them in.
    if (same_ignoring_case(name, upper_name) && (found.empty() || name < found)) found = name;
  }
  ::closedir(directory);
  return found.empty() ? std::string(upper_name) : found;
}

}  // namespace teldir::run
