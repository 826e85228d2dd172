// Any command tail through the argument reader: normalising, the range and
// its text. Nothing but the run's failure may be thrown (anything else ends
// the process), and what the reader gives must hold together.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/failure.h"
#include "base/number_text.h"
#include "run/command_line.h"

namespace {

using namespace teldir;

void require(bool holds) {
  if (!holds) std::abort();
}

// A bound's value text, read back as a number, is the bound to the seven
// digits the text keeps.
void require_read_back(float bound) {
  const float back = base::number_value(base::value_text(bound));
  const double error = std::fabs(static_cast<double>(back) - static_cast<double>(bound));
  require(error <= 6e-7 * std::fabs(static_cast<double>(bound)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view tail(reinterpret_cast<const char*>(data), size);
  const std::string argument = run::normalise_argument(tail);
  require(run::normalise_argument(argument) == argument);
  try {
    const run::Request request = run::parse_range(argument);
    if (request.kind == run::Request::Kind::help) return 0;
    const base::LevelRange range = request.range;
    require(range.upper > 0);
    require(range.lower != 0);
    require((range.lower > range.upper) == (request.kind == run::Request::Kind::inverted));
    require_read_back(range.lower);
    require_read_back(range.upper);
  } catch (const base::Failure&) {
  }
  return 0;
}
