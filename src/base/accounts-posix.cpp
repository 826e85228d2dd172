#include "base/accounts-posix.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <sstream>
#include <string_view>

#ifndef TELDIR_ACCOUNTS_FROM_FILES
#include <grp.h>
#include <pwd.h>
#endif

#include "base/failure.h"

namespace teldir::base {
namespace {

// The entries of an account file, each the fields of a line "name:x:ID:...".
std::vector<std::vector<std::string>> entries_of(const char* path) {
  std::vector<std::vector<std::string>> entries;
  std::istringstream lines(whole_file(path));
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::istringstream split(line + ":");  // so that a last empty field counts
    for (std::string field; std::getline(split, field, ':');) fields.push_back(field);
    if (fields.size() >= 4 && !fields[0].empty()) entries.push_back(std::move(fields));
  }
  return entries;
}

bool is_number(const std::string& digits, unsigned& number) {
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  return error == std::errc() && end == digits.data() + digits.size() && !digits.empty();
}

// The name `file` gives `number`, if it is fit to stand in a message
// (printable ASCII, no quote); else `kind` and the number.
std::string named(const char* file, unsigned number, const char* kind, const std::string& before,
                  const std::string& after) {
  for (const std::vector<std::string>& entry : entries_of(file)) {
    unsigned listed = 0;
    if (!is_number(entry[2], listed) || listed != number) continue;
    if (std::all_of(entry[0].begin(), entry[0].end(), [](char c) { return c > 0x20 && c < 0x7f && c != '\''; }))
      return std::string(before).append(entry[0]).append(after);
    break;
  }
  return kind + (" " + std::to_string(number));
}

}  // namespace

std::string user_shown(uid_t user) { return named("/etc/passwd", user, "user", "user '", "'"); }
std::string group_shown(gid_t group) { return named("/etc/group", group, "group", "group '", "'"); }
std::string user_name(uid_t user) { return named("/etc/passwd", user, "user", "", ""); }
std::string user_quoted(uid_t user) { return named("/etc/passwd", user, "user", "'", "'"); }

std::string whole_file(const char* path) {
  std::ostringstream text;
  if (const std::ifstream file(path, std::ios::binary); file) text << file.rdbuf();
  return text.str();
}

std::optional<Account> listed_account(uid_t user) {
  for (const std::vector<std::string>& entry : entries_of("/etc/passwd")) {
    unsigned listed = 0, group = 0;
    if (is_number(entry[2], listed) && listed == user && is_number(entry[3], group)) {
      return Account{entry[0], user, group};
    }
  }
  return std::nullopt;
}

std::vector<gid_t> listed_groups(const Account& account) {
  std::vector<gid_t> groups = {account.group};
  for (const std::vector<std::string>& entry : entries_of("/etc/group")) {
    unsigned group = 0;
    std::istringstream members(entry[3]);
    for (std::string member; is_number(entry[2], group) && std::getline(members, member, ',');) {
      if (member == account.name && std::find(groups.begin(), groups.end(), group) == groups.end())
        groups.push_back(group);
    }
  }
  return groups;
}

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

std::vector<gid_t> groups_of(const Account& account) {
#ifdef TELDIR_ACCOUNTS_FROM_FILES
  return listed_groups(account);
#else
  std::vector<gid_t> groups(64);
  for (;;) {
    int count = static_cast<int>(groups.size());
    const bool fits = ::getgrouplist(account.name.c_str(), account.group, groups.data(), &count) >= 0;
    groups.resize(static_cast<std::size_t>(fits ? count : std::max(count, static_cast<int>(groups.size()) * 2)));
    if (fits) return groups;
  }
#endif
}

}  // namespace teldir::base
