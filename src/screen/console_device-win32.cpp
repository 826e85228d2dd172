#include "screen/console_device.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <string>

#include <windows.h>

#include "base/signals.h"
#include "base/windows_failure-win32.h"
#include "base/windows_files-win32.h"
#include "base/write_all.h"

namespace teldir::screen {
namespace {

// Without the second, a row as wide as the window wraps as soon as its last
// column is written, and the line end after it walks every frame down a row.
constexpr DWORD kDrawnModes = ENABLE_VIRTUAL_TERMINAL_PROCESSING | DISABLE_NEWLINE_AUTO_RETURN;

// The console taken and its modes before; published for the control
// handler's thread once saved.
std::atomic<HANDLE> g_taken = nullptr;
DWORD g_saved_modes = 0;
DeviceHandler g_give_back = nullptr;

bool is_console(HANDLE handle, DWORD& modes) { return ::GetConsoleMode(handle, &modes) != 0; }

// Loops on short writes, as the console may take a long text in parts.
void write_console(HANDLE handle, const wchar_t* text, std::size_t size) {
  while (size > 0) {
    DWORD written = 0;
    const auto asked = static_cast<DWORD>(std::min<std::size_t>(size, 1U << 14));
    if (::WriteConsoleW(handle, text, asked, &written, nullptr) == 0 || written == 0) {
      base::fail_last_error("standard output");
    }
    text += written;
    size -= written;
  }
}

// The output's UTF-8 as UTF-16: never more code units than bytes.
void write_console_utf8(HANDLE handle, std::string_view bytes) {
  if (bytes.empty()) return;
  static std::wstring wide;
  wide.resize(bytes.size());
  const int made = ::MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(),
                                         static_cast<int>(wide.size()));
  if (made <= 0) base::fail_last_error("standard output");
  write_console(handle, wide.data(), static_cast<std::size_t>(made));
}

// On the control handler's thread: the console's text and modes as they were.
void give_back_at_ending() {
  const HANDLE handle = g_taken;
  if (handle == nullptr) return;
  g_give_back();
  ::SetConsoleMode(handle, g_saved_modes);
}

}  // namespace

bool takes_cursor_movement(int fd) {
  const HANDLE handle = base::handle_of(fd);
  DWORD modes = 0;
  if (!is_console(handle, modes)) return false;
  if ((modes & kDrawnModes) == kDrawnModes) return true;
  if (::SetConsoleMode(handle, modes | kDrawnModes) == 0) return false;
  ::SetConsoleMode(handle, modes);
  return true;
}

WindowSize window_size(int fd) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (::GetConsoleScreenBufferInfo(base::handle_of(fd), &info) == 0) return {};
  // The window onto the buffer, which is usually far longer and may be wider.
  return {info.srWindow.Bottom - info.srWindow.Top + 1, info.srWindow.Right - info.srWindow.Left + 1};
}

bool in_foreground(int) { return true; }

bool may_write(int) { return true; }

bool take_device(int fd, DeviceHandler give_back, DeviceHandler) {
  const HANDLE handle = base::handle_of(fd);
  DWORD modes = 0;
  if (!is_console(handle, modes) || ::SetConsoleMode(handle, modes | kDrawnModes) == 0) return false;
  g_saved_modes = modes;
  g_give_back = give_back;
  g_taken = handle;
  static const bool handled = (base::at_ending_signal(give_back_at_ending), true);
  static_cast<void>(handled);
  return true;
}

// Whole or not at all: a console takes what it is given at once.
bool write_to_taken_device(std::string_view bytes) noexcept {
  const HANDLE handle = g_taken;
  if (handle == nullptr) return false;
  std::array<wchar_t, 64> wide{};
  const std::size_t size = std::min(bytes.size(), wide.size());
  for (std::size_t i = 0; i < size; ++i) wide[i] = static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]));
  DWORD written = 0;
  return ::WriteConsoleW(handle, wide.data(), static_cast<DWORD>(size), &written, nullptr) != 0 && written > 0;
}

void let_go_device() noexcept {
  const HANDLE handle = g_taken.exchange(nullptr);
  if (handle != nullptr) ::SetConsoleMode(handle, g_saved_modes);
}

bool write_text(int fd, std::string_view bytes, const volatile std::sig_atomic_t& stop) {
  const HANDLE handle = base::handle_of(fd);
  DWORD modes = 0;
  if (!is_console(handle, modes)) return base::write_output_until(fd, bytes, "standard output", stop);
  write_console_utf8(handle, bytes);
  return true;
}

// WriteConsoleW returns once the console has the text.
void wait_until_taken(int) {}

std::string_view plain_line_end() { return "\r\n"; }

}  // namespace teldir::screen
