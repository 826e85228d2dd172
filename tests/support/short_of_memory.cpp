// The program with one allocation made to fail: the one whose number
// TELDIR_FAILING_ALLOCATION gives, counted from 1. Every other allocation
// succeeds, so the run must end through its error path, as when a window
// or a file asks for more memory than there is.
//
// On a terminal its pause before the closing line lasts as many
// milliseconds as TELDIR_PAUSE_HELD_MS says, as on a slow line, so that
// a test can stop or signal the run there.

#include <cstdlib>
#include <ctime>
#include <new>

#include <sys/ioctl.h>
#include <termios.h>

#include "run/command_line.h"
#include "run/run_sequence.h"

namespace {

long g_allocations = 0;

long failing_allocation() {
  static const long failing = [] {
    const char* number = std::getenv("TELDIR_FAILING_ALLOCATION");
    return number == nullptr ? 0L : std::atol(number);
  }();
  return failing;
}

}  // namespace

void* operator new(std::size_t size) {
  if (++g_allocations == failing_allocation()) throw std::bad_alloc();
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}

void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

// The pause waits for the terminal with tcdrain.
extern "C" int tcdrain(int fd) {
  const int drained = ::ioctl(fd, TCSBRK, 1);
  const char* held = std::getenv("TELDIR_PAUSE_HELD_MS");
  const long milliseconds = held == nullptr ? 0 : std::atol(held);
  const timespec wait{milliseconds / 1000, milliseconds % 1000 * 1000000};
  ::nanosleep(&wait, nullptr);
  return drained;
}

int main(int argc, char** argv) { return teldir::run::run_sequence(teldir::run::command_tail(argc, argv).text()); }
