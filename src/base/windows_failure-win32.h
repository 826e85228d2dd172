#pragma once

#include <string_view>

namespace teldir::base {

// Fails with `what` and the cause of the Windows error `error` (a DWORD)
// in the words the POSIX build uses: the system's own messages come
// localised, in another code page than the screen's.
[[noreturn]] void fail_windows(std::string_view what, unsigned long error);

// The same for the calling thread's last error.
[[noreturn]] void fail_last_error(std::string_view what);

}  // namespace teldir::base
