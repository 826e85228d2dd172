#include "base/accounts-posix.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <string_view>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>
#ifndef TELDIR_ACCOUNTS_FROM_FILES
#include <grp.h>
#include <pwd.h>
#endif

#include "base/failure.h"
#include "base/file_descriptor.h"

namespace teldir::base {
namespace {

constexpr std::size_t kMostSystemFileBytes = 1 << 22;

// The fields of one line "a:b:c:...", at most `count`.
std::vector<std::string_view> fields_of(std::string_view line, std::size_t count) {
  std::vector<std::string_view> fields;
  while (fields.size() + 1 < count) {
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) break;
    fields.push_back(line.substr(0, colon));
    line.remove_prefix(colon + 1);
  }
  fields.push_back(line);
  return fields;
}

template <typename Number>
bool number_in(std::string_view digits, Number& number) {
  const auto [at, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  return error == std::errc() && at == digits.data() + digits.size() && !digits.empty();
}

// Calls `each` with the fields of every line of `text` that has `count` of them.
template <typename Each>
void for_each_entry(std::string_view text, std::size_t count, Each each) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::vector<std::string_view> fields = fields_of(text.substr(0, end), count);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (fields.size() == count && !fields[0].empty()) each(fields);
  }
}

// A name fit to stand in a message: printable ASCII, no quote.
bool printable(std::string_view name) {
  for (const char c : name) {
    if (c < 0x21 || c > 0x7e || c == '\'') return false;
  }
  return !name.empty();
}

// The name of `number` in the file of lines "name:password:number:...".
std::string name_in(const char* path, unsigned number) {
  std::string found;
  for_each_entry(whole_file(path), 4, [&](const std::vector<std::string_view>& fields) {
    unsigned listed = 0;
    if (found.empty() && number_in(fields[2], listed) && listed == number) found = fields[0];
  });
  return printable(found) ? found : std::string();
}

// `before` + name + `after`, or `kind` and the number when no entry of
// `file` names `number`.
std::string named(const char* file, unsigned number, const char* kind, const std::string& before,
                  const std::string& after) {
  const std::string name = name_in(file, number);
  return name.empty() ? kind + (" " + std::to_string(number)) : before + name + after;
}

}  // namespace

std::string user_shown(uid_t user) { return named("/etc/passwd", user, "user", "user '", "'"); }
std::string group_shown(gid_t group) { return named("/etc/group", group, "group", "group '", "'"); }
std::string user_name(uid_t user) { return named("/etc/passwd", user, "user", "", ""); }
std::string user_quoted(uid_t user) { return named("/etc/passwd", user, "user", "'", "'"); }

std::string whole_file(const char* path) {
  std::string text;
  const FileDescriptor file(::open(path, O_RDONLY | O_CLOEXEC));
  if (!file.is_open()) return text;
  char block[4096];
  for (;;) {
    const ssize_t got = ::read(file.get(), block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0 || text.size() > kMostSystemFileBytes) return text;
    text.append(block, static_cast<std::size_t>(got));
  }
}

std::optional<Account> listed_account(uid_t user) {
  std::optional<Account> found;
  for_each_entry(whole_file("/etc/passwd"), 7, [&](const std::vector<std::string_view>& fields) {
    uid_t listed = 0;
    gid_t group = 0;
    if (!found && number_in(fields[2], listed) && listed == user && number_in(fields[3], group)) {
      found = Account{std::string(fields[0]), user, group};
    }
  });
  return found;
}

std::vector<gid_t> listed_groups(const Account& account) {
  std::vector<gid_t> groups = {account.group};
  for_each_entry(whole_file("/etc/group"), 4, [&](const std::vector<std::string_view>& fields) {
    gid_t group = 0;
    if (!number_in(fields[2], group)) return;
    for (std::string_view members = fields[3]; !members.empty();) {
      const std::size_t comma = members.find(',');
      if (members.substr(0, comma) == account.name && std::find(groups.begin(), groups.end(), group) == groups.end()) {
        groups.push_back(group);
      }
      members.remove_prefix(comma == std::string_view::npos ? members.size() : comma + 1);
    }
  });
  return groups;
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

}  // namespace teldir::base
