#pragma once

#include <string>
#include <vector>

#include "base/file_descriptor.h"

namespace teldir::run {

// The current directory, held open for the run, and the names under which
// its two files stand there. Names are matched without regard to case; of
// several that match, one made by the user running the program or by the
// directory's owner wins, then the exact upper-case name, which is also
// the name to create when none matches.
struct BoardDirectory {
  base::FileDescriptor fd;
  std::string users_name = "USERS.BBS";
  std::string list_name = "USERS.TXT";
  std::vector<std::string> names;  // all it held, "." and ".." too; none when it may not be read
  bool users_listed = false;       // a spelling of the user file's name was among them
};

// Opens the current directory and finds both names in one reading of it.
BoardDirectory open_board_directory();

}  // namespace teldir::run
