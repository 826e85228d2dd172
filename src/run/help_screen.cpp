/*
 * Prints a fixed German usage text to the console, one table entry per line and in table order.
 */
#include "run/help_screen.h"

#include <array>
#include <string_view>

namespace teldir::run {
namespace {

// The size must follow the number of entries: with 15 declared and 14 given, the last would be an
// empty view and print as an extra blank line, while a sixteenth entry would not compile.
constexpr std::array<std::string_view, 15> kHelpLines = {
    "\xFE HILFE! ",
    "",
    "  TELDIR  /  TELDIR <xxx-yyy>  /  TELDIR <zzz->  /  TELDIR <***>",
    "",
    "  xxx  - min Security Level  Beispiel: TELDIR xxx-yyy",
    "  yyy  - max Security Level            TELDIR xxx-yyy",
    "  zzz  - von Security Level            TELDIR zzz-",
    "  ***  - nur Security Level            TELDIR ***",
    "",
    "  TELDIR arbeitet nur, wenn die USERS.BBS im Directory von TELDIR liegt.",
    "  Erlaubt sind alle Zahlen von 1-32000, wobei die erste Zahl kleiner sein",
    "  muss wie die zweite Zahl. Ohne Angabe des Userlevels wird eine Liste er-",
    "  stellt von Userlevel 1 - 32000.",
    "",
    "",
};

}  // namespace

void show_help(screen::Console& console) {
  for (const std::string_view line : kHelpLines) screen::write_line(console, line);
}

}  // namespace teldir::run
