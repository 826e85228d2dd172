#pragma once

namespace teldir::base {

inline constexpr float kDefaultLower = 1;
inline constexpr float kDefaultUpper = 32000;

// The security levels the list takes; both bounds are included. Bounds are
// whatever the argument gives: fractional, negative or large.
struct LevelRange {
  float lower = kDefaultLower;
  float upper = kDefaultUpper;
};

}  // namespace teldir::base
