#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "base/level_range.h"

namespace teldir::run {

// 'a'-'z' as 'A'-'Z' (and back); every other byte, code page 437 letters included, as
// it is: the argument is upper-cased by this rule, and the board's file
// names are matched by it.
constexpr char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The longest command tail the system hands over.
inline constexpr std::size_t kCommandTailLength = 126;

// What the command line asks for.
struct Request {
  enum class Kind {
    list,            // a list of `range`
    help,            // "/?", "?", "/H", "H", "--HELP", "-H" or "-?"
    inverted,        // a lower bound above the upper one: the help screen
    unknown_option,  // "--" and a letter, but not an option the program knows: the help screen
  };
  Kind kind = Kind::list;
  base::LevelRange range;
  std::string text;    // the range as the screen shows it: ' 10 - 20'
  std::string option;  // an unknown option as the command tail spells it, shown as a report shows it
};

// Whether the command tail asks for the program's name and version alone.
bool asks_for_version(std::string_view command_tail);

// The program's arguments joined with single blanks, as the command tail
// the run reads its argument from, cut to kCommandTailLength. It is held
// in place, so that taking it cannot run short of memory before the run
// has begun.
struct CommandTail {
  std::array<char, kCommandTailLength> bytes{};
  std::size_t size = 0;

  std::string_view text() const { return {bytes.data(), size}; }
};

CommandTail command_tail(int argc, const char* const* argv);

// Drops leading blanks, upper-cases 'a'-'z' and nothing else, and ends the
// text at the first CR or NUL; trailing blanks stay.
std::string normalise_argument(std::string_view tail);

// What a normalised argument asks for; the bounds may fail as
// base::number_value does. A first word "--" ends the options: what follows
// is bounds, never help or an option.
Request parse_range(std::string_view argument);

// What the command tail asks for: its argument normalised and parsed, and
// an unknown option kept as typed.
Request read_command_line(std::string_view command_tail);

// Why a request that shows the help screen in place of a list refused the
// argument, as one line for standard error: an unknown option or an
// inverted range.
std::string refusal(const Request& request);

}  // namespace teldir::run
