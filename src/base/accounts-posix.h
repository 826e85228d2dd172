#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace teldir::base {

// An account as /etc/passwd lists it.
struct Account {
  std::string name;
  uid_t user = 0;
  gid_t group = 0;  // its primary group
};

// The account of `user` and its groups, as a login takes them: from the
// system's name services, or, in a static build, which cannot load them,
// from /etc/passwd and /etc/group. No account when none lists the user; a
// look-up that fails refuses the run rather than giving one without groups.
std::optional<Account> account_of(uid_t user);
std::vector<gid_t> groups_of(const Account& account);

// The same from /etc/passwd and /etc/group alone.
std::optional<Account> listed_account(uid_t user);
std::vector<gid_t> listed_groups(const Account& account);

// Users and groups as messages name them, from /etc/passwd and /etc/group:
// "user 'bbs'" and "group 'bbs'"; the name alone ("root") or quoted
// ("'bbs'"); "user 1001" or "group 1001" for a number no entry names.
std::string user_shown(uid_t user);
std::string group_shown(gid_t group);
std::string user_name(uid_t user);
std::string user_quoted(uid_t user);

// A system file whole (/etc/passwd, /proc/self/mountinfo), empty when it
// cannot be read.
std::string whole_file(const char* path);
// The pieces of `text` between `separator`s, empty ones included.
std::vector<std::string_view> split(std::string_view text, char separator);

}  // namespace teldir::base
