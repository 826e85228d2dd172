/*
 * Holds the account look-ups against the system's own: one account is compared with getgrouplist,
 * and the texts are tried with id 0 and with ids that have no name.
 */
#include "base/accounts-posix.h"

#include <algorithm>
#include <vector>

#include <grp.h>
#include <pwd.h>

#include <gtest/gtest.h>

#include "support/accounts.h"

namespace teldir::testing {
namespace {

// Read from the account files directly, an account is what the system's
// own look-up makes of it, its groups included.
TEST(Accounts, TheAccountFilesGiveWhatTheSystemsLookUpGives) {
  std::string reason;
  const TestAccount account = board_account(reason);
  if (account.name.empty()) GTEST_SKIP() << reason;
  const std::optional<base::Account> listed = base::listed_account(account.user);
  ASSERT_TRUE(listed.has_value());
  EXPECT_EQ(listed->name, account.name);
  EXPECT_EQ(listed->group, account.group);
  std::vector<gid_t> looked_up(64);
  int count = static_cast<int>(looked_up.size());
  // `count` goes in as the room and comes back as the number of groups; with more than 64 the call
  // gives -1 and the test stops.
  ASSERT_GE(::getgrouplist(account.name.c_str(), account.group, looked_up.data(), &count), 0);
  looked_up.resize(static_cast<std::size_t>(count));
  std::vector<gid_t> groups = base::listed_groups(*listed);
  // The two lists may differ in order, so both are sorted before they are compared.
  std::sort(groups.begin(), groups.end());
  std::sort(looked_up.begin(), looked_up.end());
  EXPECT_EQ(groups, looked_up);
  EXPECT_NE(std::find(groups.begin(), groups.end(), web_group()), groups.end());
}

TEST(Accounts, UsersAndGroupsAreNamedOrNumbered) {
  EXPECT_EQ(base::user_shown(0), "user 'root'");
  EXPECT_EQ(base::user_name(0), "root");
  EXPECT_EQ(base::user_quoted(0), "'root'");
  EXPECT_EQ(base::group_shown(0), "group 'root'");
  // This needs a machine without user 4242 or group 4243; with no name to quote, user_quoted gives
  // the same text as user_shown.
  EXPECT_EQ(base::user_shown(4242), "user 4242");
  EXPECT_EQ(base::user_quoted(4242), "user 4242");
  EXPECT_EQ(base::group_shown(4243), "group 4243");
  EXPECT_FALSE(base::listed_account(4242).has_value());
}

}  // namespace
}  // namespace teldir::testing
