// Runs of the built program in a tmux pane, and in GNU screen inside one:
// two more terminals' own reading of what the program sends, mid-screen
// and on the bottom row, narrow and wide.

#include <sys/stat.h>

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

// Runs teldir in `board` in a tmux pane of a server of its own, `columns`
// wide, after earlier lines that leave the cursor mid-screen or on the
// bottom row, inside GNU screen when `in_screen`; the pane once the run
// has ended.
PaneScreen run_in_pane(const TerminalBoard& board, int columns, bool bottom_row, bool in_screen) {
  ScratchDir scratch;
  const std::string tmux = "tmux -u -f /dev/null -S " + shell_word(scratch.file("socket"));
  write_file(scratch.file("run.sh"), "i=0; while [ $i -lt " + std::to_string(bottom_row ? 40 : 3) +
                                         " ]; do i=$((i+1)); echo earlier $i; done\n"
                                         "cd " +
                                         shell_word(board.dir.path) + " && LC_ALL=C.UTF-8 " +
                                         shell_word(teldir_path()) + "\necho status=$?\nexec sleep 60\n");
  std::string command = "sh " + shell_word(scratch.file("run.sh"));
  if (in_screen) {
    // A screen of its own, that ends with the pane rather than detaching,
    // in UTF-8 whatever locale the tests were started in.
    ::mkdir(scratch.file("screens").c_str(), 0700);
    write_file(scratch.file("screenrc"), "autodetach off\n");
    command = "env LANG=C.UTF-8 LC_ALL=C.UTF-8 SCREENDIR=" + shell_word(scratch.file("screens")) + " screen -q -c " +
              shell_word(scratch.file("screenrc")) + " " + command;
  }
  std::string out;
  if (!output_of(tmux + " new-session -d -x " + std::to_string(columns) + " -y 25 " + shell_word(command), out)) {
    throw FixtureFailure("tmux did not start");
  }
  PaneScreen pane;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!output_of(tmux + " capture-pane -p", out)) continue;
    pane.rows = lines_of(out);
    bool ended = false;
    for (const std::string& row : pane.rows) ended = ended || row.starts_with("status=");
    if (!ended) continue;
    output_of(tmux + " display -p '#{cursor_flag}'", out);
    pane.cursor_visible = out == "1\n";
    break;
  }
  output_of(tmux + " kill-server", out);
  return pane;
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

}  // namespace
}  // namespace teldir::testing
