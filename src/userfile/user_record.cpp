#include "userfile/user_record.h"

#include <algorithm>
#include <cstdint>

namespace teldir::userfile {
namespace {

struct TextField {
  std::size_t offset;  // of the length byte; the characters follow it
  std::size_t capacity;
};

constexpr TextField kName{0, kNameCapacity};
constexpr TextField kCity{36, kCityCapacity};
constexpr TextField kPhone{91, kPhoneCapacity};
constexpr TextField kLastDate{110, kLastDateCapacity};
constexpr std::size_t kLevelOffset = 132;

// A length byte above the capacity gives the whole area; bytes behind the
// length are left-overs of an earlier, longer value and are not part of it.
std::string_view field_text(const unsigned char* record, TextField field) {
  const std::size_t length = std::min<std::size_t>(record[field.offset], field.capacity);
  const auto* characters = reinterpret_cast<const char*>(record + field.offset + 1);
  return {characters, length};
}

int level_of(const unsigned char* record) {
  const auto stored = static_cast<std::uint16_t>(record[kLevelOffset] | (record[kLevelOffset + 1] << 8));
  return static_cast<std::int16_t>(stored);
}

}  // namespace

UserEntry parse_record(const unsigned char* record) {
  return UserEntry{field_text(record, kName), field_text(record, kCity), field_text(record, kPhone),
                   field_text(record, kLastDate), level_of(record)};
}

}  // namespace teldir::userfile
