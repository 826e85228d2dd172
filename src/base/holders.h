#pragma once

#include <chrono>

namespace teldir::base {

// Other programs hold a board's files for moments: a virus scanner, the
// search indexer, a second run. A step that one of them blocks is tried
// again after a pause, the pauses growing, until the run has waited this
// long in all, for all the holders it met together; a backup that holds a
// file for minutes is not waited for.
inline constexpr std::chrono::milliseconds kMostWaitForHolders{5000};

// Pauses before the next try of a step that a holder blocked. False, at
// once, when the run has waited its bound: the step then fails as it would
// have without the wait.
bool wait_for_holder();

}  // namespace teldir::base
