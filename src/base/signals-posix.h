#pragma once

#include "base/signals.h"

namespace teldir::base {

// Ctrl-Z (SIGTSTP) runs `before_stop` and then stops the process as it
// would have; when the process goes on (SIGCONT, whoever sent it, after any
// stop), `after_stop` runs. Both run inside signal handlers. Once; a
// SIGTSTP the process was started with ignored stays ignored.
void around_stops(Cleanup before_stop, Cleanup after_stop);

}  // namespace teldir::base
