// Every way a run can be left on a terminal gives the terminal back: the
// signals the keyboard and the system send, with the line stopped or not.

#include <csignal>

#include <gtest/gtest.h>

#include "support/expected_texts.h"
#include "support/program.h"
#include "support/pty_screen.h"
#include "support/terminal_board.h"

namespace teldir::testing {
namespace {

const std::string kSummary = "  └─── 3 User mit Userlevel im Bereich von 1 bis 32000";

// The run, under strace, gets `signal` in its pause before the closing
// line: the cursor is hidden, the summary shown and the list in place.
TerminalRun signalled_in_the_pause(int signal) {
  TerminalRun run;
#ifdef TELDIR_SANITIZED
  run.wrapper = {"env", "ASAN_OPTIONS=detect_leaks=0"};  // the leak check cannot run traced
#endif
  run.wrapper.insert(run.wrapper.end(), {"strace", "-qq", "-o", "/dev/null", "-e", "trace=clock_nanosleep", "-e",
                                         "inject=clock_nanosleep:signal=" + std::to_string(signal) + ":when=1"});
  run.before = "\x1b[10;1H";
  return run;
}

// Every signal that ends the process by default and can be caught, the
// timers', the users' and a real-time one among them, ends the run with
// the cursor shown again; the break key, a broken pipe's signal and one the
// caller ignores do not end it.
TEST(TerminalSignals, EverySignalInTheRunEitherEndsItWithTheTerminalGivenBackOrChangesNothing) {
  std::string reason;
  if (!strace_can_inject(reason)) GTEST_SKIP() << reason;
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
    TerminalRun run = signalled_in_the_pause(c.signal);
    if (c.ignored_by_the_caller) run.ignored_signals = {c.signal};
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
    run.signal = signal;
    run.signal_after_ms = 300;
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

// Stopped with Ctrl-Z during the pause before its closing line: the cursor
// is shown while the run is stopped, and hidden again when it goes on; the
// closing line follows where the shell left the cursor, whatever the shell
// did to the screen meanwhile. The pause is short, so a try whose stop came
// too late is made again.
TEST(TerminalSignals, CtrlZGivesTheTerminalBackUntilTheRunGoesOn) {
  struct Case {
    const char* name;
    std::string shown_when_stopped;
    std::vector<std::string> rows;  // from the top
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
    bool stopped_in_the_pause = false;
    for (int attempt = 1; attempt <= 5 && !stopped_in_the_pause; ++attempt) {
      TerminalRun run;
      run.before = "\x1b[10;1H";
      run.keys = {typed_when_shown("\x1a", "└───")};
      run.shown_when_stopped = c.shown_when_stopped;
      const TerminalScreen screen = board.run(run);
      EXPECT_EQ(screen.status, 0);
      if (screen.stops.size() != 1 || rows_containing(screen.stops[0].rows, texts::kDoneUtf8) > 0) continue;
      stopped_in_the_pause = true;
      EXPECT_TRUE(screen.stops[0].cursor_visible);
      EXPECT_TRUE(screen.stops[0].settings_restored);
      const std::vector<std::string> rows(
          screen.rows.begin() + static_cast<std::ptrdiff_t>(c.first_row),
          screen.rows.begin() + static_cast<std::ptrdiff_t>(c.first_row + c.rows.size()));
      EXPECT_EQ(rows, c.rows);
      EXPECT_EQ(rows_containing(screen, texts::kDoneUtf8), 1);
      EXPECT_NE(screen.output.rfind("\x1b[?25l"), screen.output.find("\x1b[?25l"));  // hidden again
      EXPECT_TRUE(screen.cursor_visible);
      EXPECT_TRUE(screen.settings_restored);
    }
    if (!stopped_in_the_pause) ADD_FAILURE() << "no try stopped the run during its pause";
  }
}

// Output held with Ctrl-S when Ctrl-Z stops the run: the frame it was
// writing is sent whole once the run goes on, not the rest of it after
// what the shell wrote. A try whose stop came too late is made again.
TEST(TerminalSignals, AFrameHeldUpByAStopIsSentWholeAfterIt) {
  const TerminalBoard board(kThreeUsers);
  for (int attempt = 1; attempt <= 5; ++attempt) {
    TerminalRun run;
    run.before = "\x1b[10;1H";
    run.keys = {typed_when_shown("\x13", "└───"), typed_after("\x1a", 300), typed_after("\x11", 600)};
    run.shown_when_stopped = "\r\n[1]+  Stopped  teldir\r\n$ fg\r\nteldir\r\n";
    const TerminalScreen screen = board.run(run);
    EXPECT_EQ(screen.status, 0);
    if (screen.stops.size() != 1) continue;
    EXPECT_EQ(rows_containing(screen, texts::kDoneUtf8), 1);
    EXPECT_EQ(screen.rows[12], kSummary);
    EXPECT_EQ(screen.rows[16], "teldir");
    EXPECT_EQ(screen.rows[17], texts::kDoneUtf8);
    EXPECT_TRUE(screen.cursor_visible);
    return;
  }
  FAIL() << "no try stopped the run while its output was held";
}

}  // namespace
}  // namespace teldir::testing
