#pragma once

#include <string>

#include "base/level_range.h"
#include "phonelist/new_list.h"
#include "userfile/user_record.h"

namespace teldir::phonelist {

// Column widths of a user line; texts are padded to them, never cut.
inline constexpr std::size_t kNameWidth = 30;
inline constexpr std::size_t kCityWidth = 28;
inline constexpr std::size_t kPhoneWidth = 13;
inline constexpr std::size_t kLastDateWidth = 8;

// The phone list while the run has it open. The header goes to disk at once,
// so that a file that cannot be written is found before the user file is
// touched; the user lines and the footer are gathered and go out together.
struct ListFile {
  NewList file;
  std::string pending;
};

// Begins the list `name` (USERS.TXT as found in the board's `directory`)
// in a new file that replaces the old list when it is closed, and writes
// its header.
void create_list(ListFile& list, int directory, const std::string& name);

// The line of one user, without its line end.
std::string user_line(const userfile::UserEntry& entry);

// Adds the line of every entry whose level lies in `range` to what is
// gathered, in table order, and returns how many were added.
int add_user_lines(ListFile& list, const userfile::UserTable& table, base::LevelRange range);

// Adds the footer to what is gathered.
void add_footer(ListFile& list, base::LevelRange range, int listed, int total);

// Writes what is gathered and puts the list in place of the old one, if it
// is open and every write to it succeeded; a list whose writing failed is
// discarded, and the old one stays.
void close_list(ListFile& list);

}  // namespace teldir::phonelist
