#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

namespace teldir::testing {

// An account of this machine, as a test runs as it or gives it files.
struct TestAccount {
  std::string name;
  uid_t user = 0;
  gid_t group = 0;
};

// The accounts made for the tests, once a machine, by the first test that
// needs them: the board's own account "teldir-board", of a group of its own
// and a member of the group "teldir-web". When they cannot be made (no
// root, no useradd), `reason` says why and the account's name is empty.
TestAccount board_account(std::string& reason);
gid_t web_group();
// An account whose primary group is root's, "teldir-rootgroup", made with
// the board's account.
TestAccount root_group_account();

// A command that runs what follows it as `account`, with its groups.
std::vector<std::string> as_account(const TestAccount& account);

}  // namespace teldir::testing
