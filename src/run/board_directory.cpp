#include "run/board_directory.h"

#include <string>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>

#include "base/directory_names.h"
#include "base/failure.h"
#include "base/trusted_links.h"
#include "run/command_line.h"

namespace teldir::run {
namespace {

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
  }
  return true;
}

// One spelling of a board file's name found in the directory.
struct Spelling {
  std::string name;
  bool trusted = false;  // made by the user running the program or the directory's owner
};

// Of several spellings, one that the user running the program or the
// directory's owner made wins over another user's, who could otherwise
// plant a spelling to take the board's place; then the exact upper-case
// name; then the first in byte order, so that the choice does not depend
// on the order the directory lists them in.
bool better(const Spelling& a, const Spelling& b, std::string_view upper_name) {
  if (a.trusted != b.trusted) return a.trusted;
  if ((a.name == upper_name) != (b.name == upper_name)) return a.name == upper_name;
  return a.name < b.name;
}

void consider(Spelling& found, std::string_view name, std::string_view upper_name, int directory) {
  if (!same_ignoring_case(name, upper_name)) return;
  Spelling spelling{std::string(name), false};
  struct stat status {};
  spelling.trusted = ::fstatat(directory, spelling.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                     base::trusted_owner(status.st_uid, directory);
  if (found.name.empty() || better(spelling, found, upper_name)) found = std::move(spelling);
}

}  // namespace

BoardDirectory open_board_directory() {
  BoardDirectory board;
  board.fd = base::FileDescriptor(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!board.fd.is_open()) base::fail_system(".");
  Spelling users;
  Spelling list;
  // A directory that may be searched but not read has its names as they are.
  base::for_each_name(board.fd.get(), [&](std::string_view name) {
    consider(users, name, board.users_name, board.fd.get());
    consider(list, name, board.list_name, board.fd.get());
  });
  if (!users.name.empty()) board.users_name = users.name;
  if (!list.name.empty()) board.list_name = list.name;
  return board;
}

}  // namespace teldir::run
