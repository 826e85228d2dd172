#pragma once

#include <string>
#include <string_view>

namespace teldir::run {

// The name under which the board file `upper_name` (USERS.BBS, USERS.TXT)
// stands in the current directory. Names are matched without regard to
// case; the exact upper-case name wins when several match, and is the name
// to create when none does.
std::string board_file_name(std::string_view upper_name);

}  // namespace teldir::run
