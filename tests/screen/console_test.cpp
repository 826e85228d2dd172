#include "screen/console.h"

#include <gtest/gtest.h>

#include "run/failure.h"
#include "screen/progress.h"
#include "screen/transcript.h"

namespace teldir::screen {
namespace {

Console small_console(int rows, int columns, int cursor_row) {
  return make_console(Output::transcript, rows, columns, cursor_row, 1, false);
}

std::string row_text(Console& console, int row) {
  std::string text;
  const Row& cells = screen_row(console, row);
  for (int column = 1; column <= columns(console); ++column) {
    const Cell cell = cell_at(cells, column);
    text += cell.known() ? static_cast<char>(cell.byte) : '.';
  }
  return text;
}

TEST(Console, WritingWrapsAtTheRightEdge) {
  Console console = small_console(4, 5, 1);
  write_text(console, "abcdefg");
  EXPECT_EQ(row_text(console, 1), "abcde");
  EXPECT_EQ(row_text(console, 2), "fg...");
  EXPECT_EQ(cursor_row(console), 2);
}

TEST(Console, AFullRowThenLineEndTakesOneRow) {
  Console console = small_console(4, 5, 1);
  write_line(console, "abcde");
  write_line(console, "x");
  EXPECT_EQ(row_text(console, 1), "abcde");
  EXPECT_EQ(row_text(console, 2), "x....");
  EXPECT_EQ(cursor_row(console), 3);
}

TEST(Console, LineEndOnTheBottomRowScrollsAndTheTranscriptKeepsEverything) {
  Console console = small_console(3, 10, 3);
  for (const char* line : {"one", "two", "three", "four"}) write_line(console, line);
  EXPECT_EQ(cursor_row(console), 3);
  EXPECT_EQ(row_text(console, 1), "three     ");
  EXPECT_EQ(row_text(console, 2), "four      ");
  EXPECT_EQ(transcript_text(console), "one\ntwo\nthree\nfour\n");
}

TEST(Console, MovingOffTheScreenIsAFailure) {
  Console console = small_console(5, 10, 3);
  EXPECT_THROW(move_cursor(console, 0, 1), run::Failure);
  EXPECT_THROW(move_cursor(console, -1, 1), run::Failure);
  EXPECT_THROW(move_cursor(console, 6, 1), run::Failure);
  move_cursor(console, 5, 1);
  move_cursor(console, 1, 1);
  EXPECT_EQ(cursor_row(console), 1);
}

TEST(Console, WritingChangesOnlyTheCellsWritten) {
  Console console = small_console(3, 10, 1);
  write_line(console, "0123456789");
  move_cursor(console, 1, 3);
  write_text(console, "ab");
  EXPECT_EQ(row_text(console, 1), "01ab456789");
  clear_to_end_of_row(console);
  EXPECT_EQ(row_text(console, 1), "01ab      ");
}

TEST(Console, TranscriptStartsAtTheRunsFirstRowAndShowsGlyphs) {
  Console console = make_console(Output::transcript, 25, 80, 25, 1, true);
  write_line(console, "");
  write_line(console, "\xFE Nam\x1b\x07  ");
  EXPECT_EQ(transcript_text(console), "\n■ Nam←•\n");
}

TEST(Progress, ReplacesTheRowAboveTheCursorForEveryRecord) {
  Console console = small_console(10, 80, 5);
  ProgressRow progress;
  show_progress(console, progress, 1, {"A Very Long User Name Indeed", "", "0123-456789", "", 1});
  show_progress(console, progress, 2, {"Bo", "", "1", "", 1});
  EXPECT_EQ(progress.remembered, 5);
  EXPECT_EQ(cursor_row(console), 5);
  EXPECT_EQ(transcript_text(console), "");  // the progress row is above the run's first row
  const std::string row = row_text(console, 4);
  EXPECT_EQ(row.substr(0, 19), "  2 User: Bo   1   ");
  EXPECT_EQ(row.find_first_not_of(' ', 16), std::string::npos);  // nothing of the longer line stays
}

TEST(Progress, SummaryOnTheBottomRowKeepsTheLastProgressLine) {
  Console console = small_console(6, 80, 6);
  ProgressRow progress;
  show_progress(console, progress, 3, {"Hans Muster", "", "06151-12345", "", 1});
  show_summary(console, progress, 17, run::LevelRange{2.5f, 7.5f});
  EXPECT_EQ(cursor_row(console), 6);
  EXPECT_EQ(row_text(console, 4).substr(0, 36), "  3 User: Hans Muster   06151-12345 ");
  EXPECT_EQ(row_text(console, 5).substr(0, 56), "  \xC0\xC4\xC4\xC4 17 User mit Userlevel im Bereich von 2.5 bis 7.5 ");
  EXPECT_EQ(row_text(console, 5).find_first_not_of(' ', 56), std::string::npos);
}

TEST(Progress, SummaryWithoutProgressIsRejected) {
  Console console = small_console(6, 80, 6);
  ProgressRow progress;
  EXPECT_THROW(show_summary(console, progress, 0, run::LevelRange{}), run::Failure);
  EXPECT_EQ(transcript_text(console), "\n");  // the 71 blanks
}

TEST(Progress, LinesAreCutToANarrowScreen) {
  Console console = small_console(6, 20, 6);
  ProgressRow progress;
  show_progress(console, progress, 800, {"Friedrich-Wilhelm von Hohenstein", "", "06172-88888", "", 1});
  EXPECT_EQ(cursor_row(console), 6);
  EXPECT_EQ(row_text(console, 5), "  800 User: Friedric");
  show_summary(console, progress, 1, run::LevelRange{});
  EXPECT_EQ(row_text(console, 5), "  \xC0\xC4\xC4\xC4 1 User mit Us");
  EXPECT_EQ(cursor_row(console), 6);
}

}  // namespace
}  // namespace teldir::screen
