#include "base/signals-posix.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "base/failure.h"

namespace teldir::base {
namespace {

// Every signal whose default action ends the process, except those the run
// holds off (SIGINT, SIGPIPE, SIGXFSZ) and those that cannot be caught; the
// real-time signals are added where the set is made.
constexpr std::array kEndingSignals = {SIGHUP,    SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,
                                       SIGUSR1,   SIGSEGV, SIGUSR2, SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU,
                                       SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS};
constexpr std::array kHeldOffSignals = {SIGINT, SIGPIPE, SIGXFSZ, SIGTTOU};

// HeldSignals keeps the mask it replaced in a member the header can name.
static_assert(sizeof(sigset_t) <= sizeof(std::array<std::uint64_t, 16>) && alignof(sigset_t) <= alignof(std::uint64_t));

// What a stop and going on run; set once, before their handlers.
Cleanup g_before_stop = nullptr;
Cleanup g_after_stop = nullptr;

// Calls `handler` on `signal_number` (SIG_DFL too). A call the signal
// interrupts is not restarted: a write held up when the process stopped
// must be looked at again once it goes on.
void on_signal(int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = 0;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal_number, &action, nullptr);
}

void on_continue(int) {
  const int saved_errno = errno;
  g_after_stop();
  errno = saved_errno;
}

void on_stop(int signal_number) {
  const int saved_errno = errno;
  g_before_stop();
  on_signal(signal_number, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, signal_number);
  ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  ::raise(signal_number);  // the process stops here until SIGCONT, which runs on_continue
  on_signal(signal_number, on_stop);
  errno = saved_errno;
}

bool is_ignored(int signal_number) {
  struct sigaction current {};
  return ::sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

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
  run_cleanups();
  // Held off until this handler returns, then taken with its own action.
  on_signal(signal_number, SIG_DFL);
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

// Ends the process by `signal_number`, one the run holds off, as its
// default action would, once the cleanups have run. Returns only when the
// process was started with that signal ignored.
void end_by_signal(int signal_number) {
  if (is_ignored(signal_number)) return;
  sigset_t ending = ending_signal_set();
  ::sigprocmask(SIG_BLOCK, &ending, nullptr);  // the cleanups run once
  run_cleanups();
  on_signal(signal_number, SIG_DFL);
  sigset_t own;
  sigemptyset(&own);
  sigaddset(&own, signal_number);
  ::raise(signal_number);
  ::sigprocmask(SIG_UNBLOCK, &own, nullptr);  // the process ends here
}

}  // namespace

void take_signals() {
  sigset_t held_off;
  sigemptyset(&held_off);
  for (const int signal_number : kHeldOffSignals) sigaddset(&held_off, signal_number);
  ::sigprocmask(SIG_BLOCK, &held_off, nullptr);
}

void take_ending_signals() {
  struct sigaction action {};
  action.sa_handler = on_ending_signal;
  action.sa_mask = ending_signal_set();  // one handler at a time
  for_each_ending_signal([&](int signal_number) { end_through_cleanups(signal_number, action); });
}

void around_stops(Cleanup before_stop, Cleanup after_stop) {
  if (g_before_stop != nullptr) fail("the stops have their cleanups already");
  g_before_stop = before_stop;
  g_after_stop = after_stop;
  std::atomic_signal_fence(std::memory_order_release);
  if (!is_ignored(SIGTSTP)) on_signal(SIGTSTP, on_stop);
  on_signal(SIGCONT, on_continue);
}

void end_without_reader() { end_by_signal(SIGPIPE); }

HeldSignals::HeldSignals() {
  sigset_t held = ending_signal_set();
  sigaddset(&held, SIGTSTP);
  sigset_t before;
  ::sigprocmask(SIG_BLOCK, &held, &before);
  std::memcpy(before_.data(), &before, sizeof before);
}

HeldSignals::~HeldSignals() {
  sigset_t before;
  std::memcpy(&before, before_.data(), sizeof before);
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
}

bool HeldSignals::ending_signal_waits() const {
  sigset_t before;
  std::memcpy(&before, before_.data(), sizeof before);
  sigset_t waiting;
  if (::sigpending(&waiting) != 0) return false;
  bool waits = false;
  for_each_ending_signal([&](int signal_number) {
    waits = waits || (sigismember(&waiting, signal_number) == 1 && sigismember(&before, signal_number) == 0 &&
                      !is_ignored(signal_number));
  });
  return waits;
}

}  // namespace teldir::base
