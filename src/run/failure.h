#pragma once

#include <string>
#include <string_view>
#include <stdexcept>

namespace teldir::run {

// The one kind of run-time failure: a file, the screen or a number in the
// argument went wrong. Thrown anywhere, caught only by the driver, which sends
// the run to its error path.
struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

[[noreturn]] void fail(const std::string& what);

// Fails with `what` followed by the text of the current errno.
[[noreturn]] void fail_system(std::string_view what);

// Writes all of `bytes` to `fd`, riding out interrupted and partial writes
// (and a descriptor left non-blocking by a parent); a failure is thrown.
void write_all(int fd, std::string_view bytes, std::string_view what);

}  // namespace teldir::run
