#include "base/directory_rights-posix.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include <grp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#ifndef TELDIR_ACCOUNTS_FROM_FILES
#include <pwd.h>
#endif

#include "base/accounts-posix.h"
#include "base/failure.h"

namespace teldir::base {
namespace {

// The access ACL as the kernel stores it: a version, then entries of a tag,
// the permissions and the user or group they name.
constexpr std::size_t kAclHeader = 4;
constexpr std::size_t kAclEntry = 8;
constexpr std::size_t kMostAclEntries = 8192;
constexpr std::uint16_t kAclNamedUser = 0x02;
constexpr std::uint16_t kAclOwningGroup = 0x04;
constexpr std::uint16_t kAclNamedGroup = 0x08;
constexpr std::uint16_t kAclWrite = 0x02;

std::uint16_t little16(const unsigned char* at) { return static_cast<std::uint16_t>(at[0] | at[1] << 8); }
std::uint32_t little32(const unsigned char* at) {
  return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
         static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

// Who besides root may write a directory of root's whose group bits allow
// writing: with an ACL those bits are its mask, and its entries tell who.
// Empty when nobody does.
std::string group_writer(int directory, const struct stat& status) {
  std::vector<unsigned char> acl(kAclHeader + kMostAclEntries * kAclEntry);
  const ssize_t size = ::fgetxattr(directory, "system.posix_acl_access", acl.data(), acl.size());
  if (size < 0) {
    if (errno == ENODATA || errno == ENOTSUP) return group_shown(status.st_gid);
    fail_system(".: its ACL");
  }
  for (auto at = kAclHeader; at + kAclEntry <= static_cast<std::size_t>(size); at += kAclEntry) {
    const std::uint16_t tag = little16(&acl[at]);
    if ((little16(&acl[at + 2]) & kAclWrite) == 0) continue;
    const std::uint32_t id = little32(&acl[at + 4]);
    if (tag == kAclNamedUser && id != 0) return user_shown(id);
    if (tag == kAclOwningGroup) return group_shown(status.st_gid);
    if (tag == kAclNamedGroup) return group_shown(id);
  }
  return "";
}

// Names in a directory another account may write may have been put there
// by that account: a run as root there could be led to root's own files.
void refuse_if_others_write(int directory, const struct stat& status) {
  std::string writer;
  if ((status.st_mode & S_IWOTH) != 0) {
    writer = "every account";
  } else if ((status.st_mode & S_IWGRP) != 0) {
    writer = group_writer(directory, status);
  }
  if (!writer.empty()) fail(".: " + writer + " may write this directory; run teldir as the board's account");
}

// The groups of `account`: from the system's name services, as a login
// would take them, or from the account files in a static build.
std::vector<gid_t> groups_of(const Account& account) {
#ifdef TELDIR_ACCOUNTS_FROM_FILES
  return listed_groups(account);
#else
  std::vector<gid_t> groups(64);
  for (;;) {
    int count = static_cast<int>(groups.size());
    if (::getgrouplist(account.name.c_str(), account.group, groups.data(), &count) >= 0) {
      groups.resize(static_cast<std::size_t>(count));
      return groups;
    }
    if (static_cast<std::size_t>(count) <= groups.size()) count = static_cast<int>(groups.size() * 2);
    groups.resize(static_cast<std::size_t>(count));
  }
#endif
}

// The account of `user`, nothing when none lists it; a look-up that fails
// (an account database out of reach) refuses the run rather than taking
// the account for one without groups.
std::optional<Account> account_of(uid_t user) {
#ifdef TELDIR_ACCOUNTS_FROM_FILES
  return listed_account(user);
#else
  std::vector<char> buffer(16384);
  for (;;) {
    passwd entry{};
    passwd* found = nullptr;
    const int error = ::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found);
    if (error == ERANGE && buffer.size() < (1U << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (found != nullptr) return Account{entry.pw_name, entry.pw_uid, entry.pw_gid};
    // These, too, mean that no account lists it.
    if (error == 0 || error == ENOENT || error == ESRCH) return std::nullopt;
    errno = error;
    fail_system(".: the account of " + user_shown(user) + ", who owns this directory, could not be looked up");
  }
#endif
}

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
  struct stat status {};
  if (::fstat(directory, &status) != 0) fail_system(".");
  if (status.st_uid == 0) {
    refuse_if_others_write(directory, status);
    return false;
  }
  const std::optional<Account> account = account_of(status.st_uid);
  if (!account) {
    if (status.st_gid == 0) {
      fail(".: belongs to " + user_shown(status.st_uid) +
           ", which no account lists, in root's group; give the directory to the board's account");
    }
    become(status.st_uid, status.st_gid, {status.st_gid});
  } else {
    become(account->user, account->group, groups_of(*account));
  }
  return true;
}

}  // namespace teldir::base
