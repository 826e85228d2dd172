// Asking the terminal where the cursor is: the answer is read and nothing
// else, whatever the keyboard and the line do meanwhile.

#include "screen/cursor_query.h"

#include <gtest/gtest.h>

#include "support/expected_texts.h"
#include "support/pty_screen.h"
#include "support/terminal_board.h"

namespace teldir::testing {
namespace {

using screen::CursorReport;

struct Reading {
  bool complete = false;
  int row = 0;
  int column = 0;
  std::size_t read = 0;  // bytes taken until the answer was complete
};

Reading read_report(const std::string& bytes) {
  CursorReport report;
  Reading reading;
  while (reading.read < bytes.size() && !screen::report_complete(report)) {
    screen::take_report_byte(report, bytes[reading.read++]);
  }
  reading.complete = screen::report_complete(report);
  reading.row = report.row;
  reading.column = report.column;
  return reading;
}

TEST(CursorReport, ReadsTheAnswerAndNotOneByteAfterIt) {
  struct Case {
    std::string bytes;
    bool complete;
    int row;
    int column;
    std::size_t read;
  };
  const Case cases[] = {
      {"\x1b[12;40R", true, 12, 40, 8},      {"\x1b[5;1Rx", true, 5, 1, 6},  // a key after it stays unread
      {"R\x1b[5;1R", true, 5, 1, 7},                                         // a key before it is passed over
      {"\x1b[A\x1b[5;1R", true, 5, 1, 9},                                    // so is an arrow key
      {"\x1b\x1b[3;4R", true, 3, 4, 7},                                      // an ESC starts the answer afresh
      {"\x1b[5;", false, 5, 0, 4},                                           // begun, not ended
      {"\x1b[;5R", false, 0, 0, 5},                                          // no row
      {"\x1b[0;0R", false, 0, 0, 6},                                         // no such position
      {"\x1b[123456;1R", false, 0, 0, 11},                                   // more digits than any screen
      {"\x1b[7;8R\x1b[9;9R", true, 7, 8, 6},                                 // the first answer is the one
  };
  for (const Case& c : cases) {
    const Reading reading = read_report(c.bytes);
    EXPECT_EQ(reading.complete, c.complete) << c.bytes.substr(1);
    EXPECT_EQ(reading.read, c.read) << c.bytes.substr(1);
    if (c.complete) {
      EXPECT_EQ(reading.row, c.row) << c.bytes.substr(1);
      EXPECT_EQ(reading.column, c.column) << c.bytes.substr(1);
    }
  }
}

TEST(CursorReport, TellsAnAnswerBegunFromNone) {
  CursorReport report;
  EXPECT_FALSE(screen::report_begun(report));
  screen::take_report_byte(report, 'x');
  EXPECT_FALSE(screen::report_begun(report));
  for (const char byte : std::string("\x1b[5;")) screen::take_report_byte(report, byte);
  EXPECT_TRUE(screen::report_begun(report));
  screen::take_report_byte(report, '1');
  screen::take_report_byte(report, 'R');
  EXPECT_FALSE(screen::report_begun(report));
  EXPECT_TRUE(screen::report_complete(report));
}

// The terminal answers only when the test types the answer in its place:
// the cursor is said to stand on row 5, so the banner lands on row 6.
TerminalRun answered_by_hand(std::vector<TypedKeys> keys) {
  TerminalRun run;
  run.answer_cursor_query = false;
  run.keys = std::move(keys);
  return run;
}

void expect_run_on_row_five(const TerminalScreen& screen) {
  EXPECT_EQ(screen.status, 0);
  ASSERT_EQ(screen.rows.size(), 25u);
  EXPECT_EQ(screen.rows[5], texts::kBannerUtf8);
  EXPECT_EQ(screen.rows[7], "  └─── 3 User mit Userlevel im Bereich von 1 bis 32000");
  EXPECT_EQ(rows_containing(screen, ";1R"), 0) << "the answer was echoed";
}

TEST(CursorQuery, KeysTypedAheadReachTheShellAndNoQueryIsSent) {
  const TerminalBoard board(kThreeUsers);
  TerminalRun run;
  run.typed_ahead = "ls -l\r";
  const TerminalScreen screen = board.run(run);
  EXPECT_EQ(screen.status, 0);
  EXPECT_EQ(screen.left_input, "ls -l\n");
  EXPECT_EQ(screen.output.find("\x1b[6n"), std::string::npos);
  EXPECT_EQ(screen.rows[23], texts::kDoneUtf8);  // the bottom row was taken
}

// The answer with keys around it, or in two parts on a slow line.
TEST(CursorQuery, TheAnswerIsReadAndNoKeyAfterIt) {
  struct Case {
    const char* what;
    std::vector<TypedKeys> keys;
    std::string left_input;
  };
  const Case cases[] = {
      {"a key typed with the answer stays for the shell", {typed_after_query("\x1b[5;1Rx", 0)}, "x"},
      {"a key typed before the answer does not let it through",
       {typed_after_query("R", 0), typed_after_query("\x1b[5;1R", 30)},
       ""},
      {"an answer begun when the wait ends is read to its end",
       {typed_after_query("\x1b[5;", 50), typed_after_query("1R", 330)},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TerminalBoard board(kThreeUsers);
    const TerminalScreen screen = board.run(answered_by_hand(c.keys));
    expect_run_on_row_five(screen);
    EXPECT_EQ(screen.left_input, c.left_input);
  }
}

// A slow line: the answer comes after the wait, while the run is held by
// Ctrl-S, and is taken before the shell gets the terminal back.
TEST(CursorQuery, AnAnswerComingAfterTheWaitIsTakenBeforeTheShellReadsIt) {
  const TerminalBoard board(kThreeUsers);
  TerminalRun run = answered_by_hand(
      {typed_after_query("\x13", 100), typed_after_query("\x1b[5;1R", 450), typed_after_query("\x11", 600)});
  run.before = filled_screen(run.rows);
  const TerminalScreen screen = board.run(run);
  EXPECT_EQ(screen.status, 0);
  EXPECT_EQ(screen.left_input, "");
  EXPECT_EQ(rows_containing(screen, ";1R"), 0) << "the answer was echoed";
  EXPECT_EQ(screen.rows[23], texts::kDoneUtf8);
  EXPECT_TRUE(screen.settings_restored);
  EXPECT_TRUE(screen.cursor_visible);
}

}  // namespace
}  // namespace teldir::testing
