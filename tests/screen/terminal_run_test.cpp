// Runs of the built program on a pseudo-terminal, checked on the screen of
// a real terminal emulator.

#include <algorithm>
#include <set>

#include <gtest/gtest.h>

#include "support/expected_texts.h"
#include "support/locales.h"
#include "support/program.h"
#include "support/pty_screen.h"
#include "support/terminal_board.h"
#include "tools/board_writer.h"

namespace teldir::testing {
namespace {

using tools::numbered_users;
using tools::StoredUser;

const std::string& kBanner = texts::kBannerUtf8;
const std::string& kParameters = texts::kParametersUtf8;
const std::string& kDone = texts::kDoneUtf8;
const std::string& kError = texts::kErrorUtf8;

// Users up to `count`, the one before the last with the longest progress
// line there is, 62 characters, and the last one `last`.
std::vector<StoredUser> longest_line_before(int count, const StoredUser& last) {
  std::vector<StoredUser> users = numbered_users(count);
  users[static_cast<std::size_t>(count) - 2] = {std::string(35, 'N'), "", "06172-88888Z", "", 10};
  users.back() = last;
  return users;
}

// A run that starts mid-screen: the summary takes the progress row's place,
// and nothing of a longer progress line stays beside it. The terminal is
// asked nothing, so one that answers nothing gets the same screen.
TEST(Terminal, MidScreenTheProgressRowEndsAsTheSummary) {
  struct Case {
    const char* name;
    std::vector<StoredUser> users;
    std::vector<std::string> arguments;
    std::string summary;
  };
  const Case cases[] = {
      {"three users", kThreeUsers, {}, "  └─── 3 User mit Userlevel im Bereich von 1 bis 32000"},
      {"a longer line before the last",
       {{"Friedrich-Wilhelm von Hohenstein", "", "06172-88888", "", 20}, {"Bo", "", "1", "", 10}},
       {},
       "  └─── 2 User mit Userlevel im Bereich von 1 bis 32000"},
      {"a fractional range", kThreeUsers, {"2.5-7.5"}, "  └─── 0 User mit Userlevel im Bereich von 2.5 bis 7.5"},
      {"a 62-character line before the last",
       longest_line_before(101, {"Bo", "", "1", "", 10}),
       {},
       "  └─── 101 User mit Userlevel im Bereich von 1 bis 32000"},
      {"a last progress line longer than the summary",
       longest_line_before(101, {"Friedrich-Wilhelm von Hohenstein", "", "06172-1-99", "", 15}),
       {"10-20"},
       "  └─── 13 User mit Userlevel im Bereich von 10 bis 20"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TerminalBoard board(c.users);
    TerminalRun run;
    run.arguments = c.arguments;
    run.before = "above\r\n\x1b[10;1H";
    const TerminalScreen screen = board.run(run);
    EXPECT_EQ(screen.status, 0);
    EXPECT_EQ(screen.rows[0], "above");
    EXPECT_EQ(screen.rows[9], "");
    EXPECT_EQ(screen.rows[10], kBanner);
    EXPECT_TRUE(screen.rows[11].starts_with("■ Benutze Parameter: ")) << screen.rows[11];
    EXPECT_EQ(screen.rows[12], c.summary);
    EXPECT_EQ(screen.rows[13], kDone);
    EXPECT_EQ(screen.rows[14], "");
    EXPECT_EQ(screen.cursor_row, 15);
    EXPECT_EQ(screen.cursor_column, 1);
    EXPECT_TRUE(screen.cursor_visible);
    EXPECT_NE(screen.output.find("\x1b[?25l"), std::string::npos);  // hidden during the run
    EXPECT_EQ(screen.replies, "");                                  // nothing was asked
  }
}

TEST(Terminal, OnTheBottomRowTheLastProgressLineStaysAboveTheSummary) {
  struct Case {
    const char* name;
    std::vector<StoredUser> users;
    std::string progress;
    std::string summary;
  };
  const Case cases[] = {
      {"three users", kThreeUsers, "  3 User: Bo   1", "  └─── 3 User mit Userlevel im Bereich von 1 bis 32000"},
      {"a 62-character line before the last", longest_line_before(101, {"Bo", "", "1", "", 10}), "  101 User: Bo   1",
       "  └─── 101 User mit Userlevel im Bereich von 1 bis 32000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TerminalBoard board(c.users);
    TerminalRun run;
    run.before = filled_screen(run.rows);
    const TerminalScreen screen = board.run(run);
    EXPECT_EQ(screen.status, 0);
    const std::vector<std::string> tail(screen.rows.end() - 5, screen.rows.end());
    EXPECT_EQ(tail, (std::vector<std::string>{kParameters, c.progress, c.summary, kDone, ""}));
    EXPECT_EQ(rows_containing(screen, "User: "), 1);
    EXPECT_EQ(rows_containing(screen, kBanner), 1);
    EXPECT_EQ(screen.cursor_row, 25);
  }
}

// A VT100 takes every sequence a run sends (the cursor's hiding it
// ignores): rows are erased to their end, never by a count of cells, which
// TERM=vt100 lacks.
TEST(Terminal, EverySequenceSentIsAVt100s) {
  const std::set<std::string> known = {"\x1b[A",
                                       "\x1b[K",
                                       "\x1b"
                                       "7",
                                       "\x1b"
                                       "8",
                                       "\x1b[0m",
                                       "\x1b[?25l",
                                       "\x1b[?25h"};
  const TerminalBoard board(longest_line_before(101, {"Bo", "", "1", "", 10}));
  for (const bool bottom_row : {false, true}) {
    TerminalRun run;
    run.term = "vt100";
    run.before = bottom_row ? filled_screen(run.rows) : "\x1b[10;1H";
    const TerminalScreen screen = board.run(run);
    EXPECT_EQ(screen.status, 0);
    for (std::size_t at = screen.output.find('\x1b'); at != std::string::npos;
         at = screen.output.find('\x1b', at + 1)) {
      std::size_t end = at + 1;
      if (end < screen.output.size() && screen.output[end] == '[') {
        ++end;
        while (end < screen.output.size() && (screen.output[end] < 0x40 || screen.output[end] > 0x7e)) ++end;
      }
      const std::string sequence = screen.output.substr(at, end + 1 - at);
      EXPECT_TRUE(known.contains(sequence)) << ::testing::PrintToString(sequence);
    }
  }
}

TEST(Terminal, EightHundredRecordsSendFarFewerThanEightHundredRows) {
  const TerminalBoard board(numbered_users(800));
  TerminalRun run;
  run.before = filled_screen(run.rows);
  const TerminalScreen screen = board.run(run);
  EXPECT_EQ(screen.status, 0);
  EXPECT_EQ(screen.rows[21], "  800 User: User 800   0800");
  EXPECT_EQ(rows_containing(screen, "User: "), 1);
  std::size_t progress_rows = 0;
  for (std::size_t at = screen.output.find("User: "); at != std::string::npos;
       at = screen.output.find("User: ", at + 1)) {
    ++progress_rows;
  }
  EXPECT_LT(progress_rows, 100u);
}

TEST(Terminal, EmptyUserFileEndsInTheErrorPathAfterTheBlankSummaryRow) {
  ScratchDir dir;
  TerminalRun run;
  run.directory = dir.path;
  run.before = "\x1b[5;1H";
  const TerminalScreen screen = run_on_terminal(run);
  EXPECT_EQ(screen.status, 1);
  EXPECT_EQ(screen.rows[5], kBanner);
  EXPECT_EQ(screen.rows[6], kParameters);
  EXPECT_EQ(screen.rows[7], "");
  EXPECT_EQ(screen.rows[8], "");  // the summary's blanked row
  EXPECT_EQ(screen.rows[9], "");
  EXPECT_EQ(screen.rows[10], kError);
  EXPECT_EQ(std::count(screen.output.begin(), screen.output.end(), '\a'), 1);
  EXPECT_TRUE(screen.cursor_visible);
  EXPECT_NE(read_file(dir.file("USERS.TXT")).find("Gesamt Userzahl      : 0\r\n \r\n"), std::string::npos);
}

TEST(Terminal, EscapeBytesInANameShowAsGlyphsOnly) {
  const TerminalBoard board({{"\x1b[2J\x1b[H\x1b]2;owned\x07\x1b[?25l!", "", "\x1b[31m", "", 1}});
  TerminalRun run;
  run.before = filled_screen(run.rows);
  const TerminalScreen screen = board.run(run);
  EXPECT_EQ(screen.status, 0);
  EXPECT_EQ(screen.rows[17], "earlier line 29");  // the screen was not cleared
  EXPECT_EQ(screen.rows[21], "  1 User: ←[2J←[H←]2;owned•←[?25l!   ←[31m");
  EXPECT_TRUE(screen.cursor_visible);
}

// An 8-bit terminal takes 0x80-0x9F as C1 controls: CSI, OSC, ST, DCS.
TEST(Terminal, C1BytesInUserDataNeverActOnAnEightBitTerminal) {
  const std::string name =
      "\x9b"
      "2J\x9d"
      "0;PWNED\x9c\x90";
  const std::string phone =
      "\x9b"
      "6n";
  const TerminalBoard board({{"Hans Muster", "", "1", "", 1}, {name, "", phone, "", 1}});
  const MadeLocale latin1 = latin1_locale();
  // The name as sent, and the progress line as libvterm shows it: it decodes the
  // upper half of an 8-bit set through its ASCII G1 set, so 0xA2 shows as '"'.
  struct Case {
    std::string locale;
    std::string locpath;
    std::string sent;
    std::string shown;
  };
  std::vector<Case> cases = {{"C", "", "?2J?0;PWNED??", "  2 User: ?2J?0;PWNED??   ?6n"}};
  if (latin1.made) {
    cases.push_back({latin1.name, latin1.locpath,
                     "\xA2"
                     "2J\xA5"
                     "0;PWNED\xA3\xC9",
                     "  2 User: \"2J%0;PWNED#I   \"6n"});
  }
  for (const Case& c : cases) {
    TerminalRun run;
    run.utf8 = false;
    run.locale = c.locale;
    run.locpath = c.locpath;
    run.before = filled_screen(run.rows);
    const TerminalScreen screen = board.run(run);
    EXPECT_EQ(screen.status, 0) << c.locale;
    EXPECT_NE(screen.output.find(c.sent), std::string::npos) << c.locale;
    const std::vector<std::string> tail(screen.rows.begin() + 16, screen.rows.end());
    EXPECT_EQ(tail, (std::vector<std::string>{
                        "earlier line 28", "earlier line 29", "", texts::kBanner, texts::kParameters, c.shown,
                        "  +--- 2 User mit Userlevel im Bereich von 1 bis 32000", texts::kDone, ""}))
        << c.locale;
    EXPECT_EQ(screen.replies, "") << c.locale << ": the terminal answered something";
    EXPECT_EQ(screen.title, "") << c.locale;
    EXPECT_EQ(screen.left_input, "") << c.locale;
    EXPECT_TRUE(screen.cursor_visible) << c.locale;
  }
  if (!latin1.made) GTEST_SKIP() << "ISO-8859-1 not tried: " << latin1.reason;
}

// On a narrow terminal the progress row is cut to the width, so that it
// never wraps; the summary and the closing line wrap as any text does, and
// lose nothing. Mid-screen the summary takes the last progress line's row
// whole.
TEST(Terminal, ProgressRowIsCutToTheWidthAndTheOtherLinesWrap) {
  struct Case {
    const char* name;
    int columns;
    bool bottom_row;
    std::vector<std::string> rows;  // from the parameter line on
  };
  const Case cases[] = {
      {"40 columns, on the bottom row",
       40,
       true,
       {"■ Benutze Parameter:  1 - 32000", "  3 User: Friedrich-Wilhelm von Hohenste",
        "  └─── 3 User mit Userlevel im Bereich v", "on 1 bis 32000", "■ Fertig! :-) USERS.TXT wurde geschriebe", "n.",
        ""}},
      {"40 columns, mid-screen",
       40,
       false,
       {"■ Benutze Parameter:  1 - 32000", "  └─── 3 User mit Userlevel im Bereich v", "on 1 bis 32000",
        "■ Fertig! :-) USERS.TXT wurde geschriebe", "n.", ""}},
      {"200 columns, on the bottom row",
       200,
       true,
       {"■ Benutze Parameter:  1 - 32000", "  3 User: Friedrich-Wilhelm von Hohenstein   06172-88888",
        "  └─── 3 User mit Userlevel im Bereich von 1 bis 32000", kDone, ""}},
      {"200 columns, mid-screen",
       200,
       false,
       {"■ Benutze Parameter:  1 - 32000", "  └─── 3 User mit Userlevel im Bereich von 1 bis 32000", kDone, ""}},
  };
  const std::vector<StoredUser> users = {{"Bo", "", "1", "", 10},
                                         {"Hans Muster", "", "06151-12345", "", 20},
                                         {"Friedrich-Wilhelm von Hohenstein", "", "06172-88888", "", 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TerminalBoard board(users);
    TerminalRun run;
    run.columns = c.columns;
    run.before = c.bottom_row ? filled_screen(run.rows) : "\x1b[10;1H";
    const TerminalScreen screen = board.run(run);
    EXPECT_EQ(screen.status, 0);
    const std::size_t first = c.bottom_row ? screen.rows.size() - c.rows.size() : 11;
    const std::vector<std::string> rows(screen.rows.begin() + static_cast<std::ptrdiff_t>(first),
                                        screen.rows.begin() + static_cast<std::ptrdiff_t>(first + c.rows.size()));
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(rows_containing(screen, "User: "), c.bottom_row ? 1 : 0);
  }
}

TEST(Terminal, AHugeWindowCostsWhatASmallOneCosts) {
  const TerminalBoard board(numbered_users(800));
  auto run_in_window = [&](int rows, int columns) {
    TerminalRun run;
    run.before = "\x1b[10;1H";
    run.window_rows = rows;
    run.window_columns = columns;
#if !defined(TELDIR_SANITIZED)
    run.address_limit = 1L << 30;  // a run that tries to take more fails rather than burdening the machine
#endif
    return board.run(run);
  };
  const TerminalScreen small = run_in_window(25, 80);
  const TerminalScreen huge = run_in_window(65535, 65535);
  ASSERT_EQ(small.status, 0);
  EXPECT_EQ(huge.status, 0);
  EXPECT_TRUE(huge.cursor_visible);
  EXPECT_LT(huge.max_rss_kb, small.max_rss_kb + 1024) << "small window: " << small.max_rss_kb << " kB";
}

// Each allocation of a run on a terminal in turn is made to fail, one per
// run: the terminal is given back every time.
TEST(Terminal, MemoryRunningOutAnywhereGivesTheTerminalBack) {
  const TerminalBoard board(kThreeUsers);
  constexpr int kMostAllocations = 500;
  int failing = 1;
  for (; failing <= kMostAllocations; ++failing) {
    TerminalRun run;
    run.before = "\x1b[10;1H";
    run.program = short_of_memory_path();
    run.environment = {{"TELDIR_FAILING_ALLOCATION", std::to_string(failing)}};
    const TerminalScreen screen = board.run(run);
    if (screen.status == 0) break;  // the run needed fewer allocations
    ASSERT_TRUE(screen.status == 1 || screen.status == 255) << "allocation " << failing << ": " << screen.status;
    EXPECT_TRUE(screen.cursor_visible) << "allocation " << failing;
    EXPECT_TRUE(screen.settings_restored) << "allocation " << failing;
    EXPECT_EQ(rows_containing(screen, "teldir: "), 1) << "allocation " << failing;
  }
  EXPECT_GT(failing, 1);
  EXPECT_LE(failing, kMostAllocations);
}

// A terminal that says it is dumb, and one of a single row, where the
// progress row has no row above it, get the plain lines a pipe gets: no
// escape sequence, no bell. One that does not say what it is (TERM unset)
// is drawn on like any other.
TEST(Terminal, WhatEachKindOfTerminalGets) {
  struct Case {
    const char* name;
    std::string term;
    int rows;
    bool plain;
  };
  const Case cases[] = {
      {"TERM=dumb", "dumb", 25, true},
      {"one row", "xterm", 1, true},
      {"TERM unset", "", 25, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TerminalBoard board(kThreeUsers);
    TerminalRun run;
    run.term = c.term;
    run.rows = c.rows;
    const TerminalScreen screen = board.run(run);
    EXPECT_EQ(screen.status, 0);
    EXPECT_EQ(screen.output.find('\x1b') == std::string::npos, c.plain);
    if (c.plain) {
      EXPECT_EQ(screen.output.find('\a'), std::string::npos);
      EXPECT_NE(screen.output.find("  └─── 3 User mit Userlevel im Bereich von 1 bis 32000\r\n"), std::string::npos);
    } else {
      EXPECT_EQ(rows_containing(screen, "  └─── 3 User mit Userlevel im Bereich von 1 bis 32000"), 1);
      EXPECT_EQ(rows_containing(screen, kDone), 1);
      EXPECT_TRUE(screen.cursor_visible);
    }
    EXPECT_NE(read_file(board.dir.file("USERS.TXT")).find("Gesamt Userzahl      : 3\r\n"), std::string::npos);
  }
}

TEST(Terminal, HelpScreenLeavesTheCursorVisible) {
  ScratchDir dir;
  TerminalRun run;
  run.arguments = {"/?"};
  run.directory = dir.path;
  const TerminalScreen screen = run_on_terminal(run);
  EXPECT_EQ(screen.status, 0);
  EXPECT_TRUE(screen.cursor_visible);
  EXPECT_EQ(rows_containing(screen, "■ HILFE!"), 1);
  EXPECT_FALSE(file_exists(dir.file("USERS.TXT")));
}

}  // namespace
}  // namespace teldir::testing
