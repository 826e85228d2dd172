#pragma once

#include <string>

#include "run/level_range.h"
#include "screen/console.h"
#include "userfile/user_record.h"

namespace teldir::screen {

// Blanks written before a progress line and before the summary line.
inline constexpr int kProgressBlanks = 61;
inline constexpr int kSummaryBlanks = 71;

// The row the last progress line began on; 0 until the first one.
struct ProgressRow {
  int remembered = 0;
};

// A number as an item of a screen line: its value text and one blank.
std::string printed_number(float value);

// Shows record `number` on the progress row, the row above the cursor,
// replacing the record before it.
void show_progress(Console& console, ProgressRow& progress, int number, const userfile::UserEntry& entry);

// Shows how many users were listed for which range, on the row of the last
// progress line (or below it, when the screen scrolls).
void show_summary(Console& console, const ProgressRow& progress, int listed, run::LevelRange range);

}  // namespace teldir::screen
