#pragma once

#include <csignal>
#include <string_view>

namespace teldir::base {

// Writes all of `bytes` to `fd`, riding out interrupted and partial writes
// (and a descriptor left non-blocking by a parent). A failure is thrown,
// named `what`.
void write_all(int fd, std::string_view bytes, std::string_view what);

// The same, but gives up when a write is interrupted by a signal whose
// handler set `give_up`: the bytes not written yet are not sent, and false
// is returned.
bool write_all_unless(int fd, std::string_view bytes, std::string_view what, const volatile std::sig_atomic_t& give_up);

}  // namespace teldir::base
