#include "screen/progress.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/failure.h"
#include "support/consoles.h"

namespace teldir::screen {
namespace {

using testing::TranscriptConsole;

// Every cell of the screen, and the cursor.
std::string screen_of(const Console& console) {
  std::string cells;
  for (int row = 1; row <= console.rows; ++row) {
    for (int column = 1; column <= console.columns; ++column) {
      const Cell cell = cell_at(row_at(console.screen, row), column);
      cells += static_cast<char>(cell.byte);
      cells += cell.known ? '+' : '?';
    }
  }
  return cells + "@" + std::to_string(console.cursor_row) + "," + std::to_string(console.cursor_column);
}

// A rendering that is due when the test says so and keeps the screen as it
// was at every change it is told of: what a terminal would have drawn.
struct WatchingRendering final : Rendering {
  void changed(const Console& console) override { told.push_back(screen_of(console)); }
  bool frame_due() const override { return due; }
  bool shows_frames() const override { return true; }
  void scrolling(const Console&) override {}
  void bell(const Console&) override {}
  void pause(const Console&) override {}
  void normal_colours(const Console&) override {}
  void finish(const Console&) override {}

  bool due = true;
  std::vector<std::string> told;
};

struct WatchedConsole {
  WatchedConsole() {
    auto watching = std::make_unique<WatchingRendering>();
    rendering = watching.get();
    console = make_console(8, 30, 6, 1, std::move(watching));
  }
  Console console;
  WatchingRendering* rendering = nullptr;
};

// Long and short lines in turn, one cut to the screen's width, one
// without a phone number.
struct Shown {
  std::string_view name;
  std::string_view phone;
};
const std::vector<Shown> kEntries = {
    {"Friedrich-Wilhelm von Hohenstein", "06172-88888"},
    {"Bo", "1"},
    {"Hans Muster", ""},
    {"Karl-Heinz Lehmann", "0611-121212"},
    {"X", "2"},
};

// Whatever rows are left out, the rendering is told of the due ones and the
// last one, each once and whole, and each time the screen is the one it
// would be had every row been shown.
TEST(Progress, RowsLeftOutChangeNoScreenThatIsShown) {
  WatchedConsole every;
  ProgressRow every_progress;
  std::vector<std::string> after_each;
  for (std::size_t i = 0; i < kEntries.size(); ++i) {
    show_progress(every.console, every_progress, static_cast<int>(i + 1), kEntries[i].name, kEntries[i].phone);
    after_each.push_back(screen_of(every.console));
  }
  // For each record: due (1) or not (0).
  for (const std::string due : {"00000", "11111", "10010", "01000", "00001", "10000"}) {
    WatchedConsole c;
    ProgressRow progress;
    std::vector<std::string> want;
    for (std::size_t i = 0; i < kEntries.size(); ++i) {
      const bool last = i + 1 == kEntries.size();
      c.rendering->due = due[i] == '1';
      show_progress(c.console, progress, static_cast<int>(i + 1), kEntries[i].name, kEntries[i].phone, !last);
      if (c.rendering->due || last) want.push_back(after_each[i]);
    }
    EXPECT_EQ(c.rendering->told, want) << "due: " << due;
    EXPECT_EQ(screen_of(c.console), after_each.back()) << "due: " << due;
    EXPECT_EQ(progress.remembered, 6) << "due: " << due;
  }
}

TEST(Progress, ReplacesTheRowAboveTheCursorForEveryRecord) {
  TranscriptConsole c(10, 80, 5);
  ProgressRow progress;
  show_progress(c.console, progress, 1, "A Very Long User Name Indeed", "0123-456789");
  show_progress(c.console, progress, 2, "Bo", "1");
  EXPECT_EQ(progress.remembered, 5);
  EXPECT_EQ(c.console.cursor_row, 5);
  EXPECT_EQ(c.text(), "");  // the progress row is above the run's first row
  const std::string row = c.row_text(4);
  EXPECT_EQ(row.substr(0, 19), "  2 User: Bo   1   ");
  EXPECT_EQ(row.find_first_not_of(' ', 16), std::string::npos);  // nothing of the longer line stays
}

TEST(Progress, SummaryOnTheBottomRowKeepsTheLastProgressLine) {
  TranscriptConsole c(6, 80, 6);
  ProgressRow progress;
  show_progress(c.console, progress, 3, "Hans Muster", "06151-12345");
  blank_summary_row(c.console);
  show_summary(c.console, progress, 17, base::LevelRange{2.5f, 7.5f});
  EXPECT_EQ(c.console.cursor_row, 6);
  EXPECT_EQ(c.row_text(4).substr(0, 36), "  3 User: Hans Muster   06151-12345 ");
  EXPECT_EQ(c.row_text(5).substr(0, 56), "  \xC0\xC4\xC4\xC4 17 User mit Userlevel im Bereich von 2.5 bis 7.5 ");
  EXPECT_EQ(c.row_text(5).find_first_not_of(' ', 56), std::string::npos);
}

TEST(Progress, SummaryMidScreenReplacesTheLastProgressLine) {
  TranscriptConsole c(10, 80, 5);
  ProgressRow progress;
  show_progress(c.console, progress, 1, "Hans Muster", "06151-12345");
  blank_summary_row(c.console);
  show_summary(c.console, progress, 1, base::LevelRange{});
  EXPECT_EQ(c.console.cursor_row, 5);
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
  show_progress(c.console, progress, 800, "Friedrich-Wilhelm von Hohenstein", "06172-88888");
  EXPECT_EQ(c.console.cursor_row, 6);
  EXPECT_EQ(c.row_text(5), "  800 User: Friedric");
  blank_summary_row(c.console);
  show_summary(c.console, progress, 1, base::LevelRange{});
  EXPECT_EQ(c.row_text(5), "  \xC0\xC4\xC4\xC4 1 User mit Us");
  EXPECT_EQ(c.console.cursor_row, 6);
}

}  // namespace
}  // namespace teldir::screen
