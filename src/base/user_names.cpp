#include "base/user_names.h"

#include <cerrno>
#include <charconv>
#include <string_view>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "base/file_descriptor.h"

namespace teldir::base {
namespace {

constexpr std::size_t kMostPasswordBytes = 1 << 20;

// The password file read directly: the name is only for a message, and
// the system's name services are no thing to load for one.
std::string password_file() {
  std::string text;
  const FileDescriptor file(::open("/etc/passwd", O_RDONLY | O_CLOEXEC));
  if (!file.is_open()) return text;
  char block[4096];
  for (;;) {
    const ssize_t got = ::read(file.get(), block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0 || text.size() > kMostPasswordBytes) return text;
    text.append(block, static_cast<std::size_t>(got));
  }
}

// The name of `user` in lines "name:password:uid:...".
std::string_view name_in(std::string_view passwords, uid_t user) {
  while (!passwords.empty()) {
    const std::size_t end = passwords.find('\n');
    std::string_view line = passwords.substr(0, end);
    passwords.remove_prefix(end == std::string_view::npos ? passwords.size() : end + 1);
    const std::size_t first = line.find(':');
    const std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
    const std::size_t third = second == std::string_view::npos ? second : line.find(':', second + 1);
    if (third == std::string_view::npos || first == 0) continue;
    uid_t number = 0;
    const char* digits = line.data() + second + 1;
    const auto [at, error] = std::from_chars(digits, line.data() + third, number);
    if (error == std::errc() && at == line.data() + third && number == user) return line.substr(0, first);
  }
  return {};
}

// A name fit to stand in a message: printable ASCII, no quote.
bool printable(std::string_view name) {
  for (const char c : name) {
    if (c < 0x21 || c > 0x7e || c == '\'') return false;
  }
  return !name.empty();
}

}  // namespace

std::string user_shown(uid_t user) {
  const std::string passwords = password_file();
  const std::string_view name = name_in(passwords, user);
  if (!printable(name)) return "user " + std::to_string(user);
  return "user '" + std::string(name) + "'";
}

}  // namespace teldir::base
