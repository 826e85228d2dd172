#include "run/board_directory.h"

#include <string_view>

#include <fcntl.h>

#include "base/ascii.h"
#include "base/directory_names.h"
#include "base/failure.h"

namespace teldir::run {
namespace {

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (base::ascii_upper(a[i]) != base::ascii_upper(b[i])) return false;
  }
  return true;
}

// Of several other spellings the first in byte order is taken, so the
// choice does not depend on the order the directory lists them in.
void consider(std::string& found, std::string_view name, std::string_view upper_name) {
  if (found == upper_name) return;
  if (name == upper_name || (same_ignoring_case(name, upper_name) && (found.empty() || name < found))) found = name;
}

}  // namespace

BoardDirectory open_board_directory() {
  BoardDirectory board;
  board.fd = base::FileDescriptor(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!board.fd.is_open()) base::fail_system(".");
  std::string users;
  std::string list;
  // A directory that may be searched but not read has its names as they are.
  base::for_each_name(board.fd.get(), [&](std::string_view name) {
    consider(users, name, board.users_name);
    consider(list, name, board.list_name);
  });
  if (!users.empty()) board.users_name = users;
  if (!list.empty()) board.list_name = list;
  return board;
}

}  // namespace teldir::run
