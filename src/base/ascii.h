#pragma once

namespace teldir::base {

// 'a'-'z' as 'A'-'Z'; every other byte, code page 437 letters included, as
// it is.
constexpr char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace teldir::base
