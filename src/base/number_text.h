#pragma once

// The two rules by which the program turns numbers into text and text into
// numbers, one the mirror of the other: the list, the screen and the
// argument's failures write numbers by the first, the argument is read by
// the second. Both are the same in every locale.

#include <string>
#include <string_view>

namespace teldir::base {

// The text of a number as the list and the screen show it: a sign position
// ('-' or a blank), then at most seven significant digits in plain form
// (' 32000', ' .5', '-2.5') or, for large or very small values, in
// exponent form (' 1E+07', ' 1.234568E-05'). Locale-independent.
std::string value_text(float value);

// The value of the number at the start of `text`; 0 when there is none.
// A number beyond single precision (overflow) or breaking its type mark
// (type mismatch) is a run-time failure.
float number_value(std::string_view text);

// A byte of the argument as a line on standard error shows it: bytes that
// are not printable ASCII as '?', so that none acts on the screen.
char shown_in_report(char c);

}  // namespace teldir::base
