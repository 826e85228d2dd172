#include "run/board_directory.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// Of the spellings found of one board file's name, the one the run uses.
// Their owners are looked at only when there is a choice.
std::string chosen(const std::vector<std::string>& spellings, std::string_view upper_name, int directory) {
  if (spellings.empty()) return std::string(upper_name);
  if (spellings.size() == 1) return spellings.front();
  Spelling best;
  for (const std::string& name : spellings) {
    struct stat status {};
    const bool trusted = ::fstatat(directory, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                         base::trusted_owner(status.st_uid, directory);
    Spelling spelling{name, trusted};
    if (best.name.empty() || better(spelling, best, upper_name)) best = std::move(spelling);
  }
  return best.name;
}

// Opened for reading, so that its names come from the descriptor the run
// keeps; a directory that may be searched but not read is opened only to
// reach its files, and has its names as they are.
base::FileDescriptor open_current_directory(std::vector<std::string>& names) {
  base::FileDescriptor readable(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (readable.is_open()) {
    base::read_names(readable.get(), [&](std::string_view name) { names.emplace_back(name); });
    return readable;
  }
  if (errno != EACCES) base::fail_system(".");
  base::FileDescriptor searchable(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!searchable.is_open()) base::fail_system(".");
  return searchable;
}

}  // namespace

BoardDirectory open_board_directory() {
  BoardDirectory board;
  board.fd = open_current_directory(board.names);
  std::vector<std::string> users;
  std::vector<std::string> list;
  for (const std::string& name : board.names) {
    if (same_ignoring_case(name, board.users_name)) users.push_back(name);
    if (same_ignoring_case(name, board.list_name)) list.push_back(name);
  }
  board.users_listed = !users.empty();
  board.users_name = chosen(users, board.users_name, board.fd.get());
  board.list_name = chosen(list, board.list_name, board.fd.get());
  return board;
}

}  // namespace teldir::run
