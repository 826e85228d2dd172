/*
 * Keeps a small fixed table of callbacks and runs it from a signal handler before letting the
 * signal end the process. Registration fills the table and the handler reads it, so the count is
 * what tells the handler which slots are ready.
 */
#include "base/ending_signals.h"

#include <array>
#include <csignal>

namespace teldir::base {
namespace {

constexpr std::array<int, 3> kEndingSignals = {SIGTERM, SIGHUP, SIGQUIT};
constexpr int kMostCleanups = 4;

std::array<Cleanup, kMostCleanups> g_cleanups{};
volatile std::sig_atomic_t g_cleanup_count = 0;

void on_ending_signal(int signal_number) {
  for (int i = 0; i < g_cleanup_count; ++i) g_cleanups[static_cast<std::size_t>(i)]();
  std::signal(signal_number, SIG_DFL);
  // This signal is blocked while its handler runs, so the raised one stays pending and takes the
  // default action on return.
  std::raise(signal_number);
}

void install_handler() {
  struct sigaction action {};
  action.sa_handler = on_ending_signal;
  sigemptyset(&action.sa_mask);
  for (const int signal_number : kEndingSignals) sigaddset(&action.sa_mask, signal_number);
  for (const int signal_number : kEndingSignals) {
    if (!is_ignored(signal_number)) ::sigaction(signal_number, &action, nullptr);
  }
}

}  // namespace

bool is_ignored(int signal_number) {
  struct sigaction current {};
  return ::sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

void at_ending_signal(Cleanup cleanup) {
  if (g_cleanup_count == 0) install_handler();
  if (g_cleanup_count >= kMostCleanups) return;
  g_cleanups[static_cast<std::size_t>(g_cleanup_count)] = cleanup;
  // Raised only after the slot is filled: a signal arriving in between never calls an empty slot.
  g_cleanup_count = g_cleanup_count + 1;
}

}  // namespace teldir::base
