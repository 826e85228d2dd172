#pragma once

#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace teldir::base {

// An account as /etc/passwd lists it.
struct Account {
  std::string name;
  uid_t user = 0;
  gid_t group = 0;  // its primary group
};

// The accounts and groups below are read from /etc/passwd and /etc/group
// directly, without the system's name services, which a static build
// cannot load.

// A user as a message names it: "user 'bbs'", or "user 1001" for a number
// no account has.
std::string user_shown(uid_t user);
// The same of a group: "group 'bbs'", or "group 1001".
std::string group_shown(gid_t group);
// A user's name alone ("root"), or "user 1001".
std::string user_name(uid_t user);
// A user's name quoted ("'bbs'"), or "user 1001".
std::string user_quoted(uid_t user);

std::optional<Account> listed_account(uid_t user);
// The account's primary group and every group /etc/group lists it in.
std::vector<gid_t> listed_groups(const Account& account);

}  // namespace teldir::base
