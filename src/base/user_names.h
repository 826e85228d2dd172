#pragma once

#include <string>

#include <sys/types.h>

namespace teldir::base {

// A user as a message names it: "user 'bbs'", or "user 1001" for a number
// the password file does not list.
std::string user_shown(uid_t user);

}  // namespace teldir::base
