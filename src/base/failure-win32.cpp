/*
 * Passes on the calling thread's last error, read before any other call can replace it.
 */
#include <windows.h>

#include "base/failure.h"
#include "base/windows_failure-win32.h"

namespace teldir::base {

void fail_system(std::string_view what) { fail_windows(what, ::GetLastError()); }

}  // namespace teldir::base
