/*
 * Opens files on Windows and converts between handles, runtime descriptors, UTF-8 names and wide
 * paths. An open is tried again while another holder blocks it, and its handle can then pass to a
 * descriptor that closes it. Paths are built from an open directory's handle, so they stay right
 * when that directory is renamed.
 */
#include "base/windows_files-win32.h"

#include <cstdint>
#include <cwchar>

#include <io.h>

#include "base/holders.h"
#include "base/windows_failure-win32.h"

namespace teldir::base {

bool held_elsewhere(DWORD error) { return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION; }

HANDLE open_waiting(const std::wstring& path, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
  for (;;) {
    const HANDLE file = ::CreateFileW(path.c_str(), access, share, nullptr, disposition, flags, nullptr);
    if (file != INVALID_HANDLE_VALUE || !held_elsewhere(::GetLastError())) return file;
    // Kept because the waiting may make calls that replace the thread's last error, which callers
    // read after a failed open.
    const DWORD error = ::GetLastError();
    if (!wait_for_holder()) {
      ::SetLastError(error);
      return file;
    }
  }
}

// The runtime keeps the handle as an integer.
HANDLE handle_of(int fd) {
  return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));  // NOLINT(performance-no-int-to-ptr)
}

FileDescriptor descriptor_for(HANDLE handle, std::string_view what) {
  FileDescriptor fd(::_open_osfhandle(reinterpret_cast<std::intptr_t>(handle), 0));
  // The runtime's table of descriptors is full: the one way it refuses.
  if (!fd.is_open()) {
    ::CloseHandle(handle);
    fail_windows(what, ERROR_TOO_MANY_OPEN_FILES);
  }
  return fd;
}

std::wstring path_in(int directory, std::string_view name) {
  const HANDLE held = handle_of(directory);
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetFinalPathNameByHandleW(held, path.data(), static_cast<DWORD>(path.size()),
                                                     FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return {};
    // Too small, it gives the length it needs, with the terminating null.
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    // For a 300-character path the first call returns 301, the null included; the buffer grows to
    // that, and the next call returns 300, which fits.
    path.resize(length);
  }
  if (path.empty() || path.back() != L'\\') path += L'\\';
  const int size = static_cast<int>(name.size());
  const int wide = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(), size, nullptr, 0);
  // Invalid UTF-8 gives a count of 0 and so an empty path. An empty name also counts 0 but passes,
  // leaving the directory's path with its final backslash.
  if (wide <= 0 && size > 0) return {};
  const std::size_t at = path.size();
  path.resize(at + static_cast<std::size_t>(wide));
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(), size, path.data() + at, wide);
  return path;
}

std::string utf8_name(const wchar_t* name) {
  const int length = static_cast<int>(std::wcslen(name));
  // The length is passed, so no terminating null is counted.
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, name, length, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) ::WideCharToMultiByte(CP_UTF8, 0, name, length, text.data(), size, nullptr, nullptr);
  return text;
}

}  // namespace teldir::base
