#include "phonelist/list_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "base/failure.h"
#include "base/number_text.h"
#include "base/populate.h"

namespace teldir::phonelist {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kColumnTitles =
    "Full user name                Citycode/Country            Phonenumber  LastDate";
constexpr std::string_view kRule = "-------------------------------------------------------------------------------";

constexpr std::string_view kBlanks = "                                ";

// The longest user line, with its line end: every text as long as its
// field allows.
constexpr std::size_t kLongestLine = std::max(userfile::kNameCapacity, kNameWidth) +
                                     std::max(userfile::kCityCapacity, kCityWidth) +
                                     std::max(userfile::kPhoneCapacity, kPhoneWidth) +
                                     std::max(userfile::kLastDateCapacity, kLastDateWidth) + kLineEnd.size();
// How far past its end placing a line may write: no more than a column's
// blanks.
constexpr std::size_t kPlacedPastLine = kBlanks.size();
// Room the user lines leave behind them, for the footer to follow without
// moving what is gathered.
constexpr std::size_t kFooterRoom = 512;
static_assert(kFooterRoom >= kPlacedPastLine);

void add_line(Gathered& out, std::string_view line) {
  out.add(line);
  out.add(kLineEnd);
}

// Puts the text of `field` at `at`, padded with blanks to `width`, and
// returns where the next column starts. Both copies are of a fixed size,
// a few moves each: the field's whole area (or as many of the record's
// bytes as the column is wide), then the blanks from the text's end. What
// they put past the column is written over by the next column or the line
// end, and past the last line it is not gathered.
template <userfile::TextField field, std::size_t width>
char* place(char* at, const unsigned char* record) {
  constexpr std::size_t area = std::max(field.capacity, width);
  static_assert(field.offset + 1 + area <= userfile::kRecordLength && width <= kPlacedPastLine);
  const std::size_t length = userfile::field_text(record, field).size();
  std::memcpy(at, record + field.offset + 1, area);
  std::memcpy(at + length, kBlanks.data(), width);
  return at + std::max(length, width);
}

// Needs kLongestLine + kPlacedPastLine bytes of room at `at`; returns the
// end of the line, without its line end.
char* place_user_line(char* at, const unsigned char* record) {
  at = place<userfile::kNameField, kNameWidth>(at, record);
  at = place<userfile::kCityField, kCityWidth>(at, record);
  at = place<userfile::kPhoneField, kPhoneWidth>(at, record);
  return place<userfile::kLastDateField, kLastDateWidth>(at, record);
}

}  // namespace

void create_list(ListFile& list, int directory, const std::string& name, const std::vector<std::string>& names_there) {
  list.file.open(directory, name, names_there);
  add_line(list.pending, " ");
  add_line(list.pending, kColumnTitles);
  add_line(list.pending, kRule);
  list.header_pending = list.pending.bytes().size();
  list.file.set_header_length(list.header_pending);
  list.header_added = true;
  if (list.file.written_directly()) write_gathered(list);
}

void Gathered::add(std::string_view text) {
  if (!text.empty()) std::memcpy(room(text.size()), text.data(), text.size());
  size_ += text.size();
}

char* Gathered::room(std::size_t more) {
  if (capacity_ - size_ < more) {
    const std::size_t capacity = std::max(size_ + more, 2 * capacity_);
    auto storage = std::make_unique_for_overwrite<char[]>(capacity);
    base::populate_for_writing(storage.get(), capacity);
    if (size_ > 0) std::memcpy(storage.get(), storage_.get(), size_);
    storage_ = std::move(storage);
    capacity_ = capacity;
  }
  return storage_.get() + size_;
}

std::string user_line(const unsigned char* record) {
  std::array<char, kLongestLine + kPlacedPastLine> line;
  char* end = place_user_line(line.data(), record);
  return std::string(line.data(), end);
}

int add_user_lines(ListFile& list, const unsigned char* records, int total, base::LevelRange range) {
  const auto count = static_cast<std::size_t>(total);
  char* at = list.pending.room(count * kLongestLine + kFooterRoom);
  int listed = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned char* record = records + i * userfile::kRecordLength;
    const auto level = static_cast<float>(userfile::level_of(record));
    if (range.lower <= level && level <= range.upper) {
      at = place_user_line(at, record);
      std::memcpy(at, kLineEnd.data(), kLineEnd.size());
      at += kLineEnd.size();
      ++listed;
    }
  }
  list.pending.gathered_up_to(at);
  return listed;
}

void add_footer(ListFile& list, base::LevelRange range, int listed, int total) {
  add_line(list.pending, kRule);
  add_line(list.pending, "TELDIR 1.01");
  add_line(list.pending,
           "Userlevel zwischen   :" + base::value_text(range.lower) + " und" + base::value_text(range.upper));
  add_line(list.pending, "User in dieser Liste :" + base::value_text(static_cast<float>(listed)));
  add_line(list.pending, "Gesamt Userzahl      :" + base::value_text(static_cast<float>(total)));
  add_line(list.pending, " ");
  list.footer_added = true;
}

namespace {

void write_pending(ListFile& list) {
  const std::string_view bytes = list.pending.bytes();
  list.pending.clear();  // what failed to go out is not tried again
  list.header_pending = 0;
  list.file.write(bytes);
}

}  // namespace

void write_gathered(ListFile& list) {
  // A list written in place is written whole, when it is closed.
  if (list.file.written_in_place()) return list.file.reserve(list.pending.bytes().size());
  write_pending(list);
}

void close_list(ListFile& list) {
  if (!list.file.is_open()) return;
  if (!list.header_added) return list.file.abandon();
  if (!list.footer_added) list.pending.cut_to(list.header_pending);
  if (!list.file.broken()) write_pending(list);
  list.file.commit();
}

}  // namespace teldir::phonelist
