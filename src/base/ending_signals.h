#pragma once

namespace teldir::base {

// Something that must happen before the process ends by SIGTERM, SIGHUP or
// SIGQUIT: it runs inside the signal handler, so it may only make
// async-signal-safe calls.
using Cleanup = void (*)();

// Registers `cleanup` (at most four in all); the first call installs the
// handler for each of those signals that the process was not started with
// ignored. On one of them every cleanup runs, in the order they were
// registered, and then the signal's own action ends the process.
void at_ending_signal(Cleanup cleanup);

// The process was started with this signal ignored (as by nohup): it is
// left so.
bool is_ignored(int signal_number);

}  // namespace teldir::base
