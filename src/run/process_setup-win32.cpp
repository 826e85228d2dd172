#include "run/process_setup.h"

#include <array>
#include <cstdint>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "base/signals.h"

namespace teldir::run {
namespace {

constexpr std::array<DWORD, 3> kStandardHandles = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};

// A process started without a console or its handles (Task Scheduler, a
// service) may have none: what would go there is dropped. Each closed one's
// runtime descriptor gets the null device, so that no file the run opens is
// handed the number; tells whether standard output was among them.
bool fill_closed_standard_handles() {
  bool output_closed = false;
  for (int fd = 0; fd <= 2; ++fd) {
    const HANDLE handle = ::GetStdHandle(kStandardHandles[static_cast<std::size_t>(fd)]);
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) continue;
    if (fd == 1) output_closed = true;
    const HANDLE null_device = ::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                             nullptr, OPEN_EXISTING, 0, nullptr);
    if (null_device == INVALID_HANDLE_VALUE) continue;
    const int placeholder = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(null_device), 0);
    if (placeholder < 0) {
      ::CloseHandle(null_device);
    } else if (placeholder != fd) {
      ::_dup2(placeholder, fd);
      ::_close(placeholder);
    }
  }
  return output_closed;
}

}  // namespace

ProcessSetup set_up_process() {
  ProcessSetup setup;
  setup.output_closed = fill_closed_standard_handles();
  // The run reads and writes through Win32 handles; anything that goes
  // through the C runtime gets no CR before LF and stops at no 0x1A.
  for (int fd = 0; fd <= 2; ++fd) ::_setmode(fd, _O_BINARY);
  base::take_signals();
  return setup;
}

}  // namespace teldir::run
