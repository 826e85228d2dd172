#pragma once

#include <array>
#include <cstdint>

namespace teldir::base {

// Something that must happen before an ending ends the process: on POSIX
// it runs inside a signal handler, so it may only make async-signal-safe
// calls; on Windows in the console's control handler, a thread of its own.
using Cleanup = void (*)();

// Blocks the break key, broken pipes, the file size limit and a background
// write's stop for the whole run, before anything else: such writes fail
// instead, for the driver and the screen to decide on. One ignored from the
// start (as by nohup) stays ignored. On Windows Ctrl-C and Ctrl-Break are
// swallowed; closing the console or logging off runs the cleanups.
void take_signals();

// Adds `cleanup` to those the endings run, in the order they were added.
// The first one added takes every other signal that would end the process
// and can be caught: from then on it runs the cleanups first and then ends
// the process by the same signal (one found ignored stays so). Until then
// there is nothing to clean up, and such a signal simply ends the process.
// There is room for kMostCleanups; one more is a failure.
inline constexpr int kMostCleanups = 4;
void at_ending_signal(Cleanup cleanup);

// Ends a run that ended well but for a reader of standard output that went
// away, without a word, once the cleanups have run: by SIGPIPE, as GNU
// tools do, or on Windows, which has no such signal, with status 0.
// Returns only when the process was started with SIGPIPE ignored: then it
// is a failure like any other.
void end_without_reader();

// Holds the endings and a stop off while it lives, so that their handlers
// never see a state half changed, or so that nothing needs cleaning up
// after an ending: a step begun under it is finished before an ending that
// came meanwhile is taken, as the object goes.
class HeldSignals {
 public:
  HeldSignals();
  ~HeldSignals();
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

  // An ending came while they were held, and will end the process once they
  // are let go: not a signal the process held off already (the caller may
  // have blocked it) or ignores (as under nohup), which waits for ever or is
  // dropped.
  bool ending_signal_waits() const;

 private:
  // What the holding replaced, as the platform's half keeps it (the
  // signal mask on POSIX).
  std::array<std::uint64_t, 16> before_{};
};

// Shared by the system's halves: runs the cleanups added, in order; safe
// in a signal handler.
void run_cleanups() noexcept;
// The system's half of at_ending_signal, called with the first cleanup:
// from then on the endings run the cleanups (nothing more on Windows,
// whose control handler take_signals set).
void take_ending_signals();

}  // namespace teldir::base
