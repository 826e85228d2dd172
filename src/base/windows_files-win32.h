#pragma once

#include <string>
#include <string_view>

#include <windows.h>

#include "base/file_descriptor.h"

namespace teldir::base {

// Every other opener of a file may read, write, rename or remove it
// while the run holds it.
inline constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// `error` says that another program holds the file in a way that blocks
// what was asked of it: a moment's wait may let it through.
bool held_elsewhere(DWORD error);

// CreateFileW, tried again while another program holds the file
// (base/holders.h); INVALID_HANDLE_VALUE with the last error set when the
// open fails all the same.
HANDLE open_waiting(const std::wstring& path, DWORD access, DWORD share, DWORD disposition, DWORD flags);

// The handle a descriptor holds (INVALID_HANDLE_VALUE for none).
HANDLE handle_of(int fd);

// A descriptor that owns `handle`, one CreateFileW opened. When the runtime
// has none to give, the handle is closed and the run fails, naming `what`.
FileDescriptor descriptor_for(HANDLE handle, std::string_view what);

// The path of `name` (UTF-8) in `directory`, a descriptor of a directory
// opened with CreateFileW, as that directory stands now, not as it was
// reached: "\\?\C:\BBS\USERS.BBS". Empty, with the last error set, when
// the system cannot tell the directory's path.
std::wstring path_in(int directory, std::string_view name);

// A name as the file system gives it, in UTF-8.
std::string utf8_name(const wchar_t* name);

}  // namespace teldir::base
