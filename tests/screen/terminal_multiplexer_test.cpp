// Runs of the built program in a tmux pane, and in GNU screen inside one:
// two more terminals' own reading of what the program sends, mid-screen
// and on the bottom row, narrow and wide, over a slow line with the window
// resized meanwhile, and in the background.

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/expected_texts.h"
#include "support/program.h"
#include "support/terminal_board.h"

namespace teldir::testing {
namespace {

// `text` as one word of a shell command.
std::string shell_word(const std::string& text) {
  std::string word = "'";
  for (const char c : text) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

// What a command writes to its standard output, and whether it ended well.
bool output_of(const std::string& command, std::string& out) {
  out.clear();
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return false;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, got);
  return ::pclose(pipe) == 0;
}

bool has_command(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null").c_str()) == 0;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

struct PaneScreen {
  std::vector<std::string> rows;
  bool cursor_visible = false;
};

// A run in a tmux pane of a server of its own, after earlier lines that
// leave the cursor mid-screen or on the bottom row.
struct PaneRun {
  int columns = 80;
  bool bottom_row = false;
  bool in_screen = false;  // inside GNU screen in the pane
  std::vector<std::string> arguments;
  int relay_rate = 0;  // bytes a second through the slow relay, when not 0
  // Once the pane shows `when_shown`, this tmux command is run.
  std::string when_shown;
  std::string then;
  // Not empty: the run goes into the background of a shell with job
  // control, after `stty` with these settings, and the shell then runs
  // `meanwhile`.
  std::string background_stty;
  std::string meanwhile;
  std::string wrapper;  // words before the program, such as strace slowing it
};

std::string relay_path() { return TELDIR_SLOW_RELAY; }

bool shows(const std::vector<std::string>& rows, const std::string& text) { return rows_containing(rows, text) > 0; }

// Runs teldir in `board` as `run` says; the pane once the run has ended.
PaneScreen run_in_pane(const TerminalBoard& board, const PaneRun& run) {
  ScratchDir scratch;
  const std::string tmux = "tmux -u -f /dev/null -S " + shell_word(scratch.file("socket"));
  std::string program = "LC_ALL=C.UTF-8 " + run.wrapper;
  if (run.relay_rate > 0) program += shell_word(relay_path()) + " " + std::to_string(run.relay_rate) + " ";
  program += shell_word(teldir_path());
  for (const std::string& argument : run.arguments) program += " " + shell_word(argument);
  std::string script = "i=0; while [ $i -lt " + std::to_string(run.bottom_row ? 40 : 3) +
                       " ]; do i=$((i+1)); echo earlier $i; done\ncd " + shell_word(board.dir.path) + " || exit\n";
  if (run.background_stty.empty()) {
    script += program + "\n";
  } else {
    script += "set -m\nstty " + run.background_stty + "\n" + program + " &\n" + run.meanwhile + "\nwait $!\n";
  }
  script += "echo status=$?\nexec sleep 60\n";
  write_file(scratch.file("run.sh"), script);
  std::string command = "sh " + shell_word(scratch.file("run.sh"));
  if (run.in_screen) {
    // A screen of its own, that ends with the pane rather than detaching,
    // in UTF-8 whatever locale the tests were started in.
    ::mkdir(scratch.file("screens").c_str(), 0700);
    write_file(scratch.file("screenrc"), "autodetach off\n");
    command = "env LANG=C.UTF-8 LC_ALL=C.UTF-8 SCREENDIR=" + shell_word(scratch.file("screens")) + " screen -q -c " +
              shell_word(scratch.file("screenrc")) + " " + command;
  }
  std::string out;
  if (!output_of(tmux + " new-session -d -x " + std::to_string(run.columns) + " -y 25 " + shell_word(command), out)) {
    throw FixtureFailure("tmux did not start");
  }
  PaneScreen pane;
  bool acted = run.then.empty();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(run.relay_rate > 0 ? 30 : 10);
  while (std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!output_of(tmux + " capture-pane -p", out)) continue;
    pane.rows = lines_of(out);
    if (!acted && shows(pane.rows, run.when_shown)) {
      if (!output_of(tmux + " " + run.then, out)) throw FixtureFailure("tmux " + run.then + " failed");
      acted = true;
    }
    if (!shows(pane.rows, "status=")) continue;
    output_of(tmux + " display -p '#{cursor_flag}'", out);
    pane.cursor_visible = out == "1\n";
    break;
  }
  output_of(tmux + " kill-server", out);
  return pane;
}

PaneScreen run_in_pane(const TerminalBoard& board, int columns, bool bottom_row, bool in_screen) {
  PaneRun run;
  run.columns = columns;
  run.bottom_row = bottom_row;
  run.in_screen = in_screen;
  return run_in_pane(board, run);
}

// The rows from the first that is `first` on, as many as `expected` has.
std::vector<std::string> rows_from(const PaneScreen& pane, const std::string& first, std::size_t count) {
  auto at = std::find(pane.rows.begin(), pane.rows.end(), first);
  std::vector<std::string> rows;
  for (; at != pane.rows.end() && rows.size() < count; ++at) rows.push_back(*at);
  return rows;
}

TEST(TerminalMultiplexers, TmuxAndGnuScreenShowTheRowsTheEmulatorShows) {
  if (!has_command("tmux")) GTEST_SKIP() << "tmux is not installed";
  const bool screen_installed = has_command("screen");
  const std::string summary = "  └─── 3 User mit Userlevel im Bereich von 1 bis 32000";
  struct Case {
    int columns;
    bool bottom_row;
    std::vector<std::string> rows;  // from the parameter line to the closing line
  };
  const Case cases[] = {
      {80, false, {texts::kParametersUtf8, summary, texts::kDoneUtf8}},
      {80, true, {texts::kParametersUtf8, "  3 User: Bo   1", summary, texts::kDoneUtf8}},
      {40,
       false,
       {texts::kParametersUtf8, "  └─── 3 User mit Userlevel im Bereich v", "on 1 bis 32000",
        "■ Fertig! :-) USERS.TXT wurde geschriebe", "n."}},
      {40,
       true,
       {texts::kParametersUtf8, "  3 User: Bo   1", "  └─── 3 User mit Userlevel im Bereich v", "on 1 bis 32000",
        "■ Fertig! :-) USERS.TXT wurde geschriebe", "n."}},
      {200, true, {texts::kParametersUtf8, "  3 User: Bo   1", summary, texts::kDoneUtf8}},
  };
  const TerminalBoard board(kThreeUsers);
  for (const bool in_screen : {false, true}) {
    if (in_screen && !screen_installed) continue;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(in_screen ? "GNU screen in tmux, " : "tmux, ") + std::to_string(c.columns) +
                   (c.bottom_row ? " columns, on the bottom row" : " columns, mid-screen"));
      const PaneScreen pane = run_in_pane(board, c.columns, c.bottom_row, in_screen);
      std::size_t first = 0;
      while (first < pane.rows.size() && pane.rows[first] != texts::kParametersUtf8) ++first;
      ASSERT_LT(first + c.rows.size(), pane.rows.size()) << ::testing::PrintToString(pane.rows);
      const std::vector<std::string> rows(pane.rows.begin() + static_cast<std::ptrdiff_t>(first),
                                          pane.rows.begin() + static_cast<std::ptrdiff_t>(first + c.rows.size()));
      EXPECT_EQ(rows, c.rows);
      EXPECT_EQ(pane.rows[first + c.rows.size()], "status=0");
      EXPECT_EQ(rows_containing(pane.rows, "User: "), c.bottom_row ? 1 : 0);
      EXPECT_TRUE(pane.cursor_visible);
    }
  }
  if (!screen_installed) GTEST_SKIP() << "GNU screen is not installed: only tmux was tried";
}

// Long progress rows followed by short ones: each row and the summary
// replace the whole row, so nothing of an earlier, longer row stays, and the
// summary shows only the range asked for.
TEST(TerminalMultiplexers, EveryRowIsWholeAfterLongerOnes) {
  if (!has_command("tmux")) GTEST_SKIP() << "tmux is not installed";
  std::vector<tools::StoredUser> users = tools::numbered_users(101);
  users[99] = {std::string(35, 'N'), "", "06172-88888Z", "", 15};
  users[100] = {"Bo", "", "1", "", 15};
  const TerminalBoard short_last(users);
  users[100] = {"Friedrich-Wilhelm von Hohenstein", "", "0613-1-99", "", 15};
  const TerminalBoard long_last(users);
  const std::string summary = "  └─── 13 User mit Userlevel im Bereich von 10 bis 20";
  struct Case {
    const char* name;
    const TerminalBoard& board;
    bool bottom_row;
    std::vector<std::string> rows;  // from the parameter line to the closing line
  };
  const std::string parameters = "■ Benutze Parameter:  10 - 20";
  const Case cases[] = {
      {"a short last row, on the bottom row",
       short_last,
       true,
       {parameters, "  101 User: Bo   1", summary, texts::kDoneUtf8}},
      {"a short last row, mid-screen", short_last, false, {parameters, summary, texts::kDoneUtf8}},
      {"a last row longer than the summary, mid-screen", long_last, false, {parameters, summary, texts::kDoneUtf8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PaneRun run;
    run.bottom_row = c.bottom_row;
    run.arguments = {"10-20"};
    const PaneScreen pane = run_in_pane(c.board, run);
    EXPECT_EQ(rows_from(pane, parameters, c.rows.size() + 1), [&] {
      std::vector<std::string> rows = c.rows;
      rows.push_back("status=0");
      return rows;
    }()) << ::testing::PrintToString(pane.rows);
  }
}

// A slow line (a modem, a serial console) carries the screen long after
// the run has drawn it, and the window is resized meanwhile: taller, so
// that tmux pulls lines back from its scrollback, or narrower than the
// progress row. The summary and the closing line land where they belong,
// and no row is drawn over the shell's lines; of a row drawn before the
// narrowing, a piece may stay.
TEST(TerminalMultiplexers, ASlowLineResizedMeanwhileKeepsTheRowsInPlace) {
  if (!has_command("tmux")) GTEST_SKIP() << "tmux is not installed";
  const TerminalBoard board({{"Bo", "", "1", "", 10},
                             {"Hans Muster", "", "06151-12345", "", 20},
                             {"Friedrich-Wilhelm von Hohenstein", "", "06172-88888", "", 20}});
  const std::string progress = "  3 User: Friedrich-Wilhelm von Hohenstein   06172-88888";
  const std::string summary = "  └─── 3 User mit Userlevel im Bereich von 1 bis 32000";
  struct Case {
    const char* name;
    bool bottom_row;
    std::string resize;
    std::vector<std::string> after;  // the rows from the last earlier line on
  };
  const Case cases[] = {
      {"made taller, on the bottom row",
       true,
       "resize-window -y 31",
       {"earlier 40", "", texts::kBannerUtf8, texts::kParametersUtf8, progress, summary, texts::kDoneUtf8, "status=0"}},
      {"made narrower, mid-screen",
       false,
       "resize-window -x 40",
       {"earlier 3", "", texts::kBannerUtf8, texts::kParametersUtf8}},
      {"made narrower, on the bottom row",
       true,
       "resize-window -x 40",
       {"earlier 40", "", texts::kBannerUtf8, texts::kParametersUtf8}},
  };
  const std::vector<std::string> narrow_end = {"  └─── 3 User mit Userlevel im Bereich v", "on 1 bis 32000",
                                               "■ Fertig! :-) USERS.TXT wurde geschriebe", "n.", "status=0"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PaneRun run;
    run.bottom_row = c.bottom_row;
    run.relay_rate = 60;
    run.when_shown = "User: ";
    run.then = c.resize;
    const PaneScreen pane = run_in_pane(board, run);
    const std::vector<std::string> rows = rows_from(pane, c.after.front(), pane.rows.size());
    ASSERT_GE(rows.size(), c.after.size()) << ::testing::PrintToString(pane.rows);
    EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(c.after.size())),
              c.after)
        << ::testing::PrintToString(pane.rows);
    if (c.resize.find("-x") == std::string::npos) continue;
    // Between the parameter line and the summary, only pieces of the progress row.
    std::size_t end = c.after.size();
    while (end < rows.size() && progress.find(rows[end]) != std::string::npos) ++end;
    EXPECT_EQ(std::vector<std::string>(
                  rows.begin() + static_cast<std::ptrdiff_t>(end),
                  rows.begin() + static_cast<std::ptrdiff_t>(std::min(rows.size(), end + narrow_end.size()))),
              narrow_end)
        << ::testing::PrintToString(pane.rows);
    // The shell's lines in sight are whole and in order, up to the last.
    std::vector<std::string> earlier;
    for (const std::string& row : pane.rows) {
      if (row.starts_with("earlier ")) earlier.push_back(row);
    }
    ASSERT_FALSE(earlier.empty());
    const int last = c.bottom_row ? 40 : 3;
    for (std::size_t k = 0; k < earlier.size(); ++k) {
      EXPECT_EQ(earlier[k], "earlier " + std::to_string(last - static_cast<int>(earlier.size() - 1 - k)));
    }
  }
}

// A run in the background of a shell with job control is never stopped by
// its terminal, with stty tostop or without, drawn or in plain lines
// (TERM=dumb), and writes its list; where background jobs may not write
// (tostop), it writes nothing there.
TEST(TerminalMultiplexers, ARunInTheBackgroundIsNeverStopped) {
  if (!has_command("tmux")) GTEST_SKIP() << "tmux is not installed";
  for (const std::string term : {"", "env TERM=dumb "}) {
    for (const std::string stty : {"-tostop", "tostop"}) {
      SCOPED_TRACE(term + stty);
      const TerminalBoard board(kThreeUsers);
      PaneRun run;
      run.arguments = {"10-20"};
      run.background_stty = stty;
      run.wrapper = term;
      const PaneScreen pane = run_in_pane(board, run);
      EXPECT_TRUE(shows(pane.rows, "status=0")) << ::testing::PrintToString(pane.rows);
      EXPECT_NE(read_file(board.dir.file("USERS.TXT")).find("Gesamt Userzahl      : 3\r\n"), std::string::npos);
      EXPECT_EQ(shows(pane.rows, texts::kBannerUtf8), stty == "-tostop") << ::testing::PrintToString(pane.rows);
      EXPECT_TRUE(pane.cursor_visible);
    }
  }
}

// A run in the background draws nothing over what the shell wrote
// meanwhile, a line or a prompt not yet ended: its summary and closing
// line begin a row of their own.
TEST(TerminalMultiplexers, ABackgroundRunDrawsNothingOverWhatTheShellWroteMeanwhile) {
  if (!has_command("tmux")) GTEST_SKIP() << "tmux is not installed";
  std::string reason;
  if (!strace_can_inject(reason)) GTEST_SKIP() << reason;
  const TerminalBoard board(kThreeUsers);
  PaneRun run;
  run.arguments = {"10-20"};
  run.background_stty = "-tostop";
  run.wrapper = "strace -qq -o /dev/null -e trace=fdatasync -e inject=fdatasync:delay_exit=1500000 ";
#ifdef TELDIR_SANITIZED
  run.wrapper = "env ASAN_OPTIONS=detect_leaks=0 " + run.wrapper;  // the leak check cannot run traced
#endif
  run.meanwhile = "sleep 0.7; echo line-one; echo line-two; printf 'prompt> '";
  const PaneScreen pane = run_in_pane(board, run);
  const std::vector<std::string> rows = rows_from(pane, "line-one", 5);
  EXPECT_EQ(rows, (std::vector<std::string>{"line-one", "line-two", "prompt>",
                                            "  └─── 3 User mit Userlevel im Bereich von 10 bis 20", texts::kDoneUtf8}))
      << ::testing::PrintToString(pane.rows);
  EXPECT_TRUE(shows(pane.rows, "status=0")) << ::testing::PrintToString(pane.rows);
}

// A summary as wide as the window, but for the blank that closes its last
// number, fills its row: no row of its own for that blank.
TEST(TerminalMultiplexers, ASummaryAsWideAsTheWindowFillsOneRow) {
  if (!has_command("tmux")) GTEST_SKIP() << "tmux is not installed";
  const TerminalBoard board(kThreeUsers);
  const std::string summary = "  └─── 3 User mit Userlevel im Bereich von 10 bis 20";
  PaneRun run;
  run.arguments = {"10-20"};
  run.columns = static_cast<int>(summary.size()) - 8;  // the corner and lines: three bytes, one column each
  const PaneScreen pane = run_in_pane(board, run);
  EXPECT_EQ(rows_from(pane, summary, 2), (std::vector<std::string>{summary, texts::kDoneUtf8}))
      << ::testing::PrintToString(pane.rows);
}

}  // namespace
}  // namespace teldir::testing
