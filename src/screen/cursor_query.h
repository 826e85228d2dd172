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

struct CursorPosition {
  int row = 0;
  int column = 1;
};

// Where the cursor stands, asked of the controlling terminal once;
// `bottom_row` when keys are already waiting to be read (they are the
// shell's) or the terminal does not answer in time. Only the answer is
// read, never a key typed after it; the terminal is kept quiet until an
// answer that comes late is taken by take_late_answer.
CursorPosition cursor_position(int bottom_row);

// An answer that came after the wait would otherwise reach the shell as
// typed keys: what has arrived of it by now is read, and the terminal's
// settings given back.
void take_late_answer();

// For the signal handlers, async-signal-safe: the terminal's settings as
// they were before the query, and quiet again after a stop.
void give_back_settings_now();
void quieten_again_now();

// For the stop's handler, async-signal-safe: while the terminal's answer
// is awaited, a stop would give the terminal back to the shell with the
// answer still on its way, and the shell would take it as typed keys. The
// stop waits instead (false), and is taken as soon as the wait is over.
bool may_stop_now();

// For the ending signals' handler, async-signal-safe: an answer awaited
// would come when the run has ended, and the shell would take it as typed
// keys; it is read first, for as long as the wait would have lasted.
void take_awaited_answer_now();

}  // namespace teldir::screen
