#pragma once

#include <csignal>
#include <string>
#include <vector>

namespace teldir::testing {

// A run of the built teldir on a pseudo-terminal, shown by a real terminal
// emulator (libvterm) of a chosen size.
struct TerminalRun {
  std::vector<std::string> arguments;
  std::string directory;
  int rows = 25;
  int columns = 80;
  std::string locale = "C.UTF-8";
  std::string term = "xterm";
  // What the emulator is fed before the program starts: earlier screen
  // contents and the cursor's place.
  std::string before;
  bool answer_cursor_query = true;
  // Sent to the program this long after it started, when not 0.
  int signal = 0;
  int signal_after_ms = 0;
};

struct TerminalScreen {
  int status = -1;                // exit status, or 128 + signal
  std::vector<std::string> rows;  // UTF-8, trailing blanks removed
  std::vector<std::string> scrolled_off;
  bool cursor_visible = true;
  int cursor_row = 0;  // from 1
  int cursor_column = 0;
  std::string output;  // every byte the program sent to the terminal
  double seconds = 0;
};

TerminalScreen run_on_terminal(const TerminalRun& run);

}  // namespace teldir::testing
