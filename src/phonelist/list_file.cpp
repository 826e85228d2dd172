#include "phonelist/list_file.h"

#include <algorithm>
#include <cstring>

#include "base/failure.h"
#include "base/number_text.h"

namespace teldir::phonelist {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kColumnTitles =
    "Full user name                Citycode/Country            Phonenumber  LastDate";
constexpr std::string_view kRule = "-------------------------------------------------------------------------------";

// The longest user line, with its line end: every text as long as its
// field allows.
constexpr std::size_t kLongestLine = std::max(userfile::kNameCapacity, kNameWidth) +
                                     std::max(userfile::kCityCapacity, kCityWidth) +
                                     std::max(userfile::kPhoneCapacity, kPhoneWidth) +
                                     std::max(userfile::kLastDateCapacity, kLastDateWidth) + kLineEnd.size();
// Room for the footer behind the user lines.
constexpr std::size_t kFooterRoom = 512;

void add_line(PendingBytes& out, std::string_view line) {
  out.add(line);
  out.add(kLineEnd);
}

// Copies `text` over the blanks at `line + at` and returns where the next
// column starts: `width` on, or just past a longer text.
std::size_t put_column(char* line, std::size_t at, std::string_view text, std::size_t width) {
  std::memcpy(line + at, text.data(), text.size());
  return at + std::max(text.size(), width);
}

// Writes the line of `user` at `line`, which has room for kLongestLine
// bytes, and returns its length. Each text is padded with blanks to its
// column's width, and a longer one is kept whole, shifting the columns
// after it: the line starts as blanks and the texts are copied over them.
inline std::size_t write_user_line(char* line, const userfile::UserEntry& user) {
  std::memset(line, ' ', kLongestLine);
  std::size_t at = put_column(line, 0, user.name, kNameWidth);
  at = put_column(line, at, user.city, kCityWidth);
  at = put_column(line, at, user.phone, kPhoneWidth);
  return put_column(line, at, user.last_date, kLastDateWidth);
}

}  // namespace

void create_list(ListFile& list, int directory, const std::string& name) {
  list.file.open(directory, name);
  add_line(list.pending, " ");
  add_line(list.pending, kColumnTitles);
  add_line(list.pending, kRule);
  list.header_pending = list.pending.bytes().size();
  list.header_added = true;
  if (list.file.written_directly()) write_gathered(list);
}

void PendingBytes::add(std::string_view text) {
  if (text.empty()) return;
  reserve(size_ + text.size());
  std::memcpy(storage_.get() + size_, text.data(), text.size());
  size_ += text.size();
}

void PendingBytes::reserve(std::size_t capacity) {
  if (capacity <= capacity_) return;
  capacity = std::max(capacity, 2 * capacity_);
  auto storage = std::make_unique_for_overwrite<char[]>(capacity);
  if (size_ > 0) std::memcpy(storage.get(), storage_.get(), size_);
  storage_ = std::move(storage);
  capacity_ = capacity;
}

std::string user_line(const unsigned char* record) {
  std::string line(kLongestLine, ' ');
  line.resize(write_user_line(line.data(), userfile::parse_record(record)));
  return line;
}

int add_user_lines(ListFile& list, const unsigned char* records, int total, base::LevelRange range) {
  const auto count = static_cast<std::size_t>(total);
  list.pending.reserve(list.pending.bytes().size() + count * kLongestLine + kFooterRoom);
  int listed = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const userfile::UserEntry user = userfile::parse_record(records + i * userfile::kRecordLength);
    const auto level = static_cast<float>(user.level);
    if (range.lower <= level && level <= range.upper) {
      list.pending.add_written(kLongestLine, [&user](char* line) {
        const std::size_t length = write_user_line(line, user);
        std::memcpy(line + length, kLineEnd.data(), kLineEnd.size());
        return length + kLineEnd.size();
      });
      ++listed;
    }
  }
  return listed;
}

void add_footer(ListFile& list, base::LevelRange range, int listed, int total) {
  add_line(list.pending, kRule);
  add_line(list.pending, "TELDIR " TELDIR_VERSION);
  add_line(list.pending,
           "Userlevel zwischen   :" + base::value_text(range.lower) + " und" + base::value_text(range.upper));
  add_line(list.pending, "User in dieser Liste :" + base::value_text(static_cast<float>(listed)));
  add_line(list.pending, "Gesamt Userzahl      :" + base::value_text(static_cast<float>(total)));
  add_line(list.pending, " ");
  list.footer_added = true;
}

void write_gathered(ListFile& list) { list.file.write_ahead(list.pending.bytes()); }

void close_list(ListFile& list) {
  if (!list.file.is_open()) return;
  if (!list.header_added) return list.file.abandon();
  if (!list.footer_added) list.pending.cut_to(list.header_pending);
  list.file.commit(list.pending.bytes(), list.header_pending);
}

}  // namespace teldir::phonelist
