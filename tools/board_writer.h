#pragma once

// Writes user files in the board's record format, for the tests, the
// benchmark and the sample board.

#include <string>
#include <vector>

namespace teldir::tools {

// The stored fields of one user record, for building user files.
struct StoredUser {
  std::string name;
  std::string city;
  std::string phone;
  std::string last_date;
  int level = 10;
};

// One 158-byte record. Bytes outside the fields are filled with `filler`,
// and each text area behind its text with `leftover`, so that a reader that
// looks where it should not is caught.
std::string user_record(const StoredUser& user, char filler = '\0', char leftover = ' ');

// A whole user file of these records.
std::string user_file(const std::vector<StoredUser>& users, char filler = '\0', char leftover = ' ');

// `count` users of levels spread over 1 .. 100, named after their number.
std::vector<StoredUser> numbered_users(int count);

}  // namespace teldir::tools
