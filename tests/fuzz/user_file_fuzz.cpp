// Any bytes as a user file, through the reader, the list writer and the
// screen: counted, read record by record, listed and shown. An input costs
// no system call: its bytes are taken in memory as the reader loads them
// (the file handling itself is tested in tests/userfile), and, as in a run
// whose output is no terminal, only the last progress line is put together.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "base/failure.h"
#include "phonelist/list_file.h"
#include "screen/console.h"
#include "screen/cp437.h"
#include "support/controls.h"
#include "userfile/user_file.h"

namespace {

using namespace teldir;

// The user file as open_user_file and load_records leave it: whole records
// only, and none at all when there are more than the reader takes.
bool load(userfile::UserFile& users, const std::uint8_t* data, std::size_t size) {
  const std::size_t total = size / userfile::kRecordLength;
  if (total > static_cast<std::size_t>(userfile::kMaxUsers)) return false;
  users.total = static_cast<int>(total);
  users.records = std::make_unique_for_overwrite<unsigned char[]>(total * userfile::kRecordLength);
  if (total > 0) std::memcpy(users.records.get(), data, total * userfile::kRecordLength);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  userfile::UserFile users;
  if (!load(users, data, size)) return 0;
  static const screen::GlyphTable utf8 = screen::utf8_glyphs();
  static const screen::GlyphTable ascii = screen::ascii_glyphs();
  const bool in_utf8 = (size & 1) != 0;
  screen::Console console = screen::transcript_console(-1, in_utf8 ? utf8 : ascii);
  phonelist::ListFile list;  // gathered only: never opened, never written
  try {
    for (int number = 1; number <= users.total; ++number) {
      const userfile::UserEntry entry = userfile::read_entry(users, number);
      if (entry.name.size() > userfile::kNameCapacity || entry.phone.size() > userfile::kPhoneCapacity) std::abort();
      screen::show_progress(console, number, entry.name, entry.phone);
    }
    const int listed = phonelist::add_user_lines(list, users.records.get(), users.total, base::LevelRange{});
    phonelist::add_footer(list, base::LevelRange{}, listed, users.total);
    screen::blank_summary_row(console);
    screen::show_summary(console, listed, base::LevelRange{});
  } catch (const base::Failure&) {
  }
  const std::string shown(screen::transcript_text(console));
  // No control reaches the screen, and the stand-ins are ASCII.
  if (testing::holds_a_control(shown, in_utf8)) std::abort();
  if (!in_utf8 && std::any_of(shown.begin(), shown.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
    std::abort();
  return 0;
}
