/*
 * Parses a cursor report as a state machine whose whole state is the caller's CursorReport. Each
 * byte either moves the reading on or resets it, so stray bytes ahead of an answer are dropped one
 * by one. A finished reading keeps its numbers until the next byte is taken.
 */
#include "screen/cursor_report.h"

namespace teldir::screen {
namespace {

constexpr char kEscape = '\x1b';
// More digits than any screen has rows or columns: not an answer.
constexpr int kMostDigits = 5;

bool is_digit(char byte) { return byte >= '0' && byte <= '9'; }

bool add_digit(CursorReport& report, int& number, char byte) {
  // Five digits keep the number at 99999 or less, so the int cannot overflow; a sixth is refused
  // and restarts the reading.
  if (report.digits == kMostDigits) return false;
  number = number * 10 + (byte - '0');
  ++report.digits;
  return true;
}

bool start_over(CursorReport& report, char byte) {
  report = CursorReport{};
  // ESC ESC [ 5 ; 1 R thus still reads as row 5, column 1.
  if (byte == kEscape) report.step = CursorReport::Step::bracket;
  return false;
}

}  // namespace

bool take_report_byte(CursorReport& report, char byte) {
  using Step = CursorReport::Step;
  switch (report.step) {
    case Step::escape:
    case Step::done:
      start_over(report, byte);
      return byte == kEscape;
    case Step::bracket:
      if (byte != '[') return start_over(report, byte);
      report.step = Step::row;
      return true;
    case Step::row:
      if (is_digit(byte) && add_digit(report, report.row, byte)) return true;
      if (byte != ';' || report.digits == 0) return start_over(report, byte);
      report.step = Step::column;
      // The count is per number: without this reset an empty column would be accepted.
      report.digits = 0;
      return true;
    case Step::column:
      if (is_digit(byte) && add_digit(report, report.column, byte)) return true;
      if (byte != 'R' || report.digits == 0) return start_over(report, byte);
      report.step = Step::done;
      return true;
  }
  return false;
}

bool report_begun(const CursorReport& report) {
  return report.step != CursorReport::Step::escape && report.step != CursorReport::Step::done;
}

bool report_complete(const CursorReport& report) {
  // Positions count from 1, so ESC [ 0 ; 0 R reaches done but is not complete.
  return report.step == CursorReport::Step::done && report.row > 0 && report.column > 0;
}

}  // namespace teldir::screen
