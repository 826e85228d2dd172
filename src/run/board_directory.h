#pragma once

#include <string>

#include "base/file_descriptor.h"

namespace teldir::run {

// The current directory, held open with the rights the run takes there,
// and its two files' names, matched without regard to case (the exact
// upper-case name wins; a missing list takes the user file's letter case).
struct BoardDirectory {
  base::FileDescriptor fd;
  std::string users_name = "USERS.BBS";
  std::string list_name = "USERS.TXT";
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
