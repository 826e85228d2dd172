// The Windows half of the console under wine, where the tests' standard
// output is a pipe: files and pipes get plain bytes in the OEM code page.

#include "screen/console_device.h"

#include <cstdio>
#include <stdexcept>
#include <string>

#include <io.h>
#include <windows.h>

#include <gtest/gtest.h>

#include "screen/output_charset.h"

namespace teldir::screen {
namespace {

// A file of the test's own, read back whole.
struct OwnFile {
  OwnFile()
      : name(std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".out"),
        file(std::fopen(name.c_str(), "w+b")) {
    if (file == nullptr) throw std::runtime_error("cannot make " + name);
  }
  ~OwnFile() {
    std::fclose(file);
    std::remove(name.c_str());
  }
  OwnFile(const OwnFile&) = delete;
  OwnFile& operator=(const OwnFile&) = delete;

  int fd() const { return ::_fileno(file); }
  std::string bytes() const {
    std::fseek(file, 0, SEEK_SET);
    std::string all;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) all.append(buffer, got);
    return all;
  }

  std::string name;
  std::FILE* file;
};

TEST(ConsoleDevice, AFileIsNoConsoleAndGetsTheBytesAsTheyAre) {
  OwnFile file;
  EXPECT_FALSE(takes_cursor_movement(file.fd()));
  EXPECT_FALSE(take_device(file.fd(), nullptr, nullptr));
  const WindowSize size = window_size(file.fd());
  EXPECT_EQ(size.rows, 0);
  EXPECT_EQ(size.columns, 0);
  EXPECT_EQ(plain_line_end(), "\r\n");
  const std::string text("a\r\n\x1A\x81\xFE\n", 7);
  const volatile std::sig_atomic_t no_stop = 0;
  write_text(file.fd(), text, no_stop);
  write_text(file.fd(), "\x1b[A", no_stop);
  EXPECT_EQ(file.bytes(), text + "\x1b[A");
}

// Standard output redirected: the OEM code page's own bytes, never the
// UTF-8 a console's UTF-16 is made from.
TEST(ConsoleDevice, RedirectedOutputIsInTheOemCodePage) {
  DWORD modes = 0;
  if (::GetConsoleMode(::GetStdHandle(STD_OUTPUT_HANDLE), &modes) != 0) GTEST_SKIP() << "standard output is a console";
  const GlyphTable table = output_glyphs();
  std::string u_umlaut;
  append_glyph(u_umlaut, table, 0x81);
  std::string box;
  append_glyph(box, table, 0xC4);
  switch (::GetOEMCP()) {
    case 437:
      EXPECT_EQ(u_umlaut, "\x81");
      EXPECT_EQ(box, "\xC4");
      break;
    case 850:  // ü where code page 437 has it
      EXPECT_EQ(u_umlaut, "\x81");
      break;
    default:
      EXPECT_EQ(u_umlaut.size(), 1u);
      break;
  }
  std::string escape;
  append_glyph(escape, table, 0x1B);
  EXPECT_EQ(escape, "?");
}

}  // namespace
}  // namespace teldir::screen
