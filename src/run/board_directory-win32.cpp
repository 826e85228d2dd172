#include "run/board_directory.h"

#include <windows.h>

#include "base/windows_failure-win32.h"
#include "base/windows_files-win32.h"

namespace teldir::run {
namespace {

// Held without FILE_SHARE_DELETE, so that the directory cannot be renamed
// or removed while the run holds it: the paths made from it name it alone.
constexpr DWORD kShareHeld = FILE_SHARE_READ | FILE_SHARE_WRITE;

HANDLE open_here(DWORD access) {
  return ::CreateFileW(L".", access, kShareHeld, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

}  // namespace

// The directory is where the run was started, however that was reached (a
// junction an administrator made leads there as the system follows it);
// the two names in it are opened there and never followed themselves.
base::FileDescriptor open_current_directory(bool& names_readable) {
  HANDLE directory = open_here(FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES);
  names_readable = directory != INVALID_HANDLE_VALUE;
  if (!names_readable && ::GetLastError() == ERROR_ACCESS_DENIED) directory = open_here(FILE_READ_ATTRIBUTES);
  if (directory == INVALID_HANDLE_VALUE) base::fail_last_error(".");
  // Windows has no root to give up: a run has the rights of the account
  // that runs it, for a scheduled run the board's own.
  return base::descriptor_for(directory, ".");
}

}  // namespace teldir::run
