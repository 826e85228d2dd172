#include "base/directory_rights-posix.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include <grp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/accounts-posix.h"
#include "base/failure.h"
#include "base/trusted_links-posix.h"

namespace teldir::base {
namespace {

// Gives up root for the rights of `user`: the groups first, then the group
// IDs, then the user IDs, each for good, and checks that root cannot be
// taken back.
void become(uid_t user, gid_t group, const std::vector<gid_t>& groups) {
  const auto refuse = [user](const char* step) {
    fail_system(".: belongs to " + user_shown(user) + ", whose rights this run could not take (" + step + ")");
  };
  if (::setgroups(groups.size(), groups.data()) != 0) refuse("setgroups");
  if (::setresgid(group, group, group) != 0) refuse("setresgid");
  if (::setresuid(user, user, user) != 0) refuse("setresuid");
  const bool root_group_is_own = std::find(groups.begin(), groups.end(), gid_t{0}) != groups.end() || group == 0;
  uid_t real = 0, effective = 0, saved = 0;
  gid_t real_group = 0, effective_group = 0, saved_group = 0;
  if (::getresuid(&real, &effective, &saved) != 0 || real != user || effective != user || saved != user ||
      ::getresgid(&real_group, &effective_group, &saved_group) != 0 || real_group != group ||
      effective_group != group || saved_group != group || ::setuid(0) == 0 ||
      (!root_group_is_own && ::setgid(0) == 0)) {
    errno = EPERM;
    refuse("root could be taken back");
  }
  // The kernel makes a process that changed its user non-dumpable only
  // where fs.suid_dumpable says so: the account must not attach to a
  // process that holds root's terminal.
  if (::prctl(PR_SET_DUMPABLE, 0) != 0) refuse("prctl");
}

}  // namespace

bool take_directory_rights(int directory) {
  if (::geteuid() != 0) return false;
  const struct stat status = judged_status(directory, ".");
  if (status.st_uid == 0) {
    refuse_if_others_write(directory, status, ".");
    return false;
  }
  const std::optional<Account> account = account_of(status.st_uid);
  if (account) {
    become(account->user, account->group, groups_of(*account));
  } else if (status.st_gid != 0) {
    become(status.st_uid, status.st_gid, {status.st_gid});
  } else {
    fail(".: belongs to " + user_shown(status.st_uid) +
         ", which no account lists, in root's group; give the directory to the board's account");
  }
  return true;
}

}  // namespace teldir::base
