#pragma once

#include <csignal>

namespace teldir::base {

// Something that must happen before a signal ends the process: it runs
// inside the signal handler, so it may only make async-signal-safe calls.
using Cleanup = void (*)();

// Holds the break key, broken pipes and the file size limit off for the
// whole run, once, before anything else: such writes fail with EPIPE and
// EFBIG instead, for the driver to decide on. One ignored from the start
// (as by nohup) stays ignored.
void take_signals();

// Adds `cleanup` to those the ending signals run, in the order they were
// added. The first one added takes every other signal that would end the
// process and can be caught: from then on it runs the cleanups first and
// then ends the process by the same signal (one found ignored stays so).
// Until then there is nothing to clean up, and such a signal simply ends
// the process. There is room for kMostCleanups; one more is a failure.
inline constexpr int kMostCleanups = 4;
void at_ending_signal(Cleanup cleanup);

// Ctrl-Z (SIGTSTP) runs `before_stop` and then stops the process as it
// would have; when the process goes on (SIGCONT, whoever sent it, after any
// stop), `after_stop` runs. Both run inside signal handlers. Once; a
// SIGTSTP the process was started with ignored stays ignored.
void around_stops(Cleanup before_stop, Cleanup after_stop);

// Holds SIGTTOU off: a write to the terminal, or waiting for it to take
// what was written, never stops a run in the background; the caller
// decides what such a run may write (tcgetpgrp, stty tostop).
void hold_off_output_stops();

// Ends the process by `signal_number`, one the run holds off, as its
// default action would, once the cleanups of the ending signals have run.
// Returns only when the process was started with that signal ignored.
void end_by_signal(int signal_number);

// Holds the ending signals and Ctrl-Z off while it lives, so that their
// handlers never see a state half changed, or so that nothing needs
// cleaning up after a signal: a step begun under it is finished before a
// signal that came meanwhile is taken, as the object goes.
class HeldSignals {
 public:
  HeldSignals();
  ~HeldSignals();
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

  // An ending signal came while they were held, and will end the process
  // once they are let go: not one the process held off already (the caller
  // may have blocked it) or ignores (as under nohup), which waits for ever
  // or is dropped.
  bool ending_signal_waits() const;

 private:
  sigset_t before_{};
};

}  // namespace teldir::base
