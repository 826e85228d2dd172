#include "phonelist/list_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/failure.h"
#include "base/number_text.h"

namespace teldir::phonelist {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kColumnTitles =
    "Full user name                Citycode/Country            Phonenumber  LastDate";
constexpr std::string_view kRule = "-------------------------------------------------------------------------------";

// A user line whose texts fit their columns, with its line end.
constexpr std::size_t kUsualLineLength = kNameWidth + kCityWidth + kPhoneWidth + kLastDateWidth + kLineEnd.size();

void add_line(std::string& out, std::string_view line) {
  out += line;
  out += kLineEnd;
}

// Puts `text` at `at` and returns where the next column starts: texts
// shorter than the width leave the blanks already there.
char* place(char* at, std::string_view text, std::size_t width) {
  if (!text.empty()) std::memcpy(at, text.data(), text.size());
  return at + std::max(text.size(), width);
}

void append_user_line(std::string& out, const userfile::UserEntry& entry) {
  const std::size_t start = out.size();
  out.resize(start + std::max(entry.name.size(), kNameWidth) + std::max(entry.city.size(), kCityWidth) +
                 std::max(entry.phone.size(), kPhoneWidth) + std::max(entry.last_date.size(), kLastDateWidth),
             ' ');
  char* at = out.data() + start;
  at = place(at, entry.name, kNameWidth);
  at = place(at, entry.city, kCityWidth);
  at = place(at, entry.phone, kPhoneWidth);
  place(at, entry.last_date, kLastDateWidth);
}

void flush(ListFile& list) {
  std::string bytes;
  bytes.swap(list.pending);  // what failed to go out is not tried again
  list.file.write(bytes);
}

}  // namespace

void create_list(ListFile& list, int directory, const std::string& name) {
  list.file.open(directory, name);
  add_line(list.pending, " ");
  add_line(list.pending, kColumnTitles);
  add_line(list.pending, kRule);
  flush(list);
}

std::string user_line(const userfile::UserEntry& entry) {
  std::string line;
  append_user_line(line, entry);
  return line;
}

int add_user_lines(ListFile& list, const userfile::UserTable& table, base::LevelRange range) {
  int listed = 0;
  list.pending.reserve(list.pending.size() + table.size() * kUsualLineLength);
  for (const userfile::UserEntry& entry : table) {
    const auto level = static_cast<float>(entry.level);
    if (range.lower <= level && level <= range.upper) {
      append_user_line(list.pending, entry);
      list.pending += kLineEnd;
      ++listed;
    }
  }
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
}

void close_list(ListFile& list) {
  if (!list.file.is_open()) return;
  if (!list.file.broken()) flush(list);
  list.file.commit();
}

}  // namespace teldir::phonelist
