#pragma once

#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

namespace teldir::base {

// The one kind of run-time failure: a file, the screen or a number in the
// argument went wrong. Its text names what failed and why, as the line the
// run reports it with ("USERS.TXT: Permission denied"). Thrown anywhere,
// caught only by the driver, which sends the run to its error path.
struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

[[noreturn]] void fail(const std::string& what);

// Fails with `what`, ": " and the text of the current errno.
[[noreturn]] void fail_system(std::string_view what);

// Takes every step in order, even when one before it failed, and then
// passes on the first failure: used where each step must happen whatever
// became of the others, as in closing what the run holds open.
template <typename... Steps>
void take_every_step(Steps&&... steps) {
  std::exception_ptr first;
  const auto take = [&first](auto&& step) {
    try {
      step();
    } catch (const Failure&) {
      if (!first) first = std::current_exception();
    }
  };
  (take(steps), ...);
  if (first) std::rethrow_exception(first);
}

}  // namespace teldir::base
