// The console's lines, and the transcript that output other than a
// terminal gets.

#include "screen/console.h"

#include <cstdio>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "base/failure.h"
#include "screen/console_device.h"
#include "screen/lines.h"

namespace teldir::screen {
namespace {

// A console on a file of the test's own, drawn or a transcript, and what
// reached the file.
struct FiledConsole {
  explicit FiledConsole(bool drawn, bool utf8 = false)
      : glyphs(utf8 ? utf8_glyphs() : ascii_glyphs()),
        name(std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".screen"),
        file(std::fopen(name.c_str(), "w+b")) {
    if (file == nullptr) throw std::runtime_error("cannot make " + name);
    console = drawn ? drawn_console(fileno(file), glyphs) : transcript_console(fileno(file), glyphs);
  }
  ~FiledConsole() {
    std::fclose(file);
    std::remove(name.c_str());
  }
  FiledConsole(const FiledConsole&) = delete;
  FiledConsole& operator=(const FiledConsole&) = delete;

  // What came since the last look.
  std::string sent() {
    std::string bytes;
    std::fseek(file, static_cast<long>(taken), SEEK_SET);
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.append(buffer, got);
    taken += bytes.size();
    std::fseek(file, 0, SEEK_END);
    return bytes;
  }

  GlyphTable glyphs;
  std::string name;
  std::FILE* file;
  std::size_t taken = 0;
  Console console;
};

// `text` with the plain lines' own line ends.
std::string plain_lines(std::string_view text) {
  std::string lines;
  for (const char c : text) {
    if (c == '\n') {
      lines += plain_line_end();
    } else {
      lines += c;
    }
  }
  return lines;
}

TEST(Lines, ProgressAndSummaryLines) {
  struct Case {
    int number;
    std::string_view name;
    std::string_view phone;
    std::string_view line;
  };
  const Case cases[] = {
      {3, "Hans Muster", "06151-12345", "  3 User: Hans Muster   06151-12345"},
      {800, "Bo", "", "  800 User: Bo   "},
      {0, "", "1", "  0 User:    1"},
      {-12, "X", "", " -12 User: X   "},
      {10'000'000, "X", "", "  1E+07 User: X   "},
      {9'999'999, "X", "", "  9999999 User: X   "},
  };
  for (const Case& c : cases) {
    const ScreenLine line = progress_line(c.number, c.name, c.phone);
    EXPECT_EQ(line.text(), c.line) << c.number;
  }
  EXPECT_EQ(summary_line(17, base::LevelRange{2.5f, 7.5f}).text(),
            "  \xC0\xC4\xC4\xC4 17 User mit Userlevel im Bereich von 2.5 bis 7.5 ");
}

// A file or a pipe gets the run's lines at its end: the progress row holds
// the last record's line and nothing of a longer one before it, and the
// summary takes the blanked row below it.
TEST(Transcript, HoldsTheLinesTheLastProgressLineAndTheSummary) {
  FiledConsole filed(false, true);
  Console& console = filed.console;
  write_line(console, "");
  write_line(console, "\xFE Nam\x1b\x07  ");
  write_line(console, "");
  show_progress(console, 799, std::string(35, 'N'), "06172-88888Z");
  show_progress(console, 800, "Bo", "1");
  blank_summary_row(console);
  show_summary(console, 2, base::LevelRange{});
  write_line(console, "done");
  EXPECT_EQ(filed.sent(), "");  // nothing before the end
  close_console(console);
  EXPECT_EQ(filed.sent(), plain_lines("\n■ Nam←•\n  800 User: Bo   1\n  └─── 2 User mit Userlevel im Bereich von 1 bis "
                                      "32000\ndone\n"));
}

// With no progress line there is no row for the summary: the run ends in
// its error path, after the blanked row.
TEST(Console, SummaryWithoutAProgressLineIsRejected) {
  for (const bool drawn : {false, true}) {
    SCOPED_TRACE(drawn);
    FiledConsole filed(drawn);
    write_line(filed.console, "");
    blank_summary_row(filed.console);
    EXPECT_THROW(show_summary(filed.console, 0, base::LevelRange{}), base::Failure);
    close_console(filed.console);
    const std::string sent = filed.sent();
    EXPECT_EQ(sent.find("User mit"), std::string::npos) << sent;
  }
}

}  // namespace
}  // namespace teldir::screen
