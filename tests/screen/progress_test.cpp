#include "screen/progress.h"

#include <gtest/gtest.h>

#include "base/failure.h"
#include "support/consoles.h"

namespace teldir::screen {
namespace {

using testing::TranscriptConsole;

TEST(Progress, ReplacesTheRowAboveTheCursorForEveryRecord) {
  TranscriptConsole c(10, 80, 5);
  ProgressRow progress;
  show_progress(c.console, progress, 1, {"A Very Long User Name Indeed", "", "0123-456789", "", 1});
  show_progress(c.console, progress, 2, {"Bo", "", "1", "", 1});
  EXPECT_EQ(progress.remembered, 5);
  EXPECT_EQ(cursor_row(c.console), 5);
  EXPECT_EQ(c.text(), "");  // the progress row is above the run's first row
  const std::string row = c.row_text(4);
  EXPECT_EQ(row.substr(0, 19), "  2 User: Bo   1   ");
  EXPECT_EQ(row.find_first_not_of(' ', 16), std::string::npos);  // nothing of the longer line stays
}

TEST(Progress, SummaryOnTheBottomRowKeepsTheLastProgressLine) {
  TranscriptConsole c(6, 80, 6);
  ProgressRow progress;
  show_progress(c.console, progress, 3, {"Hans Muster", "", "06151-12345", "", 1});
  blank_summary_row(c.console);
  show_summary(c.console, progress, 17, base::LevelRange{2.5f, 7.5f});
  EXPECT_EQ(cursor_row(c.console), 6);
  EXPECT_EQ(c.row_text(4).substr(0, 36), "  3 User: Hans Muster   06151-12345 ");
  EXPECT_EQ(c.row_text(5).substr(0, 56), "  \xC0\xC4\xC4\xC4 17 User mit Userlevel im Bereich von 2.5 bis 7.5 ");
  EXPECT_EQ(c.row_text(5).find_first_not_of(' ', 56), std::string::npos);
}

TEST(Progress, SummaryMidScreenReplacesTheLastProgressLine) {
  TranscriptConsole c(10, 80, 5);
  ProgressRow progress;
  show_progress(c.console, progress, 1, {"Hans Muster", "", "06151-12345", "", 1});
  blank_summary_row(c.console);
  show_summary(c.console, progress, 1, base::LevelRange{});
  EXPECT_EQ(cursor_row(c.console), 5);
  EXPECT_EQ(c.row_text(4).substr(0, 55), "  \xC0\xC4\xC4\xC4 1 User mit Userlevel im Bereich von 1 bis 32000 ");
  EXPECT_EQ(c.row_text(5), std::string(71, ' ') + std::string(9, '.'));  // the 71 blanks; the rest as the run found it
}

TEST(Progress, SummaryWithoutProgressIsRejected) {
  TranscriptConsole c(6, 80, 6);
  ProgressRow progress;
  blank_summary_row(c.console);
  EXPECT_THROW(show_summary(c.console, progress, 0, base::LevelRange{}), base::Failure);
  EXPECT_EQ(c.text(), "\n");  // the 71 blanks
}

TEST(Progress, LinesAreCutToANarrowScreen) {
  TranscriptConsole c(6, 20, 6);
  ProgressRow progress;
  show_progress(c.console, progress, 800, {"Friedrich-Wilhelm von Hohenstein", "", "06172-88888", "", 1});
  EXPECT_EQ(cursor_row(c.console), 6);
  EXPECT_EQ(c.row_text(5), "  800 User: Friedric");
  blank_summary_row(c.console);
  show_summary(c.console, progress, 1, base::LevelRange{});
  EXPECT_EQ(c.row_text(5), "  \xC0\xC4\xC4\xC4 1 User mit Us");
  EXPECT_EQ(cursor_row(c.console), 6);
}

}  // namespace
}  // namespace teldir::screen
