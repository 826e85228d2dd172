#include "run/board_directory.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/directory_names.h"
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

// Of the spellings found of one board file's name, the one the run uses:
// the exact upper-case name, else the first in byte order, so that the
// choice does not depend on the order the directory lists them in.
std::string chosen(const std::vector<std::string>& spellings, std::string_view upper_name) {
  if (spellings.empty()) return std::string(upper_name);
  std::string best = spellings.front();
  for (const std::string& name : spellings) {
    if (name == upper_name) return name;
    if (name < best) best = name;
  }
  return best;
}

// `name` with the letter case of `model` (of the same length), letter for
// letter: a board whose user file is users.bbs gets a new list users.txt.
std::string spelled_like(std::string name, std::string_view model) {
  for (std::size_t i = 0; i < name.size() && i < model.size(); ++i) {
    if (model[i] >= 'a' && model[i] <= 'z') name[i] = ascii_lower(name[i]);
  }
  return name;
}

// The spellings that stand in a directory whose names cannot be read.
void look_for_spellings(std::vector<std::string>& found, const std::string& upper_name, int directory) {
  std::string lower_name = upper_name;
  for (char& c : lower_name) c = ascii_lower(c);
  for (const std::string& name : {upper_name, lower_name}) {
    if (base::name_stands(directory, name)) found.push_back(name);
  }
}

}  // namespace

BoardDirectory open_board_directory() {
  BoardDirectory board;
  bool readable = false;
  board.fd = open_current_directory(readable);
  std::vector<std::string> users;
  std::vector<std::string> list;
  if (readable) {
    // Names not read may be the board's own: nothing is made in their stead.
    base::read_names(board.fd.get(), ".", [&](const base::DirectoryName& entry) {
      if (same_ignoring_case(entry.name, board.users_name)) users.emplace_back(entry.name);
      if (same_ignoring_case(entry.name, board.list_name)) list.emplace_back(entry.name);
    });
  } else {
    look_for_spellings(users, board.users_name, board.fd.get());
    look_for_spellings(list, board.list_name, board.fd.get());
  }
  board.users_found = !users.empty();
  board.users_name = chosen(users, board.users_name);
  board.list_name = list.empty() ? spelled_like(board.list_name, board.users_name) : chosen(list, board.list_name);
  return board;
}

}  // namespace teldir::run
