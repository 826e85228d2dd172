// Runs in the background of a job-control shell, started there (teldir &)
// or sent there after Ctrl-Z (bg): nothing they write may stop them, and
// the shell's cursor stays as the shell has it.

#include <gtest/gtest.h>

#include "support/expected_texts.h"
#include "support/program.h"
#include "support/pty_screen.h"
#include "support/terminal_board.h"

namespace teldir::testing {
namespace {

const std::string kFooter = "Gesamt Userzahl      : 3\r\n";

// Under stty tostop a background job that writes to the terminal is
// stopped: the run drops what it may not write instead, on every path,
// drawn rows, plain lines and the error line, and ends as it would have.
TEST(TerminalBackground, UnderTostopNoWriteStopsTheRun) {
  struct Case {
    const char* name;
    std::string term;
    int window_rows;
    bool users;
    bool output_to_null;  // standard output elsewhere: only the error line reaches the terminal
    int status;
  };
  const Case cases[] = {
      {"drawn", "xterm", 0, true, false, 0},
      {"plain lines, a dumb terminal", "dumb", 0, true, false, 0},
      {"plain lines, a window of one row", "xterm", 1, true, false, 0},
      {"drawn, then the error line", "xterm", 0, false, false, 1},
      {"plain lines, then the error line", "dumb", 0, false, false, 1},
      {"the error line alone", "xterm", 0, false, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TerminalBoard board(c.users ? kThreeUsers : std::vector<tools::StoredUser>{});
    TerminalRun run;
    run.background = true;
    run.tostop = true;
    run.term = c.term;
    run.window_rows = c.window_rows;
    if (c.output_to_null) run.wrapper = {"sh", "-c", "exec \"$0\" \"$@\" >/dev/null"};
    const TerminalScreen screen = board.run(run);
    EXPECT_EQ(screen.stops.size(), 0u);
    EXPECT_EQ(screen.status, c.status);
    EXPECT_EQ(screen.output, "");
    EXPECT_TRUE(screen.settings_restored);
    if (c.users) {
      EXPECT_NE(read_file(board.dir.file("USERS.TXT")).find(kFooter), std::string::npos);
    }
  }
}

// Without tostop a background run writes its lines, but never hides the
// cursor: the user types at the shell's prompt meanwhile. Sent to the
// background after Ctrl-Z (bg), it does not hide it again when it goes on.
TEST(TerminalBackground, TheCursorIsNeverHiddenInTheBackground) {
  struct Case {
    const char* name;
    bool background;
    bool background_after_stop;
  };
  const Case cases[] = {
      {"started in the background", true, false},
      {"sent to the background after Ctrl-Z", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TerminalBoard board(kThreeUsers);
    TerminalRun run;
    run.program = short_of_memory_path();  // with no allocation made to fail
    run.environment = {{"TELDIR_PAUSE_HELD_MS", "300"}};
    run.before = "\x1b[10;1H";
    run.background = c.background;
    run.background_after_stop = c.background_after_stop;
    if (c.background_after_stop) {
      run.keys = {typed_when_shown("\x1a", "└───")};
      run.shown_when_stopped = "\r\n[1]+  Stopped  teldir\r\n$ bg\r\n[1]+ teldir &\r\n$ ";
    }
    const TerminalScreen screen = board.run(run);
    EXPECT_EQ(screen.status, 0);
    const std::size_t since = c.background ? 0 : (screen.stops.empty() ? std::string::npos : screen.stops[0].output_at);
    ASSERT_NE(since, std::string::npos) << "the run never stopped";
    if (c.background_after_stop) {
      EXPECT_TRUE(screen.stops[0].cursor_visible);
    }
    EXPECT_EQ(screen.output.find("\x1b[?25l", since), std::string::npos);
    EXPECT_EQ(rows_containing(screen, texts::kDoneUtf8), 1);
    EXPECT_TRUE(screen.cursor_visible);
    EXPECT_NE(read_file(board.dir.file("USERS.TXT")).find(kFooter), std::string::npos);
  }
}

}  // namespace
}  // namespace teldir::testing
