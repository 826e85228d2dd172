// Measures what an 800-record run sends to a terminal against the text of
// the screen it leaves: the bytes a slow remote line has to carry.
//
//   build/bench/terminal_bytes

#include <cstdio>

#include "support/program.h"
#include "support/pty_screen.h"
#include "tools/board_writer.h"

int main() {
  using namespace teldir::testing;
  using teldir::tools::numbered_users;
  using teldir::tools::user_file;
  ScratchDir board;
  write_file(board.file("USERS.BBS"), user_file(numbered_users(800)));

  Surroundings utf8;
  utf8.locale = "C.UTF-8";
  const Outcome transcript = run_teldir(board.path, {}, utf8);
  const std::size_t screen_text = transcript.out.size();

  std::printf("800 records, final screen text %zu bytes (UTF-8)\n", screen_text);
  std::printf("%-22s %10s %8s\n", "terminal", "sent", "ratio");
  struct Case {
    const char* name;
    std::string before;
  };
  std::string filled;
  for (int i = 0; i < 30; ++i) filled += "earlier output\r\n";
  const Case cases[] = {{"cursor mid-screen", "\x1b[10;1H"}, {"cursor on bottom row", filled}};
  bool within_goal = true;
  for (const Case& c : cases) {
    TerminalRun run;
    run.directory = board.path;
    run.before = c.before;
    const TerminalScreen screen = run_on_terminal(run);
    const double ratio = static_cast<double>(screen.output.size()) / static_cast<double>(screen_text);
    std::printf("%-22s %10zu %8.2f\n", c.name, screen.output.size(), ratio);
    within_goal = within_goal && ratio <= 1.5 && screen.status == 0;
  }
  std::printf("goal: within 1.5x of the screen text: %s\n", within_goal ? "met" : "NOT met");
  return within_goal ? 0 : 1;
}
