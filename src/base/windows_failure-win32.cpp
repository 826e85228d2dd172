/*
 * Turns a Windows error code into a thrown Failure reading "subject: cause". Both entry points end
 * in fail_windows, which takes the cause from one fixed table.
 */
#include "base/windows_failure-win32.h"

#include <string>

#include <windows.h>

#include "base/failure.h"

namespace teldir::base {
namespace {

// Codes that share a wording can't be told apart in the message afterwards.
std::string cause_of(unsigned long error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return "No such file or directory";
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
      return "Permission denied";
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
      return "in use by another program";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return "No space left on device";
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return "File exists";
    case ERROR_NO_DATA:
    case ERROR_BROKEN_PIPE:
    case ERROR_PIPE_NOT_CONNECTED:
      return "Broken pipe";
    case ERROR_INVALID_HANDLE:
      return "Bad file descriptor";
    case ERROR_TOO_MANY_OPEN_FILES:
      return "Too many open files";
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return "out of memory";
    // An unlisted code keeps its decimal number, so 87 gives "Windows error 87".
    default:
      return "Windows error " + std::to_string(error);
  }
}

}  // namespace

void fail_windows(std::string_view what, unsigned long error) {
  std::string message(what);
  message += ": ";
  message += cause_of(error);
  throw Failure(message);
}

// The code is read only after the caller has built `what`, so nothing in between, even building
// that text, may make a call that changes the thread's last error.
void fail_last_error(std::string_view what) { fail_windows(what, ::GetLastError()); }

}  // namespace teldir::base
