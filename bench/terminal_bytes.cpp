// Measures what an 800-record run sends to a terminal against the text of
// the screen it leaves: the bytes a slow remote line has to carry; and how
// long a run takes on a pseudo-terminal that nobody answers (as under
// script, expect or a CI log) against one that says it is dumb.
//
//   build-release/bench/terminal_bytes [runs]   (default 200)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/program.h"
#include "support/pty_screen.h"
#include "tools/board_writer.h"

namespace {

using Clock = std::chrono::steady_clock;

// One run of teldir in `directory` on a pseudo-terminal of its own whose
// other side only reads: it is never answered, nor typed on. Seconds.
double unanswered_run(const std::string& directory, const char* term) {
  int master = -1;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  const auto started = Clock::now();
  const pid_t child = ::forkpty(&master, nullptr, nullptr, &size);
  if (child < 0) std::exit(2);
  if (child == 0) {
    if (::chdir(directory.c_str()) != 0) ::_exit(127);
    ::setenv("TERM", term, 1);
    ::setenv("LC_ALL", "C.UTF-8", 1);
    const std::string program = teldir::testing::teldir_path();
    ::execl(program.c_str(), "teldir", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  char buffer[4096];
  for (;;) {
    pollfd ready{master, POLLIN, 0};
    if (::poll(&ready, 1, 10000) <= 0 || ::read(master, buffer, sizeof buffer) <= 0) break;
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  ::close(master);
  return seconds;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  using namespace teldir::testing;
  using teldir::tools::numbered_users;
  using teldir::tools::user_file;
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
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
    within_goal = within_goal && ratio <= 2.0 && screen.status == 0;
  }
  std::printf("goal: within 2x of the screen text: %s\n", within_goal ? "met" : "NOT met");

  // In turns, so that both kinds see the machine alike.
  std::vector<double> drawn;
  std::vector<double> dumb;
  for (int i = 0; i < runs; ++i) {
    drawn.push_back(unanswered_run(board.path, "xterm"));
    dumb.push_back(unanswered_run(board.path, "dumb"));
  }
  const double drawn_ms = median(drawn) * 1000;
  const double dumb_ms = median(dumb) * 1000;
  std::printf("\npseudo-terminal nobody answers, median of %d runs:\n", runs);
  std::printf("%-22s %8.2f ms\n%-22s %8.2f ms\n", "TERM=xterm (drawn)", drawn_ms, "TERM=dumb (plain lines)", dumb_ms);
  const bool as_fast = drawn_ms <= dumb_ms * 1.10;
  std::printf("goal: no longer than TERM=dumb (within 10%%): %s\n", as_fast ? "met" : "NOT met");
  return within_goal && as_fast ? 0 : 1;
}
