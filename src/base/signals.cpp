#include "base/signals.h"

#include <array>
#include <atomic>

#include "base/failure.h"

namespace teldir::base {
namespace {

// Every signal whose default action ends the process, except those the run
// ignores (SIGINT, SIGPIPE, SIGXFSZ) and those that cannot be caught; the
// real-time signals are added where the set is made.
constexpr std::array kEndingSignals = {SIGHUP,    SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,
                                       SIGUSR1,   SIGSEGV, SIGUSR2, SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU,
                                       SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS};
constexpr std::array kIgnoredSignals = {SIGINT, SIGPIPE, SIGXFSZ};

std::array<Cleanup, kMostCleanups> g_cleanups{};
// Published after the cleanup it counts is stored.
volatile std::sig_atomic_t g_cleanup_count = 0;

template <typename Each>
void for_each_ending_signal(Each each) {
  for (const int signal_number : kEndingSignals) each(signal_number);
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) each(signal_number);
}

sigset_t ending_signal_set() {
  sigset_t set;
  sigemptyset(&set);
  for_each_ending_signal([&](int signal_number) { sigaddset(&set, signal_number); });
  return set;
}

void on_ending_signal(int signal_number) {
  const int count = g_cleanup_count;
  std::atomic_signal_fence(std::memory_order_acquire);
  for (int i = 0; i < count; ++i) g_cleanups[static_cast<std::size_t>(i)]();
  // Held off until this handler returns, then taken with its own action.
  struct sigaction own {};
  own.sa_handler = SIG_DFL;
  ::sigaction(signal_number, &own, nullptr);
  ::raise(signal_number);
}

// One call in the usual case; a signal found ignored, or already handled
// by something that ran before the program (a sanitizer's runtime), is
// given its action back.
void end_through_cleanups(int signal_number, const struct sigaction& action) {
  struct sigaction before {};
  if (::sigaction(signal_number, &action, &before) != 0) return;
  if (before.sa_handler != SIG_DFL) ::sigaction(signal_number, &before, nullptr);
}

}  // namespace

void take_signals() {
  for (const int signal_number : kIgnoredSignals) on_signal(signal_number, SIG_IGN);
}

void at_ending_signal(Cleanup cleanup) {
  const int count = g_cleanup_count;
  if (count >= kMostCleanups) fail("no room for another cleanup on ending signals");
  g_cleanups[static_cast<std::size_t>(count)] = cleanup;
  std::atomic_signal_fence(std::memory_order_release);
  g_cleanup_count = count + 1;
  if (count > 0) return;
  struct sigaction action {};
  action.sa_handler = on_ending_signal;
  action.sa_mask = ending_signal_set();  // one handler at a time
  for_each_ending_signal([&](int signal_number) { end_through_cleanups(signal_number, action); });
}

void on_signal(int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal_number, &action, nullptr);
}

bool is_ignored(int signal_number) {
  struct sigaction current {};
  return ::sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

HeldSignals::HeldSignals() {
  sigset_t held = ending_signal_set();
  sigaddset(&held, SIGTSTP);
  ::sigprocmask(SIG_BLOCK, &held, &before_);
}

HeldSignals::~HeldSignals() { ::sigprocmask(SIG_SETMASK, &before_, nullptr); }

}  // namespace teldir::base
