// Every way a run can be left on a terminal gives the terminal back: the
// signals the keyboard and the system send, with the line stopped or not.

#include <csignal>

#include <gtest/gtest.h>

#include "support/expected_texts.h"
#include "support/pty_screen.h"
#include "support/terminal_board.h"

namespace teldir::testing {
namespace {

// The terminal does not answer: the run waits 300 ms in the cursor query,
// with the terminal's echo and line editing turned off.
TerminalRun waiting_in_the_query() {
  TerminalRun run;
  run.answer_cursor_query = false;
  return run;
}

// Every signal that ends the process by default and can be caught, the
// timers', the users' and a real-time one among them.
TEST(TerminalSignals, EveryEndingSignalWhileWaitingForTheTerminalGivesItBack) {
  const int signals[] = {SIGTERM,   SIGHUP,  SIGQUIT, SIGALRM,   SIGUSR1, SIGUSR2,     SIGXCPU,
                         SIGVTALRM, SIGPROF, SIGPWR,  SIGSTKFLT, SIGIO,   SIGRTMIN + 3};
  for (const int signal : signals) {
    const TerminalBoard board(kThreeUsers);
    TerminalRun run = waiting_in_the_query();
    run.signal = signal;
    run.signal_after_ms = 100;
    const TerminalScreen screen = board.run(run);
    EXPECT_EQ(screen.status, 128 + signal);
    EXPECT_NE(screen.output.find("\x1b[?25l"), std::string::npos);
    EXPECT_TRUE(screen.cursor_visible) << signal;
    EXPECT_TRUE(screen.settings_restored) << signal;
    EXPECT_FALSE(file_exists(board.dir.file("USERS.TXT")));  // ended before the list was begun
  }
}

// The run is ended while the terminal's answer is on its way: the answer
// is read before the run ends, so that the shell does not take it for
// typed keys.
TEST(TerminalSignals, AnAnswerOnItsWayWhenTheRunIsEndedDoesNotReachTheShell) {
  const TerminalBoard board(kThreeUsers);
  TerminalRun run = waiting_in_the_query();
  run.keys = {typed_after_query("\x1b[24;1R", 200)};
  run.signal = SIGTERM;
  run.signal_after_ms = 100;
  run.left_input_after_ms = 400;
  const TerminalScreen screen = board.run(run);
  EXPECT_EQ(screen.status, 128 + SIGTERM);
  EXPECT_EQ(screen.left_input, "");
  EXPECT_TRUE(screen.cursor_visible);
  EXPECT_TRUE(screen.settings_restored);
}

TEST(TerminalSignals, CtrlBackslashDuringTheQueryGivesTheTerminalBack) {
  const TerminalBoard board(kThreeUsers);
  TerminalRun run = waiting_in_the_query();
  run.keys = {typed_after_query("\x1c", 100)};
  const TerminalScreen screen = board.run(run);
  EXPECT_EQ(screen.status, 128 + SIGQUIT);
  EXPECT_TRUE(screen.cursor_visible);
  EXPECT_TRUE(screen.settings_restored);
}

TEST(TerminalSignals, BreakKeyDoesNotStopTheRun) {
  const TerminalBoard board(kThreeUsers);
  TerminalRun run = waiting_in_the_query();
  run.keys = {typed_after_query("\x03", 100)};
  const TerminalScreen screen = board.run(run);
  EXPECT_EQ(screen.status, 0);
  EXPECT_EQ(rows_containing(screen, texts::kDoneUtf8), 1);
}

TEST(TerminalSignals, AHangUpIgnoredByTheCallerStaysIgnored) {
  const TerminalBoard board(kThreeUsers);
  TerminalRun run = waiting_in_the_query();
  run.ignored_signals = {SIGHUP};
  run.signal = SIGHUP;
  run.signal_after_ms = 100;
  const TerminalScreen screen = board.run(run);
  EXPECT_EQ(screen.status, 0);
  EXPECT_NE(read_file(board.dir.file("USERS.TXT")).find("Gesamt Userzahl      : 3\r\n"), std::string::npos);
}

// Output held with Ctrl-S: the run blocks on its first frame, and a
// termination must not wait for Ctrl-Q to end it.
TEST(TerminalSignals, TerminationEndsARunWhoseTerminalTakesNoOutput) {
  for (const int signal : {SIGTERM, SIGHUP}) {
    const TerminalBoard board(kThreeUsers);
    TerminalRun run = waiting_in_the_query();
    run.keys = {typed_after_query("\x13", 100)};
    run.signal = signal;
    run.signal_after_ms = 600;
    const TerminalScreen screen = board.run(run);
    EXPECT_EQ(screen.status, 128 + signal);
    EXPECT_TRUE(screen.settings_restored) << signal;
    EXPECT_LT(screen.seconds, 10.0) << signal;
  }
}

TEST(TerminalSignals, CtrlZDuringTheQueryGivesTheTerminalBackUntilTheRunGoesOn) {
  const TerminalBoard board(kThreeUsers);
  TerminalRun run = waiting_in_the_query();
  run.before = filled_screen(run.rows);
  run.keys = {typed_after_query("\x1a", 100)};
  const TerminalScreen screen = board.run(run);
  ASSERT_EQ(screen.stops.size(), 1u);
  EXPECT_TRUE(screen.stops[0].cursor_visible);
  EXPECT_TRUE(screen.stops[0].settings_restored);
  EXPECT_EQ(screen.status, 0);
  EXPECT_EQ(screen.rows[23], texts::kDoneUtf8);
  EXPECT_TRUE(screen.cursor_visible);
  EXPECT_TRUE(screen.settings_restored);
}

// The terminal answers the query late, and Ctrl-Z comes before the answer:
// the run stops only once the answer is in, so that the shell, which has
// the terminal while the run is stopped, never takes it for typed keys.
TEST(TerminalSignals, CtrlZBeforeALateAnswerStopsTheRunOnceTheAnswerIsIn) {
  const TerminalBoard board(kThreeUsers);
  TerminalRun run = waiting_in_the_query();
  run.keys = {typed_after_query("\x1a", 50), typed_after_query("\x1b[24;1R", 200)};
  run.stopped_for_ms = 400;
  const TerminalScreen screen = board.run(run);
  ASSERT_EQ(screen.stops.size(), 1u);
  EXPECT_EQ(screen.stops[0].input, "");
  EXPECT_TRUE(screen.stops[0].settings_restored);
  EXPECT_EQ(screen.status, 0);
  EXPECT_EQ(screen.left_input, "");
  EXPECT_TRUE(screen.settings_restored);
}

// Stopped during the pause before its closing message, while the shell
// clears the screen; going on, the run draws its whole screen again. The
// pause is short, so a try whose stop came too late is made again.
TEST(TerminalSignals, CtrlZThenClearingTheScreenLeavesTheRunsScreenWhole) {
  const TerminalBoard board(kThreeUsers);
  for (int attempt = 1; attempt <= 5; ++attempt) {
    TerminalRun run;
    run.before = "\x1b[10;1H";
    run.keys = {typed_when_shown("\x1a", "└───")};
    run.shown_when_stopped = "\r\n[1]+  Stopped  teldir\r\n$ clear\r\n\x1b[H\x1b[2J$ fg\r\nteldir\r\n";
    const TerminalScreen screen = board.run(run);
    EXPECT_EQ(screen.status, 0);
    if (screen.stops.size() != 1 || rows_containing(screen.stops[0].rows, texts::kDoneUtf8) > 0) continue;
    EXPECT_TRUE(screen.stops[0].cursor_visible);
    EXPECT_EQ(screen.rows[10], texts::kBannerUtf8);
    EXPECT_EQ(screen.rows[11], texts::kParametersUtf8);
    EXPECT_EQ(screen.rows[12], "  └─── 3 User mit Userlevel im Bereich von 1 bis 32000");
    EXPECT_EQ(screen.rows[13], texts::kDoneUtf8);
    EXPECT_TRUE(screen.cursor_visible);
    return;
  }
  FAIL() << "no try stopped the run during its pause";
}

// Output held with Ctrl-S when Ctrl-Z stops the run: the frame it was
// writing is not sent after fg, to wherever the shell left the cursor; the
// whole screen is drawn again instead. A try whose stop came too late is
// made again.
TEST(TerminalSignals, AFrameHeldUpByAStopIsNotSentAfterIt) {
  const TerminalBoard board(kThreeUsers);
  for (int attempt = 1; attempt <= 5; ++attempt) {
    TerminalRun run;
    run.before = "\x1b[10;1H";
    TypedKeys stop;
    stop.bytes = "\x1a";
    stop.after_ms = 300;
    TypedKeys resume;
    resume.bytes = "\x11";
    resume.after_ms = 600;
    run.keys = {typed_when_shown("\x13", "└───"), stop, resume};
    run.shown_when_stopped = "\r\n[1]+  Stopped  teldir\r\n$ fg\r\nteldir\r\n";
    const TerminalScreen screen = board.run(run);
    EXPECT_EQ(screen.status, 0);
    if (screen.stops.size() != 1) continue;
    EXPECT_EQ(rows_containing(screen, texts::kDoneUtf8), 1);
    EXPECT_EQ(screen.rows[13], texts::kDoneUtf8);
    EXPECT_TRUE(screen.cursor_visible);
    return;
  }
  FAIL() << "no try stopped the run while its output was held";
}

}  // namespace
}  // namespace teldir::testing
