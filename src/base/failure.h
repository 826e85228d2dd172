#pragma once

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
  // Standard output's reader has gone away: a run that otherwise ended well
  // ends by SIGPIPE, as a program that does not catch it would.
  bool reader_gone = false;
};

[[noreturn]] void fail(const std::string& what);

// Fails with `what`, ": " and the cause of the system's last error, in the
// same words on every system ("Permission denied").
[[noreturn]] void fail_system(std::string_view what);

}  // namespace teldir::base
