#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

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

// Where a text field lies in a record: its length byte, then the area its
// characters take.
struct TextField {
  std::size_t offset;  // of the length byte
  std::size_t capacity;
};

inline constexpr TextField kNameField{0, kNameCapacity};
inline constexpr TextField kCityField{36, kCityCapacity};
inline constexpr TextField kPhoneField{91, kPhoneCapacity};
inline constexpr TextField kLastDateField{110, kLastDateCapacity};
inline constexpr std::size_t kLevelOffset = 132;

// The text of `field` in `record`. A length byte above the capacity gives
// the whole area; bytes behind the length are left-overs of an earlier,
// longer value and are not part of it. Texts are code page 437 bytes
// exactly as stored; nothing is trimmed, converted or checked.
inline std::string_view field_text(const unsigned char* record, TextField field) {
  const std::size_t length = std::min<std::size_t>(record[field.offset], field.capacity);
  return {reinterpret_cast<const char*>(record + field.offset + 1), length};
}

// The stored 16-bit level, read as a signed number.
inline int level_of(const unsigned char* record) {
  const auto stored = static_cast<std::uint16_t>(record[kLevelOffset] | (record[kLevelOffset + 1] << 8));
  return static_cast<std::int16_t>(stored);
}

// One user as read from a record. The texts are the record's own bytes,
// so they stay valid as long as the record does.
struct UserEntry {
  std::string_view name;
  std::string_view city;
  std::string_view phone;
  std::string_view last_date;
  int level = 0;
};

// Takes the five fields of one record of kRecordLength bytes.
inline UserEntry parse_record(const unsigned char* record) {
  return UserEntry{field_text(record, kNameField), field_text(record, kCityField), field_text(record, kPhoneField),
                   field_text(record, kLastDateField), level_of(record)};
}

}  // namespace teldir::userfile
