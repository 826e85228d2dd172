/*
 * Provides system accounts for tests that run commands or own files as someone other than root.
 * board_account() runs a shell script that adds whatever group or account is absent, then looks
 * the result up; it has to succeed before root_group_account() and web_group() can count on
 * finding theirs. as_account() turns an account into a command prefix.
 */
#include "support/accounts.h"

#include <cstdlib>
#include <vector>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace teldir::testing {
namespace {

// The script below spells these names out again, so both places must change together.
constexpr const char* kBoardAccount = "teldir-board";
constexpr const char* kWebGroup = "teldir-web";

// Test processes start at once: the lock keeps two from adding the same
// account.
constexpr const char* kMakeAccounts =
    "flock /etc/.teldir-test-accounts.lock sh -c '"
    "getent group teldir-web >/dev/null || groupadd --system teldir-web || exit 1; "
    "getent passwd teldir-board >/dev/null || useradd --system --user-group --no-create-home "
    "--home-dir /nonexistent --shell /usr/sbin/nologin --groups teldir-web teldir-board || exit 1; "
    "getent passwd teldir-rootgroup >/dev/null || useradd --system --gid 0 --no-create-home "
    "--home-dir /nonexistent --shell /usr/sbin/nologin teldir-rootgroup' >/dev/null 2>&1";

}  // namespace

TestAccount board_account(std::string& reason) {
  if (::geteuid() != 0) {
    reason = "making an account for the test needs root";
    return {};
  }
  if (std::system(kMakeAccounts) != 0) {
    reason = "the accounts for the test cannot be made here (flock, groupadd and useradd)";
    return {};
  }
  const passwd* entry = ::getpwnam(kBoardAccount);
  if (entry == nullptr) {
    reason = "the account made for the test cannot be found";
    return {};
  }
  // The entry lies in static storage that a later lookup may overwrite; the name is copied out
  // here.
  return {entry->pw_name, entry->pw_uid, entry->pw_gid};
}

TestAccount root_group_account() {
  const passwd* entry = ::getpwnam("teldir-rootgroup");
  if (entry == nullptr) return {};
  return {entry->pw_name, entry->pw_uid, entry->pw_gid};
}

// Gives -1 when the group does not exist, so check before use.
gid_t web_group() {
  const group* entry = ::getgrnam(kWebGroup);
  return entry == nullptr ? static_cast<gid_t>(-1) : entry->gr_gid;
}

// --init-groups takes the supplementary groups from the group database, which is how the board's
// account gets teldir-web.
std::vector<std::string> as_account(const TestAccount& account) {
  return {"setpriv", "--reuid=" + std::to_string(account.user), "--regid=" + std::to_string(account.group),
          "--init-groups"};
}

}  // namespace teldir::testing
