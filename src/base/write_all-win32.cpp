/*
 * Writes bytes through the handle behind a descriptor until none are left, and sends the one-line
 * error message. A failed write ends the loop with an exception, marked when the reader of a pipe
 * has gone and the caller asked for that.
 */
#include "base/write_all.h"

#include <algorithm>
#include <array>
#include <string>

#include <windows.h>

#include "base/failure.h"
#include "base/windows_failure-win32.h"
#include "base/windows_files-win32.h"

namespace teldir::base {
// Loops on short writes: a first write on a full disk reports success with
// a short count, and only the next one fails.
bool write_until(int fd, std::string_view bytes, std::string_view what, bool ends_without_reader,
                 const volatile std::sig_atomic_t* stop) {
  const HANDLE handle = handle_of(fd);
  while (!bytes.empty()) {
    if (stop != nullptr && *stop != 0) return false;
    DWORD written = 0;
    // WriteFile counts in 32 bits, so a piece is at most 1 GiB: 2.5 GiB takes at least three
    // writes.
    const auto asked = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1U << 30));
    if (handle != INVALID_HANDLE_VALUE && ::WriteFile(handle, bytes.data(), asked, &written, nullptr) && written > 0) {
      bytes.remove_prefix(written);
      continue;
    }
    // Without a handle WriteFile was not called, and the last error would belong to an earlier
    // call.
    const DWORD error = handle == INVALID_HANDLE_VALUE ? ERROR_INVALID_HANDLE : ::GetLastError();
    if ((error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED) &&
        ends_without_reader) {
      Failure gone(std::string(what) + ": the reader went away");
      gone.reader_gone = true;
      throw gone;
    }
    fail_windows(what, error);
  }
  return true;
}

void write_error_line(std::string_view cause) noexcept {
  std::array<char, 1024> line{};
  std::size_t length = 0;
  for (const std::string_view part : {std::string_view("teldir: "), cause, std::string_view("\r\n")}) {
    // Copies only what still fits: the prefix takes 8 of the 1024 bytes, and a 100-byte cause
    // gives a length of 110.
    const std::size_t taken = std::min(part.size(), line.size() - length);
    part.copy(line.data() + length, taken);
    length += taken;
  }
  DWORD written = 0;
  ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), line.data(), static_cast<DWORD>(length), &written, nullptr);
}

}  // namespace teldir::base
