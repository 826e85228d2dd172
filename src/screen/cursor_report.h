#pragma once

namespace teldir::screen {

// Reads the terminal's answer to "where is the cursor", ESC [ row ; column R,
// one byte at a time, so that not one byte after its final R need be read.
struct CursorReport {
  enum class Step { escape, bracket, row, column, done };
  Step step = Step::escape;
  int row = 0;
  int column = 0;
  int digits = 0;  // of the number being read
};

// Takes the next byte. False when the byte is no part of an answer: the
// reading starts over, with that byte when it is an ESC.
bool take_report_byte(CursorReport& report, char byte);

// Part of an answer has been read, but not its end.
bool report_begun(const CursorReport& report);
bool report_complete(const CursorReport& report);

}  // namespace teldir::screen
