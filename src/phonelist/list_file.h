#pragma once

#include <string>

#include "run/level_range.h"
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
  int fd = -1;
  std::string pending;
};

// Creates (or empties) the list file at `path` into `list` and writes its
// header.
void create_list(ListFile& list, const std::string& path);

// The line of one user, without its line end.
std::string user_line(const userfile::UserEntry& entry);

// Writes the line of every entry whose level lies in `range`, in table
// order, and returns how many were written.
int write_users(ListFile& list, const userfile::UserTable& table, run::LevelRange range);

// Writes the footer and closes the file.
void write_footer(ListFile& list, run::LevelRange range, int listed, int total);

// Writes what is gathered and closes the file, if it is open.
void close_list(ListFile& list);

}  // namespace teldir::phonelist
