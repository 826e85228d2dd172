#pragma once

#include <string>
#include <string_view>

#include "base/level_range.h"
#include "screen/console.h"

namespace teldir::screen {

// Blanks written before a progress line and before the summary line.
inline constexpr int kProgressBlanks = 61;
inline constexpr int kSummaryBlanks = 71;

// The cursor's row when the last progress line began, the row below that
// line; 0 until the first one.
struct ProgressRow {
  int remembered = 0;
};

// Whether the progress line of a record would be put together now: the
// last record's always is; one with more to follow only when the rendering
// would show it now. A record whose line is not wanted need not even be
// read.
bool progress_wanted(const Console& console, bool more_follow);

// The first of `total` records whose progress line may be wanted: the last
// when only the finished screen is shown (unless the cursor is on the top
// row), the first otherwise. Those before it need not be looked at.
int first_progress_wanted(const Console& console, int total);

// Shows record `number` on the progress row, the row above the cursor,
// replacing the record before it. When `more_follow`, a row that the
// rendering would not show now is not put together at all: the next
// record's replaces it, and the last record's is always shown, so the
// screen ends as if every row had been.
void show_progress(Console& console, ProgressRow& progress, int number, std::string_view name, std::string_view phone,
                   bool more_follow = false);

// Blanks the cursor's row for the summary and ends it; on the bottom row
// the screen scrolls, so the last progress line stays in sight.
void blank_summary_row(Console& console);

// Shows how many users were listed for which range, on the row of the last
// progress line (the blanked row, when the screen scrolled). With no
// progress line there is no such row: the cursor move is rejected.
void show_summary(Console& console, const ProgressRow& progress, int listed, base::LevelRange range);

}  // namespace teldir::screen
