#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace teldir::userfile {

// USERS.BBS holds fixed records packed from the start of the file.
inline constexpr std::size_t kRecordLength = 158;
// The user table's fixed capacity; a longer user file is refused whole.
inline constexpr int kMaxUsers = 800;

// Capacities of the four length-prefixed text fields.
inline constexpr std::size_t kNameCapacity = 35;
inline constexpr std::size_t kCityCapacity = 25;
inline constexpr std::size_t kPhoneCapacity = 12;
inline constexpr std::size_t kLastDateCapacity = 8;

// One user as read from a record. Texts are code page 437 bytes exactly as
// stored; nothing is trimmed, converted or checked. They are the record's
// own bytes, so they stay valid as long as the record does.
struct UserEntry {
  std::string_view name;
  std::string_view city;
  std::string_view phone;
  std::string_view last_date;
  // The stored 16-bit level, read as a signed number.
  int level = 0;
};

// Entries in file order; entry i (from 1) holds record i.
using UserTable = std::vector<UserEntry>;

// Takes the five fields of one record of kRecordLength bytes; the texts
// point into `record`.
UserEntry parse_record(const unsigned char* record);

}  // namespace teldir::userfile
