/*
 * Builds user files in memory as fixed-length binary records. A record starts as all filler, then
 * the texts and the level are written over it at fixed offsets, so the gaps between fields keep
 * the filler. A file is the records joined with no header or separator.
 */
#include "tools/board_writer.h"

#include <algorithm>

namespace teldir::tools {
namespace {

// Written from the record layout on its own, not from the reader's
// constants, so that the tests hold the reader to the layout.
constexpr std::size_t kRecordLength = 158;
constexpr std::size_t kLevelOffset = 132;

// The length byte holds the text's full size up to 255, even when the area cuts the text: 40
// characters in a 35-byte area store length 40 and the first 35 characters.
void put_text(std::string& record, std::size_t offset, std::size_t capacity, const std::string& text, char leftover) {
  record[offset] = static_cast<char>(std::min<std::size_t>(text.size(), 255));
  for (std::size_t i = 0; i < capacity; ++i) record[offset + 1 + i] = i < text.size() ? text[i] : leftover;
}

}  // namespace

std::string user_record(const StoredUser& user, char filler, char leftover) {
  std::string record(kRecordLength, filler);
  put_text(record, 0, 35, user.name, leftover);
  put_text(record, 36, 25, user.city, leftover);
  put_text(record, 91, 12, user.phone, leftover);
  put_text(record, 110, 8, user.last_date, leftover);
  // Masking keeps the low 16 bits, so -1 is stored as FF FF and 300 as 2C 01.
  const auto level = static_cast<unsigned>(user.level) & 0xFFFFu;
  record[kLevelOffset] = static_cast<char>(level & 0xFF);
  record[kLevelOffset + 1] = static_cast<char>(level >> 8);
  return record;
}

std::string user_file(const std::vector<StoredUser>& users, char filler, char leftover) {
  std::string bytes;
  for (const StoredUser& user : users) bytes += user_record(user, filler, leftover);
  return bytes;
}

std::vector<StoredUser> numbered_users(int count) {
  std::vector<StoredUser> users;
  for (int i = 1; i <= count; ++i) {
    const std::string number = std::to_string(i);
    // As 37 and 100 share no factor, 100 users in a row get 100 different levels, starting 38, 75,
    // 12.
    users.push_back({"User " + number, "City " + number, "0" + number, "01-02-93", 1 + (i * 37) % 100});
  }
  return users;
}

}  // namespace teldir::tools
