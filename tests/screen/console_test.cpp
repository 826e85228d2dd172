#include "screen/console.h"

#include <gtest/gtest.h>

#include "base/failure.h"
#include "support/consoles.h"

namespace teldir::screen {
namespace {

using testing::TranscriptConsole;

TEST(Console, WritingWrapsAtTheRightEdge) {
  TranscriptConsole c(4, 5, 1);
  write_text(c.console, "abcdefg");
  EXPECT_EQ(c.row_text(1), "abcde");
  EXPECT_EQ(c.row_text(2), "fg...");
  EXPECT_EQ(c.console.cursor_row, 2);
}

TEST(Console, AFullRowThenLineEndTakesOneRow) {
  TranscriptConsole c(4, 5, 1);
  write_line(c.console, "abcde");
  write_line(c.console, "x");
  EXPECT_EQ(c.row_text(1), "abcde");
  EXPECT_EQ(c.row_text(2), "x....");
  EXPECT_EQ(c.console.cursor_row, 3);
}

TEST(Console, LineEndOnTheBottomRowScrollsAndTheTranscriptKeepsEverything) {
  TranscriptConsole c(3, 10, 3);
  for (const char* line : {"one", "two", "three", "four"}) write_line(c.console, line);
  EXPECT_EQ(c.console.cursor_row, 3);
  EXPECT_EQ(c.row_text(1), "three     ");
  EXPECT_EQ(c.row_text(2), "four      ");
  EXPECT_EQ(c.text(), "one\ntwo\nthree\nfour\n");
}

TEST(Console, MovingOffTheScreenIsAFailure) {
  TranscriptConsole c(5, 10, 3);
  EXPECT_THROW(move_cursor(c.console, 0, 1), base::Failure);
  EXPECT_THROW(move_cursor(c.console, -1, 1), base::Failure);
  EXPECT_THROW(move_cursor(c.console, 6, 1), base::Failure);
  move_cursor(c.console, 5, 1);
  move_cursor(c.console, 1, 1);
  EXPECT_EQ(c.console.cursor_row, 1);
}

TEST(Console, WritingChangesOnlyTheCellsWritten) {
  TranscriptConsole c(3, 10, 1);
  write_line(c.console, "0123456789");
  move_cursor(c.console, 1, 3);
  write_text(c.console, "ab");
  EXPECT_EQ(c.row_text(1), "01ab456789");
  clear_to_end_of_row(c.console);
  EXPECT_EQ(c.row_text(1), "01ab      ");
}

TEST(Console, TranscriptStartsAtTheRunsFirstRowAndShowsGlyphs) {
  TranscriptConsole c(25, 80, 25, true);
  write_line(c.console, "");
  write_line(c.console, "\xFE Nam\x1b\x07  ");
  EXPECT_EQ(c.text(), "\n■ Nam←•\n");
}

}  // namespace
}  // namespace teldir::screen
