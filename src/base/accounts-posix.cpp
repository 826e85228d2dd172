/*
 * Looks up accounts and their groups, either by parsing /etc/passwd and /etc/group or, unless
 * TELDIR_ACCOUNTS_FROM_FILES is defined, through the C library. Parsing takes one path: a file is
 * read whole, split into lines and then fields, and its entries are searched from the top. Names
 * for messages take that path in both builds. Nothing is cached, so each look-up reads its file
 * again.
 */
#include "base/accounts-posix.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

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
  const std::string text = whole_file(path);
  for (const std::string_view line : split(text, '\n')) {
    const std::vector<std::string_view> fields = split(line, ':');
    // Callers index fields 2 and 3 unchecked, so shorter lines are dropped here, as is the empty
    // piece after the last newline. The fields are copied into strings because the views end with
    // `text`.
    if (fields.size() >= 4 && !fields[0].empty()) entries.emplace_back(fields.begin(), fields.end());
  }
  return entries;
}

// The whole text must be digits that fit: "12a" stops early and fails, though `number` then
// already holds 12, so test the result first.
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
    // A space is refused too, and bytes from 0x80 up fail whether char is signed or not.
    if (std::all_of(entry[0].begin(), entry[0].end(), [](char c) { return c > 0x20 && c < 0x7f && c != '\''; }))
      return std::string(before).append(entry[0]).append(after);
    // The first entry with the number decides; a later one sharing it is not tried.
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
  std::string text;
  const int file = ::open(path, O_RDONLY | O_CLOEXEC);
  if (file < 0) return text;
  char block[4096];
  for (;;) {
    const ssize_t got = ::read(file, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(block, static_cast<std::size_t>(got));
  }
  ::close(file);
  return text;
}

// The pieces are views into `text`, which must outlive them. "a,,b" gives "a", "" and "b"; an
// empty text gives one empty piece.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  for (std::size_t at = 0;;) {
    const std::size_t end = text.find(separator, at);
    pieces.push_back(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
    if (end == std::string_view::npos) return pieces;
    at = end + 1;
  }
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
  // The primary group goes in first, since /etc/group need not list the account as its member; the
  // search below keeps it from being added twice.
  std::vector<gid_t> groups = {account.group};
  for (const std::vector<std::string>& entry : entries_of("/etc/group")) {
    unsigned group = 0;
    if (!is_number(entry[2], group)) continue;
    for (const std::string_view member : split(entry[3], ',')) {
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
    // The buffer doubles from 16 KiB to at most 1 MiB; ERANGE at that size counts as a failure.
    if (error == ERANGE && buffer.size() < (1U << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    // The entry's name points into `buffer`, so it is copied out before returning.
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
    // With 100 groups, the 64 slots fail and grow to max(100, 128) = 128; the next round fits and
    // trims to 100. Doubling ensures growth even if `count` comes back no larger.
    groups.resize(static_cast<std::size_t>(fits ? count : std::max(count, static_cast<int>(groups.size()) * 2)));
    if (fits) return groups;
  }
#endif
}

}  // namespace teldir::base
