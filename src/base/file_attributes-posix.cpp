#include "base/file_attributes-posix.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include <sys/xattr.h>

namespace teldir::base {
namespace {

// The system's limits on the list of a file's attribute names and on one
// value (XATTR_LIST_MAX, XATTR_SIZE_MAX): each is read in one call.
constexpr std::size_t kMostAttributeBytes = 65536;

// The names of `fd`'s extended attributes, each ended by a NUL: none where
// the file system keeps none; false when they cannot be listed.
bool attribute_names(int fd, std::string& names) {
  names.resize(kMostAttributeBytes);
  const ssize_t size = ::flistxattr(fd, names.data(), names.size());
  names.resize(size < 0 ? 0 : static_cast<std::size_t>(size));
  return size >= 0 || errno == ENOTSUP;
}

// Calls `each` with every name of `names`, until it returns false.
template <typename Each>
bool every_name(const std::string& names, Each each) {
  for (std::size_t at = 0; at < names.size(); at += std::strlen(names.data() + at) + 1) {
    if (!each(names.data() + at)) return false;
  }
  return true;
}

bool has(const std::string& names, std::string_view name) {
  return !every_name(names, [name](const char* each) { return each != name; });
}

// The value of attribute `name` of `fd` in `value`; false when it cannot
// be read.
bool read_value(int fd, const char* name, std::string& value) {
  value.resize(kMostAttributeBytes);
  const ssize_t size = ::fgetxattr(fd, name, value.data(), value.size());
  value.resize(size < 0 ? 0 : static_cast<std::size_t>(size));
  return size >= 0;
}

}  // namespace

bool copy_extended_attributes(int from, int to) {
  std::string wanted;
  std::string present;
  if (!attribute_names(from, wanted) || !attribute_names(to, present)) return false;
  std::string value;
  std::string already;
  return every_name(present, [&](const char* name) { return has(wanted, name) || ::fremovexattr(to, name) == 0; }) &&
         every_name(wanted, [&](const char* name) {
           if (!read_value(from, name, value)) return false;
           // One the new file has already (an inherited label) is left as it is.
           if (has(present, name) && read_value(to, name, already) && already == value) return true;
           return ::fsetxattr(to, name, value.data(), value.size(), 0) == 0;
         });
}

}  // namespace teldir::base
