#pragma once

#include <string>

#include "screen/console.h"

namespace teldir::screen {

// The rows the run wrote, from its first row down to the row above the
// cursor (and the cursor's row when it holds text), each without its
// trailing blanks and ended by LF, shown as a terminal would show them.
std::string transcript_text(const Console& console);

}  // namespace teldir::screen
