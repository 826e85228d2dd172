#pragma once

#include <string>

namespace teldir::phonelist {

// The text of a number as the list and the screen show it: a sign position
// ('-' or a blank), then at most seven significant digits in plain form
// (' 32000', ' .5', '-2.5') or, for large or very small values, in
// exponent form (' 1E+07', ' 1.234568E-05'). Locale-independent.
std::string value_text(float value);

}  // namespace teldir::phonelist
