// Any command tail through the argument reader: normalising, the range and
// its text. The only failures allowed are overflow and type mismatch.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "run/failure.h"
#include "run/level_range.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace teldir::run;
  const std::string_view tail(reinterpret_cast<const char*>(data), size);
  try {
    const RangeRequest request = parse_range(normalise_argument(tail));
    if (request.kind != RangeRequest::Kind::help) {
      if (request.text != range_text(request.range)) std::abort();
      if (!(request.range.upper > 0)) std::abort();
      if (request.range.lower == 0) std::abort();
      if ((request.range.lower > request.range.upper) != (request.kind == RangeRequest::Kind::inverted)) {
        std::abort();
      }
    }
  } catch (const Failure&) {
  }
  return 0;
}
