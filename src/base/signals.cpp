/*
 * Keeps a fixed table of cleanups, added one at a time and run in order up to an atomic count.
 */
#include "base/signals.h"

#include <array>
#include <atomic>
#include <cstddef>

#include "base/failure.h"

namespace teldir::base {
namespace {

std::array<Cleanup, kMostCleanups> g_cleanups{};
// Published after the cleanup it counts is stored; read in signal handlers.
std::atomic<int> g_cleanup_count = 0;
// A handler waiting for a lock that the code it interrupted holds would never return.
static_assert(std::atomic<int>::is_always_lock_free);

}  // namespace

void at_ending_signal(Cleanup cleanup) {
  const int count = g_cleanup_count.load(std::memory_order_relaxed);
  if (count >= kMostCleanups) fail("no room for another cleanup on ending signals");
  g_cleanups[static_cast<std::size_t>(count)] = cleanup;
  g_cleanup_count.store(count + 1, std::memory_order_release);
  // Comes after the store, so that a handler set here already finds the first cleanup counted.
  if (count == 0) take_ending_signals();
}

void run_cleanups() noexcept {
  const int count = g_cleanup_count.load(std::memory_order_acquire);
  for (int i = 0; i < count; ++i) g_cleanups[static_cast<std::size_t>(i)]();
}

}  // namespace teldir::base
