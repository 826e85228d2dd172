#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "base/level_range.h"

namespace teldir::run {

// The longest command tail the system hands over.
inline constexpr std::size_t kCommandTailLength = 126;

// What the argument asks for.
struct RangeRequest {
  enum class Kind {
    list,            // a list of `range`
    help,            // "/?", "?", "/H", "H", "--HELP", "-H" or "-?"
    inverted,        // a lower bound above the upper one: the help screen
    unknown_option,  // "--" and a letter, but not an option the program knows: the help screen
  };
  Kind kind = Kind::list;
  base::LevelRange range;
  std::string text;  // the range as the screen shows it: ' 10 - 20'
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

// The value of the number at the start of `text`; 0 when there is none.
// A number beyond single precision (overflow) or breaking its type mark
// (type mismatch) is a run-time failure.
float number_value(std::string_view text);

// The range a normalised argument gives; may fail as number_value does.
// A first word "--" ends the options: what follows is bounds, never help
// or an option.
RangeRequest parse_range(std::string_view argument);

// The value text of the lower bound, " -", the value text of the upper one.
std::string range_text(base::LevelRange range);

// Why a request that shows the help screen in place of a list refused the
// argument, as one line for standard error: an unknown option (named as
// the command tail spells it) or an inverted range.
std::string refusal(const RangeRequest& request, std::string_view command_tail);

}  // namespace teldir::run
