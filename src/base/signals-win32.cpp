#include "base/signals.h"

#include <atomic>

#include <windows.h>

namespace teldir::base {
namespace {

std::atomic<bool> g_cleaned_up = false;
// A close, logoff or shutdown event came: it waits for what is held.
std::atomic<bool> g_ending_came = false;

// What HeldSignals holds and the control handler waits for; the run's
// thread may take it again while it holds it.
struct Hold {
  Hold() { ::InitializeCriticalSection(&section); }
  CRITICAL_SECTION section{};
};

CRITICAL_SECTION* hold() {
  static Hold held;
  return &held.section;
}

// Once, whichever of the control handler and the run's thread comes first.
void run_cleanups_once() {
  if (!g_cleaned_up.exchange(true)) run_cleanups();
}

// The system calls it on a thread of its own. The break keys are the run's
// to ignore; any other event ends the process once the step held is done,
// and the run's thread starts none after it (the hold is never let go).
BOOL WINAPI on_control_event(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
  g_ending_came = true;
  ::EnterCriticalSection(hold());
  run_cleanups_once();
  return FALSE;  // the system's own handler ends the process
}

}  // namespace

void take_signals() {
  static_cast<void>(hold());
  ::SetConsoleCtrlHandler(on_control_event, TRUE);
}

void take_ending_signals() {}

void end_without_reader() {
  run_cleanups_once();
  // Called through a pointer that does not say it never returns: with the
  // stack clash protection, mingw's g++ 12 fails to build a function that
  // ends in such a call.
  void(WINAPI* volatile exit_process)(UINT) = ::ExitProcess;
  exit_process(0);
}

HeldSignals::HeldSignals() { ::EnterCriticalSection(hold()); }

HeldSignals::~HeldSignals() { ::LeaveCriticalSection(hold()); }

bool HeldSignals::ending_signal_waits() const { return g_ending_came.load(); }

}  // namespace teldir::base
