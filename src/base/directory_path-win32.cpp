/*
 * Turns an open directory descriptor into its current full path, and a narrow name inside it into
 * a wide path built on that one. A failing system call is thrown under the caller's label.
 */
#include "base/directory_path-win32.h"

#include <io.h>
#include <windows.h>

#include "base/windows_failure-win32.h"

namespace teldir::base {

std::wstring directory_path(int directory, std::string_view what) {
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(directory));
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                                     FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) fail_last_error(what);
    // Success returns the length without the null, a short buffer the size with it: a
    // 300-character path first gives 301, then 300 in a buffer of 301.
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(length);  // the room it needs, its terminating null included
  }
}

std::wstring path_in(int directory, std::string_view name, std::string_view what) {
  std::wstring path = directory_path(directory, what);
  if (!path.ends_with(L'\\')) path += L'\\';
  // A zero length makes MultiByteToWideChar fail, so an empty name yields the directory with its
  // closing backslash.
  if (name.empty()) return path;
  const int size = static_cast<int>(name.size());
  const int wide = ::MultiByteToWideChar(CP_ACP, 0, name.data(), size, nullptr, 0);
  if (wide <= 0) fail_last_error(what);
  const std::size_t at = path.size();
  path.resize(at + static_cast<std::size_t>(wide));
  ::MultiByteToWideChar(CP_ACP, 0, name.data(), size, path.data() + at, wide);
  return path;
}

}  // namespace teldir::base
