#pragma once

namespace teldir::run {

// What the process-wide set-up found.
struct ProcessSetup {
  bool output_closed = false;  // standard output was not open when the run began
};

// The set-up a run makes once, before anything else: closed standard
// descriptors are filled, the signals the run ignores are ignored
// (base/signals.h; the ending signals are taken once there is something
// to clean up), and the character type is taken from the locale (only it:
// numbers are read and written the same way in every locale).
ProcessSetup set_up_process();

}  // namespace teldir::run
