// The console's lines, and the transcript that output other than a
// terminal gets.

#include "screen/console.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/failure.h"
#include "screen/lines.h"
#include "support/program.h"

namespace teldir::screen {
namespace {

// A console on a pipe, drawn or a transcript, and what reached the pipe.
struct PipedConsole {
  explicit PipedConsole(bool drawn, bool utf8 = false) : glyphs(utf8 ? utf8_glyphs() : ascii_glyphs()) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) throw testing::FixtureFailure("pipe2 failed");
    read_fd = ends[0];
    write_fd = ends[1];
    console = drawn ? drawn_console(write_fd, glyphs) : transcript_console(write_fd, glyphs);
  }
  ~PipedConsole() {
    ::close(read_fd);
    ::close(write_fd);
  }
  PipedConsole(const PipedConsole&) = delete;
  PipedConsole& operator=(const PipedConsole&) = delete;

  std::string sent() {
    std::string bytes;
    char buffer[4096];
    for (ssize_t got; (got = ::read(read_fd, buffer, sizeof buffer)) > 0;) {
      bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return bytes;
  }

  GlyphTable glyphs;
  int read_fd = -1;
  int write_fd = -1;
  Console console;
};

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
  PipedConsole piped(false, true);
  Console& console = piped.console;
  write_line(console, "");
  write_line(console, "\xFE Nam\x1b\x07  ");
  write_line(console, "");
  show_progress(console, 799, std::string(35, 'N'), "06172-88888Z");
  show_progress(console, 800, "Bo", "1");
  blank_summary_row(console);
  show_summary(console, 2, base::LevelRange{});
  write_line(console, "done");
  EXPECT_EQ(piped.sent(), "");  // nothing before the end
  close_console(console);
  EXPECT_EQ(piped.sent(),
            "\n■ Nam←•\n  800 User: Bo   1\n  └─── 2 User mit Userlevel im Bereich von 1 bis 32000\ndone\n");
}

// With no progress line there is no row for the summary: the run ends in
// its error path, after the blanked row.
TEST(Console, SummaryWithoutAProgressLineIsRejected) {
  for (const bool drawn : {false, true}) {
    SCOPED_TRACE(drawn);
    PipedConsole piped(drawn);
    write_line(piped.console, "");
    blank_summary_row(piped.console);
    EXPECT_THROW(show_summary(piped.console, 0, base::LevelRange{}), base::Failure);
    close_console(piped.console);
    const std::string sent = piped.sent();
    EXPECT_EQ(sent.find("User mit"), std::string::npos) << sent;
  }
}

}  // namespace
}  // namespace teldir::screen
