/*
 * Makes one open file's extended attributes match another's. Both name lists are read before
 * anything changes; then surplus names are removed from the target and differing values are set.
 * Sizes are asked for first and the data read second, with a retry when it grew in between.
 */
#include "base/file_attributes-posix.h"

#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include <sys/xattr.h>

namespace teldir::base {
namespace {

// The names of `fd`'s extended attributes, none where the file system keeps
// none; false when they cannot be listed.
bool attribute_names(int fd, std::vector<std::string>& names) {
  std::string list;
  for (;;) {
    const ssize_t size = ::flistxattr(fd, nullptr, 0);
    // A file system without attribute support counts as an empty list, so copying between two such
    // files succeeds.
    if (size < 0) return errno == ENOTSUP;
    // Leaves before the second call, since a zero-sized buffer would only ask for the size again.
    if (size == 0) return true;
    list.resize(static_cast<std::size_t>(size));
    const ssize_t got = ::flistxattr(fd, list.data(), list.size());
    if (got >= 0) {
      list.resize(static_cast<std::size_t>(got));
      break;
    }
    if (errno != ERANGE) return false;  // grown meanwhile: asked again
  }
  // The list is names each closed by a null: "user.a\0user.b\0" gives two names, and the rest is
  // empty after the second.
  for (std::string_view rest = list; !rest.empty();) {
    const std::size_t end = rest.find('\0');
    if (end == std::string_view::npos) break;
    if (end > 0) names.emplace_back(rest.substr(0, end));
    rest.remove_prefix(end + 1);
  }
  return true;
}

// The value of attribute `name` of `fd`; false when it cannot be read.
bool attribute_value(int fd, const std::string& name, std::string& value) {
  for (;;) {
    const ssize_t size = ::fgetxattr(fd, name.c_str(), nullptr, 0);
    if (size < 0) return false;
    value.resize(static_cast<std::size_t>(size));
    const ssize_t got = ::fgetxattr(fd, name.c_str(), value.data(), value.size());
    if (got >= 0) {
      // The value may have shrunk since its size was asked, so the string is cut to the bytes
      // actually read.
      value.resize(static_cast<std::size_t>(got));
      return true;
    }
    if (errno != ERANGE) return false;
  }
}

bool has(const std::vector<std::string>& names, const std::string& name) {
  for (const std::string& each : names) {
    if (each == name) return true;
  }
  return false;
}

}  // namespace

bool copy_extended_attributes(int from, int to) {
  std::vector<std::string> wanted;
  std::vector<std::string> present;
  if (!attribute_names(from, wanted) || !attribute_names(to, present)) return false;
  for (const std::string& name : present) {
    if (!has(wanted, name) && ::fremovexattr(to, name.c_str()) != 0) return false;
  }
  std::string value;
  std::string already;
  for (const std::string& name : wanted) {
    if (!attribute_value(from, name, value)) return false;
    // Equal values are skipped, so an attribute this process may read but not set does not fail
    // the copy. One that cannot be read from the target is simply set.
    if (has(present, name) && attribute_value(to, name, already) && already == value) continue;
    // Flags of 0 create the attribute or replace it, whichever applies.
    if (::fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0) return false;
  }
  return true;
}

}  // namespace teldir::base
