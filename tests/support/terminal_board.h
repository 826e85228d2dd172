/*
 * Sets up a scratch directory with a user file in it and runs the program there on an emulated
 * terminal. The file is written once, when the board is constructed, so several runs on one board
 * share the same directory. The row counters then search the screen a run returns.
 */
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "support/program.h"
#include "support/pty_screen.h"
#include "tools/board_writer.h"

namespace teldir::testing {

// Earlier output that fills the screen, leaving the cursor on the bottom row.
inline std::string filled_screen(int rows) {
  std::string text;
  // For 25 rows this makes 29 lines; the CR LF after the last one scrolls a fifth line off and
  // leaves the bottom row blank.
  for (int i = 1; i < rows + 5; ++i) text += "earlier line " + std::to_string(i) + "\r\n";
  return text;
}

inline int rows_containing(const std::vector<std::string>& rows, const std::string& text) {
  return static_cast<int>(std::count_if(rows.begin(), rows.end(),
                                        [&](const std::string& row) { return row.find(text) != std::string::npos; }));
}

// Scrolled-off rows count too, so text is found even after later output pushed it away.
inline int rows_containing(const TerminalScreen& screen, const std::string& text) {
  return rows_containing(screen.rows, text) + rows_containing(screen.scrolled_off, text);
}

// A board directory whose runs are shown on a terminal.
struct TerminalBoard {
  explicit TerminalBoard(const std::vector<tools::StoredUser>& users) {
    write_file(dir.file("USERS.BBS"), tools::user_file(users));
  }
  TerminalScreen run(TerminalRun settings) const {
    settings.directory = dir.path;
    return run_on_terminal(settings);
  }
  ScratchDir dir;
};

inline const std::vector<tools::StoredUser> kThreeUsers = {
    {"Friedrich-Wilhelm von Hohenstein", "", "06172-88888", "", 20},
    {"Hans Muster", "", "06151-12345", "", 20},
    {"Bo", "", "1", "", 10},
};

}  // namespace teldir::testing
