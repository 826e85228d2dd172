#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "base/level_range.h"

namespace teldir::screen {

// A screen line put together in a buffer of fixed size, in code page 437:
// the longest progress or summary line is well below its capacity.
inline constexpr std::size_t kLineCapacity = 160;
struct ScreenLine {
  std::array<char, kLineCapacity> bytes{};
  std::size_t size = 0;
  std::string_view text() const { return {bytes.data(), size}; }
};

// " ", the printed number of `number`, "User: ", the name, three blanks
// and the phone: '  3 User: Hans Muster   06151-12345'.
ScreenLine progress_line(int number, std::string_view name, std::string_view phone);

// "  └───", the printed number of `listed`, "User mit Userlevel im Bereich
// von", the lower bound's, "bis" and the upper bound's.
ScreenLine summary_line(int listed, base::LevelRange range);

}  // namespace teldir::screen
