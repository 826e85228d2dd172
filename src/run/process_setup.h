#pragma once

namespace teldir::run {

// What the process-wide set-up found.
struct ProcessSetup {
  bool output_closed = false;  // standard output was not open when the run began
};

// The set-up a run makes once, before anything else: closed standard
// descriptors (on Windows: handles) are filled, the signals the run
// ignores are ignored (base/signals.h; those that end a run are taken once
// there is something to clean up). The locale's character set is the console's to take
// (screen/output_charset.h).
ProcessSetup set_up_process();

}  // namespace teldir::run
