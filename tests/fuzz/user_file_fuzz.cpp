// Any bytes as a user file, through the reader, the list writer and the
// screen: counted, read record by record, listed and shown.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "base/failure.h"
#include "phonelist/list_file.h"
#include "screen/console.h"
#include "screen/cp437.h"
#include "screen/progress.h"
#include "screen/transcript.h"
#include "support/controls.h"
#include "userfile/user_file.h"

namespace {

std::string scratch_path() {
  static const std::string path = [] {
    std::string pattern = "/tmp/teldir-fuzz-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern + "/USERS.BBS";
  }();
  return path;
}

void store(const std::string& path, const std::uint8_t* data, std::size_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0 || ::write(fd, data, size) != static_cast<ssize_t>(size) || ::close(fd) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace teldir;
  const std::string path = scratch_path();
  store(path, data, size);
  static const screen::GlyphTable utf8 = screen::utf8_glyphs();
  static const screen::GlyphTable ascii = screen::ascii_glyphs();
  const bool in_utf8 = (size & 1) != 0;
  auto rendering = std::make_unique<screen::TranscriptRendering>(-1, in_utf8 ? utf8 : ascii, false, 25);
  const screen::TranscriptRendering& transcript = *rendering;
  screen::Console console = screen::make_console(25, 80, 25, 1, std::move(rendering));
  userfile::UserFile users;
  phonelist::ListFile list;
  try {
    userfile::open_user_file(users, AT_FDCWD, path);
    if (users.total > userfile::kMaxUsers) std::abort();
    userfile::load_records(users);
    userfile::UserTable table;
    screen::ProgressRow progress;
    for (int number = 1; number <= users.total; ++number) {
      const userfile::UserEntry entry = userfile::read_entry(users, number);
      table.push_back(entry);
      if (entry.name.size() > userfile::kNameCapacity || entry.phone.size() > userfile::kPhoneCapacity) std::abort();
      screen::show_progress(console, progress, number, entry.name, entry.phone);
    }
    phonelist::create_list(list, AT_FDCWD, "/dev/null");
    const int listed = phonelist::add_user_lines(list, table, base::LevelRange{});
    phonelist::add_footer(list, base::LevelRange{}, listed, users.total);
    phonelist::close_list(list);
    screen::blank_summary_row(console);
    screen::show_summary(console, progress, listed, base::LevelRange{});
  } catch (const base::Failure&) {
  }
  userfile::close_user_file(users);
  const std::string shown = transcript.text(console);
  // No control reaches the screen, and the stand-ins are ASCII.
  if (testing::holds_a_control(shown, in_utf8)) std::abort();
  for (const char c : shown) {
    if (!in_utf8 && static_cast<unsigned char>(c) >= 0x80) std::abort();
  }
  return 0;
}
