// The terminal rendering's frames, read back from a pipe: what they cost,
// and what a terminal emulator makes of them.

#include "screen/terminal.h"

#include <random>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <vterm.h>

#include "support/program.h"

namespace teldir::screen {
namespace {

// A console drawn on a terminal rendering whose frames go into a pipe.
struct DrawnConsole {
  DrawnConsole(int rows, int columns, int cursor_row) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) throw testing::FixtureFailure("pipe2 failed");
    read_fd = ends[0];
    write_fd = ends[1];
    ::fcntl(read_fd, F_SETFL, O_NONBLOCK);
    auto drawn = std::make_unique<TerminalRendering>(write_fd, ascii_glyphs());
    rendering = drawn.get();
    console = make_console(rows, columns, cursor_row, 1, std::move(drawn));
  }
  ~DrawnConsole() {
    ::close(read_fd);
    ::close(write_fd);
  }

  // What was sent since the last call.
  std::string sent() {
    std::string bytes;
    char buffer[4096];
    for (ssize_t got; (got = ::read(read_fd, buffer, sizeof buffer)) > 0;)
      bytes.append(buffer, static_cast<std::size_t>(got));
    return bytes;
  }
  std::string frame() {
    rendering->draw_frame(console);
    return sent();
  }

  Console console;
  TerminalRendering* rendering = nullptr;
  int read_fd = -1;
  int write_fd = -1;
};

TEST(TerminalFrame, DrawsOnlyWhatTheRunWroteAndEndsWithTheCursorShown) {
  DrawnConsole d(5, 20, 3);
  write_text(d.console, "Hi");
  close_console(d.console);
  const std::string bytes = d.sent();
  EXPECT_TRUE(bytes.starts_with("\x1b[3;1H\x1b[0mHi\x1b[")) << bytes;
  EXPECT_TRUE(bytes.ends_with("\x1b[?25h")) << bytes;
}

TEST(TerminalFrame, SendsNothingOfWhatTheTerminalAlreadyShows) {
  DrawnConsole d(5, 20, 3);
  write_text(d.console, "Hello");
  d.frame();
  move_cursor(d.console, 3, 1);
  write_text(d.console, "Hello");
  EXPECT_EQ(d.frame(), "");  // the cursor too is where the last frame left it
  move_cursor(d.console, 3, 2);
  EXPECT_EQ(d.frame(), "\x1b[3;2H");  // the cursor only
}

TEST(TerminalFrame, ResendsAShortGapRatherThanMovingOverIt) {
  DrawnConsole d(5, 20, 3);
  write_text(d.console, "abcdefghijkl");
  d.frame();
  move_cursor(d.console, 3, 2);
  write_text(d.console, "X");
  move_cursor(d.console, 3, 5);
  write_text(d.console, "Y");  // two unchanged cells between: resent
  move_cursor(d.console, 3, 11);
  write_text(d.console, "Z");  // five unchanged cells between: moved over
  EXPECT_EQ(d.frame(), "\x1b[3;2HXcdY\x1b[3;11HZ");
}

TEST(TerminalFrame, BlanksToTheEndOfTheRowInOneSequence) {
  DrawnConsole d(5, 20, 3);
  write_text(d.console, "Hello world");
  d.frame();
  move_cursor(d.console, 3, 6);
  clear_to_end_of_row(d.console);
  EXPECT_EQ(d.frame(), "\x1b[3;7H\x1b[K\x1b[3;6H");  // column 6 was a blank already
}

TEST(TerminalFrame, DrawsARowBeforeItScrollsOff) {
  DrawnConsole d(3, 10, 3);
  write_line(d.console, "one");  // scrolls at once: "one" goes up to row 2
  write_line(d.console, "two");
  write_line(d.console, "three");  // "one" leaves the screen: it must have been drawn
  const std::string bytes = d.sent() + d.frame();
  EXPECT_NE(bytes.find("one"), std::string::npos);
  EXPECT_LT(bytes.find("one"), bytes.find("three"));
}

// A terminal emulator fed with every frame shows what the console holds.
struct EmulatedTerminal {
  EmulatedTerminal(int rows, int columns) : vt(vterm_new(rows, columns)) {
    vterm_set_utf8(vt, 0);
    screen = vterm_obtain_screen(vt);
    vterm_screen_reset(screen, 1);
  }
  ~EmulatedTerminal() { vterm_free(vt); }
  void feed(const std::string& bytes) { vterm_input_write(vt, bytes.data(), bytes.size()); }
  char at(int row, int column) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen, VTermPos{row - 1, column - 1}, &cell);
    return cell.chars[0] == 0 ? ' ' : static_cast<char>(cell.chars[0]);
  }
  VTerm* vt;
  VTermScreen* screen;
};

TEST(TerminalFrame, EveryRandomRunEndsWithTheConsolesScreenOnTheTerminal) {
  std::mt19937 random(20261221);
  for (int trial = 0; trial < 300; ++trial) {
    const int rows = 1 + static_cast<int>(random() % 8);
    const int columns = 1 + static_cast<int>(random() % 30);
    DrawnConsole d(rows, columns, 1 + static_cast<int>(random() % static_cast<unsigned>(rows)));
    EmulatedTerminal terminal(rows, columns);
    for (int step = 0; step < 40; ++step) {
      switch (random() % 5) {
        case 0:
          write_text(d.console, std::string(random() % 12, static_cast<char>('a' + random() % 26)));
          break;
        case 1:
          end_line(d.console);
          break;
        case 2:
          move_cursor(d.console, 1 + static_cast<int>(random() % static_cast<unsigned>(rows)),
                      1 + static_cast<int>(random() % static_cast<unsigned>(columns)));
          break;
        case 3:
          clear_to_end_of_row(d.console);
          break;
        default:
          terminal.feed(d.frame());
      }
    }
    close_console(d.console);
    terminal.feed(d.sent());
    for (int row = 1; row <= rows; ++row) {
      for (int column = 1; column <= columns; ++column) {
        const Cell cell = cell_at(row_at(d.console.screen, row), column);
        const char want = cell.known ? static_cast<char>(cell.byte) : ' ';
        ASSERT_EQ(terminal.at(row, column), want) << "trial " << trial << " row " << row << " column " << column;
      }
    }
  }
}

}  // namespace
}  // namespace teldir::screen
