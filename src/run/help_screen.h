#pragma once

#include "screen/console.h"

namespace teldir::run {

// The help screen, written right after the banner.
void show_help(screen::Console& console);

}  // namespace teldir::run
