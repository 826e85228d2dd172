#include "run/command_line.h"

#include <algorithm>
#include <array>

#include "base/failure.h"
#include "base/number_text.h"

namespace teldir::run {
namespace {

constexpr std::array<std::string_view, 7> kHelpRequests = {"/?", "?", "/H", "H", "--HELP", "-H", "-?"};

bool is_help_request(std::string_view argument) {
  return std::find(kHelpRequests.begin(), kHelpRequests.end(), argument) != kHelpRequests.end();
}

// "--" and a letter, as a Linux user types an option; "--5" is a range.
bool is_option(std::string_view argument) {
  return argument.size() > 2 && argument.starts_with("--") && argument[2] >= 'A' && argument[2] <= 'Z';
}

// "--" as the first word of the command tail ends the options, as in any
// Linux tool: what follows it is read as bounds, even "-20" or "--help".
bool ends_options(std::string_view argument) { return argument == "--" || argument.starts_with("-- "); }

// The value text of the lower bound, " -", the value text of the upper one.
std::string range_text(base::LevelRange range) {
  return base::value_text(range.lower) + " -" + base::value_text(range.upper);
}

Request bounds_request(std::string_view argument) {
  Request request;
  const std::size_t dash = argument.find('-');
  const float first = base::number_value(argument);
  const float second = base::number_value(dash == std::string_view::npos ? argument : argument.substr(dash + 1));
  request.range.lower = first == 0 ? base::kDefaultLower : first;
  request.range.upper = second > 0 ? second : base::kDefaultUpper;
  request.text = range_text(request.range);
  if (request.range.lower > request.range.upper) request.kind = Request::Kind::inverted;
  return request;
}

// A bound as a failure line names it: its value text without the blank
// that stands for a plus sign.
std::string bound_text(float bound) {
  std::string text = base::value_text(bound);
  if (text.front() == ' ') text.erase(0, 1);
  return text;
}

// The first word of the command tail, as typed.
std::string first_word(std::string_view command_tail) {
  command_tail.remove_prefix(std::min(command_tail.find_first_not_of(' '), command_tail.size()));
  std::string word;
  for (const char c : command_tail.substr(0, command_tail.find(' '))) word += base::shown_in_report(c);
  return word;
}

}  // namespace

CommandTail command_tail(int argc, const char* const* argv) {
  CommandTail tail;
  auto add = [&tail](std::string_view text) {
    const std::size_t count = std::min(text.size(), tail.bytes.size() - tail.size);
    std::copy_n(text.data(), count, tail.bytes.data() + tail.size);
    tail.size += count;
  };
  for (int index = 1; index < argc && tail.size < tail.bytes.size(); ++index) {
    if (index > 1) add(" ");
    add(argv[index]);
  }
  return tail;
}

std::string normalise_argument(std::string_view tail) {
  tail = tail.substr(0, tail.find_first_of(std::string_view("\r\0", 2)));
  tail.remove_prefix(std::min(tail.find_first_not_of(' '), tail.size()));
  std::string argument(tail);
  for (char& c : argument) c = ascii_upper(c);
  return argument;
}

bool asks_for_version(std::string_view command_tail) { return normalise_argument(command_tail) == "--VERSION"; }

Request parse_range(std::string_view argument) {
  if (ends_options(argument)) return bounds_request(argument.substr(2));
  Request request;
  if (is_help_request(argument)) {
    request.kind = Request::Kind::help;
    return request;
  }
  if (is_option(argument)) {
    request.kind = Request::Kind::unknown_option;
    return request;
  }
  return bounds_request(argument);
}

Request read_command_line(std::string_view command_tail) {
  Request request = parse_range(normalise_argument(command_tail));
  if (request.kind == Request::Kind::unknown_option) request.option = first_word(command_tail);
  return request;
}

std::string refusal(const Request& request) {
  if (request.kind == Request::Kind::unknown_option) {
    // The options this program knows stand alone.
    const std::string known = normalise_argument(request.option);
    if (known == "--HELP" || known == "--VERSION") return "option '" + request.option + "' takes no argument";
    return "unknown option '" + request.option + "'";
  }
  return "lower bound " + bound_text(request.range.lower) + " is above upper bound " + bound_text(request.range.upper);
}

}  // namespace teldir::run
