#pragma once

#include "screen/console.h"

namespace teldir::screen {

// The console over standard output, in the character set of the locale's
// LC_CTYPE (output_glyphs): drawn on the terminal when standard output is
// one (and not a dumb one, nor one of a single row), else a transcript.
// `output_closed` says that standard output was not open when the run
// began.
Console open_console(bool output_closed);

}  // namespace teldir::screen
