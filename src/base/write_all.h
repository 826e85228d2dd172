#pragma once

#include <string_view>

namespace teldir::base {

// Writes all of `bytes` to `fd`, riding out interrupted and partial writes
// (and a descriptor left non-blocking by a parent). A failure is thrown,
// named `what`.
void write_all(int fd, std::string_view bytes, std::string_view what);

}  // namespace teldir::base
