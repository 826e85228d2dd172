#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "base/file_descriptor.h"

namespace teldir::run {

// Of the names a board directory holds that may be left behind by killed
// runs, as many as a run keeps: a directory others fill with names costs
// it no memory without end; the rest wait for a later run.
inline constexpr std::size_t kMostLeftoversKept = 64;

// The current directory, held open with the rights the run takes there,
// and its two files' names, matched without regard to case (the exact
// upper-case name wins; a missing list takes the user file's letter case).
struct BoardDirectory {
  base::FileDescriptor fd;
  std::string users_name = "USERS.BBS";
  std::string list_name = "USERS.TXT";
  // Its names of regular files (or of unknown kind) that may be left behind
  // by killed runs (phonelist::may_be_left_behind): at most
  // kMostLeftoversKept, chosen at random among more.
  std::vector<std::string> leftovers;
  bool users_found = false;  // a spelling of the user file's name stands there
};

// Opens the current directory and finds both names in one reading of it.
BoardDirectory open_board_directory();

// The system's half of open_board_directory (board_directory-posix.cpp,
// board_directory-win32.cpp): the current directory, opened with the
// rights the run takes there. `names_readable` tells whether its names may
// be read, or only looked up.
base::FileDescriptor open_current_directory(bool& names_readable);

}  // namespace teldir::run
