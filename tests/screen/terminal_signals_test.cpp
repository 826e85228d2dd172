// Every way a run can be left on a terminal gives the terminal back: the
// signals the keyboard and the system send, with the line stopped or not.

#include <algorithm>
#include <csignal>

#include <gtest/gtest.h>

#include "support/expected_texts.h"
#include "support/program.h"
#include "support/pty_screen.h"
#include "support/terminal_board.h"

namespace teldir::testing {
namespace {

const std::string kSummary = "  └─── 3 User mit Userlevel im Bereich von 1 bis 32000";

// A run held in its pause before the closing line, as on a slow line: the
// cursor is hidden, the summary shown and the list in place.
TerminalRun held_in_the_pause() {
  TerminalRun run;
  run.program = short_of_memory_path();  // with no allocation made to fail
  run.environment = {{"TELDIR_PAUSE_HELD_MS", "500"}};
  run.before = "\x1b[10;1H";
  return run;
}

// Every signal that ends the process by default and can be caught, the
// timers', the users' and a real-time one among them, ends the run with
// the cursor shown again; the break key, a broken pipe's signal and one the
// caller ignores do not end it.
TEST(TerminalSignals, EverySignalInTheRunEitherEndsItWithTheTerminalGivenBackOrChangesNothing) {
  struct Case {
    int signal;
    bool ignored_by_the_caller;
    bool ends_the_run;
  };
  const Case cases[] = {
      {SIGTERM, false, true},      {SIGHUP, false, true},  {SIGQUIT, false, true},   {SIGALRM, false, true},
      {SIGUSR1, false, true},      {SIGUSR2, false, true}, {SIGXCPU, false, true},   {SIGVTALRM, false, true},
      {SIGPROF, false, true},      {SIGPWR, false, true},  {SIGSTKFLT, false, true}, {SIGIO, false, true},
      {SIGRTMIN + 3, false, true}, {SIGINT, false, false}, {SIGPIPE, false, false},  {SIGHUP, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.signal);
    const TerminalBoard board(kThreeUsers);
    TerminalRun run = held_in_the_pause();
    if (c.ignored_by_the_caller) run.ignored_signals = {c.signal};
    run.signal = c.signal;
    run.signal_when_shown = "└───";
    const TerminalScreen screen = board.run(run);
    EXPECT_EQ(screen.status, c.ends_the_run ? 128 + c.signal : 0);
    EXPECT_NE(screen.output.find("\x1b[?25l"), std::string::npos);
    EXPECT_TRUE(screen.cursor_visible);
    EXPECT_TRUE(screen.settings_restored);
    EXPECT_EQ(screen.rows[12], kSummary);
    EXPECT_EQ(rows_containing(screen, texts::kDoneUtf8), c.ends_the_run ? 0 : 1);
    EXPECT_NE(read_file(board.dir.file("USERS.TXT")).find("Gesamt Userzahl      : 3\r\n"), std::string::npos);
  }
}

// Output held with Ctrl-S from the start: the run blocks on a frame, and a
// termination must not wait for Ctrl-Q to end it.
TEST(TerminalSignals, TerminationEndsARunWhoseTerminalTakesNoOutput) {
  for (const int signal : {SIGTERM, SIGHUP}) {
    const TerminalBoard board(kThreeUsers);
    TerminalRun run;
    run.keys = {typed_after("\x13", 0)};
    // Started late, so that Ctrl-S is in force before its first write.
    run.wrapper = {"sh", "-c", "sleep 0.2; exec \"$0\" \"$@\""};
    run.signal = signal;
    run.signal_after_ms = 400;
    const TerminalScreen screen = board.run(run);
    EXPECT_EQ(screen.status, 128 + signal);
    EXPECT_TRUE(screen.settings_restored) << signal;
    EXPECT_LT(screen.seconds, 10.0) << signal;
  }
}

// The run reads no key: what was typed before it and during it is left for
// the shell.
TEST(TerminalSignals, KeysTypedAheadAreLeftForTheShell) {
  const TerminalBoard board(kThreeUsers);
  TerminalRun run;
  run.typed_ahead = "ls -l\r";
  const TerminalScreen screen = board.run(run);
  EXPECT_EQ(screen.status, 0);
  EXPECT_EQ(screen.left_input, "ls -l\n");
  EXPECT_EQ(screen.replies, "");
}

// Stopped with Ctrl-Z in the pause before its closing line: the cursor is
// shown while the run is stopped, and hidden again when it goes on; the
// closing line follows where the shell left the cursor, whatever the shell
// did to the screen meanwhile.
TEST(TerminalSignals, CtrlZGivesTheTerminalBackUntilTheRunGoesOn) {
  struct Case {
    const char* name;
    std::string shown_when_stopped;
    std::vector<std::string> rows;  // from `first_row` on
    std::size_t first_row;
  };
  const Case cases[] = {
      {"the shell writes its lines",
       "\r\n[1]+  Stopped  teldir\r\n$ fg\r\nteldir\r\n",
       {texts::kBannerUtf8, texts::kParametersUtf8, kSummary, "^Z", "[1]+  Stopped  teldir", "$ fg", "teldir",
        texts::kDoneUtf8, ""},
       10},
      {"the shell clears the screen",
       "\r\n[1]+  Stopped  teldir\r\n$ clear\r\n\x1b[H\x1b[2J$ fg\r\nteldir\r\n",
       {"$ fg", "teldir", texts::kDoneUtf8, ""},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TerminalBoard board(kThreeUsers);
    TerminalRun run = held_in_the_pause();
    run.keys = {typed_when_shown("\x1a", "└───")};
    run.shown_when_stopped = c.shown_when_stopped;
    const TerminalScreen screen = board.run(run);
    EXPECT_EQ(screen.status, 0);
    ASSERT_EQ(screen.stops.size(), 1u);
    EXPECT_EQ(rows_containing(screen.stops[0].rows, texts::kDoneUtf8), 0);
    EXPECT_TRUE(screen.stops[0].cursor_visible);
    EXPECT_TRUE(screen.stops[0].settings_restored);
    const std::vector<std::string> rows(screen.rows.begin() + static_cast<std::ptrdiff_t>(c.first_row),
                                        screen.rows.begin() + static_cast<std::ptrdiff_t>(c.first_row + c.rows.size()));
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(rows_containing(screen, texts::kDoneUtf8), 1);
    // Hidden again once the run went on, before its closing line.
    const std::size_t closing = screen.output.find("Fertig");
    const std::size_t shown = screen.output.rfind("\x1b[?25h", closing);
    EXPECT_NE(screen.output.find("\x1b[?25l", shown), std::string::npos);
    EXPECT_LT(screen.output.find("\x1b[?25l", shown), closing);
    EXPECT_TRUE(screen.cursor_visible);
    EXPECT_TRUE(screen.settings_restored);
  }
}

// The list's flush to disk slowed from outside, as on an SD card or a
// network disk: the last progress row is on the screen meanwhile. Ctrl-Z
// and fg then, mid-screen: the summary and the closing line follow where
// the shell left the cursor, below its job messages.
TEST(TerminalSignals, ASlowFlushShowsTheLastRowAndAStopThenLeavesTheShellsLines) {
  std::string reason;
  if (!strace_can_inject(reason)) GTEST_SKIP() << reason;
  const TerminalBoard board(kThreeUsers);
  TerminalRun run;
  run.before = "\x1b[10;1H";
  run.wrapper = traced({"-DD", "-f", "-e", "trace=fdatasync", "-e", "inject=fdatasync:delay_exit=1000000"});
  run.keys = {typed_when_shown("\x1a", "  3 User: Bo   1")};
  run.shown_when_stopped = "\r\n[1]+  Stopped  teldir\r\n$ fg\r\nteldir\r\n";
  const TerminalScreen screen = board.run(run);
  EXPECT_EQ(screen.status, 0);
  ASSERT_EQ(screen.stops.size(), 1u);
  const std::vector<std::string> during(screen.stops[0].rows.begin() + 10, screen.stops[0].rows.begin() + 14);
  EXPECT_EQ(during, (std::vector<std::string>{texts::kBannerUtf8, texts::kParametersUtf8, "  3 User: Bo   1", "^Z"}));
  const std::vector<std::string> rows(screen.rows.begin() + 10, screen.rows.begin() + 20);
  EXPECT_EQ(rows,
            (std::vector<std::string>{texts::kBannerUtf8, texts::kParametersUtf8, "  3 User: Bo   1", "^Z",
                                      "[1]+  Stopped  teldir", "$ fg", "teldir", kSummary, texts::kDoneUtf8, ""}));
  EXPECT_TRUE(screen.cursor_visible);
  EXPECT_NE(read_file(board.dir.file("USERS.TXT")).find("Gesamt Userzahl      : 3\r\n"), std::string::npos);
}

// A stop that comes while a frame waits to go out, on a slow line: after
// the frame was made (every write slowed from outside, Ctrl-Z typed as the
// first progress row shows), or inside its write (a stop sent as the write
// begins, which ends it with EINTR). Sent as it was made once the run goes
// on, the frame would go one row up over the shell's job line; it is made
// again for the cursor where the shell left it: below the shell's lines
// after fg, and with no progress row at all after bg.
TEST(TerminalSignals, AFrameAStopCutOffIsSentAgainWhereTheShellLeftTheCursor) {
  std::string reason;
  if (!strace_can_inject(reason)) GTEST_SKIP() << reason;
  const std::string fg = "\r\n[1]+  Stopped  teldir\r\n$ fg\r\nteldir\r\n";
  const std::string bg = "\r\n[1]+  Stopped  teldir\r\n$ bg\r\n[1]+ teldir &\r\n$ ";
  const std::vector<std::string> after_fg = {"[1]+  Stopped  teldir", "$ fg", "teldir", kSummary, texts::kDoneUtf8, ""};
  const std::vector<std::string> after_bg = {"[1]+  Stopped  teldir", "$ bg", "[1]+ teldir &", "$", kSummary,
                                             texts::kDoneUtf8,        ""};
  const std::vector<std::string> slowed = {"-e", "inject=write:delay_enter=300000"};
  const std::vector<std::string> stopped_in_write = {"-e", "inject=write:signal=SIGTSTP:when=2"};
  struct Case {
    const char* name;
    std::vector<std::string> strace;
    bool typed;
    bool background_after_stop;
    std::vector<std::string> rows;  // from the shell's Stopped line on
  };
  const Case cases[] = {
      {"made, then stopped; fg", slowed, true, false, after_fg},
      {"made, then stopped; bg", slowed, true, true, after_bg},
      {"stopped in its write; fg", stopped_in_write, false, false, after_fg},
      {"stopped in its write; bg", stopped_in_write, false, true, after_bg},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TerminalBoard board(kThreeUsers);
    TerminalRun run;
    run.before = "\x1b[5;1H";
    std::vector<std::string> options = {"-DD", "-f", "-e", "trace=write"};
    options.insert(options.end(), c.strace.begin(), c.strace.end());
    run.wrapper = traced(options);
    if (c.typed) run.keys = {typed_when_shown("\x1a", "  1 User: ")};
    run.shown_when_stopped = c.background_after_stop ? bg : fg;
    run.background_after_stop = c.background_after_stop;
    const TerminalScreen screen = board.run(run);
    EXPECT_EQ(screen.status, 0);
    ASSERT_EQ(screen.stops.size(), 1u);
    const auto stop = std::find(screen.rows.begin(), screen.rows.end(), c.rows.front());
    ASSERT_NE(stop, screen.rows.end());
    const auto shown = static_cast<std::size_t>(screen.rows.end() - stop);
    const std::vector<std::string> rows(stop, stop + static_cast<std::ptrdiff_t>(std::min(shown, c.rows.size())));
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(rows_containing(screen, "[1]+"), c.background_after_stop ? 2 : 1);
    EXPECT_TRUE(screen.cursor_visible);
    EXPECT_NE(read_file(board.dir.file("USERS.TXT")).find("Gesamt Userzahl      : 3\r\n"), std::string::npos);
  }
}

}  // namespace
}  // namespace teldir::testing
