#include "base/holders.h"

#include <algorithm>
#include <thread>

namespace teldir::base {
namespace {

// The run's one bound, spent by every step that waits.
std::chrono::milliseconds g_waited{0};
std::chrono::milliseconds g_next_pause{10};
constexpr std::chrono::milliseconds kLongestPause{500};

}  // namespace

bool wait_for_holder() {
  if (g_waited >= kMostWaitForHolders) return false;
  const std::chrono::milliseconds pause = std::min(g_next_pause, kMostWaitForHolders - g_waited);
  std::this_thread::sleep_for(pause);
  g_waited += pause;
  g_next_pause = std::min(g_next_pause * 2, kLongestPause);
  return true;
}

}  // namespace teldir::base
