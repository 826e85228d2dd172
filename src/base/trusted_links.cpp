#include "base/trusted_links.h"

#include <cerrno>
#include <climits>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include "base/failure.h"

namespace teldir::base {
namespace {

// Links followed at most, as the system itself allows.
constexpr int kMostLinks = 40;
// Times a name that changes while it is opened is looked at.
constexpr int kMostLooks = 4;

uid_t owner_of_directory(int directory) {
  struct stat status {};
  return ::fstat(directory, &status) == 0 ? status.st_uid : static_cast<uid_t>(-1);
}

FileDescriptor open_directory(int at, const std::string& path, const std::string& shown) {
  FileDescriptor directory(::openat(at, path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!directory.is_open()) fail_system(shown);
  return directory;
}

// The link itself is opened, so that its owner and its target are read
// from one and the same link.
std::string trusted_target(int directory, const std::string& name, const std::string& shown) {
  const FileDescriptor link(::openat(directory, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  struct stat status {};
  if (!link.is_open() || ::fstat(link.get(), &status) != 0) fail_system(shown);
  if (!S_ISLNK(status.st_mode)) return {};  // no longer a link: looked at again by the caller
  if (status.st_uid != ::geteuid() && status.st_uid != owner_of_directory(directory)) {
    fail(shown + ": symbolic link owned by another user; not followed");
  }
  char target[PATH_MAX];
  const ssize_t length = ::readlinkat(link.get(), "", target, sizeof target);
  if (length < 0) fail_system(shown);
  if (length == 0 || static_cast<std::size_t>(length) == sizeof target) {
    errno = ENAMETOOLONG;
    fail_system(shown);
  }
  return std::string(target, static_cast<std::size_t>(length));
}

// Moves `placed` to where `target` leads from its directory.
void step_to(PlacedName& placed, const std::string& target, const std::string& shown) {
  const std::size_t slash = target.rfind('/');
  if (slash != std::string::npos) {
    const std::string leading = slash == 0 ? "/" : target.substr(0, slash);
    placed.directory = open_directory(placed.directory.get(), leading, shown);
  }
  std::string last = slash == std::string::npos ? target : target.substr(slash + 1);
  placed.name = last.empty() ? std::string(".") : std::move(last);  // a link to a directory may end in a slash
  placed.through_link = true;
}

}  // namespace

PlacedName follow_trusted_links(int directory, const std::string& name, const std::string& shown) {
  PlacedName placed;
  placed.directory = open_directory(directory, ".", shown);
  placed.name = name;
  for (int looks = 0; looks <= kMostLinks; ++looks) {
    if (::fstatat(placed.directory.get(), placed.name.c_str(), &placed.status, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) fail_system(shown);
      placed.exists = false;
      return placed;
    }
    placed.exists = true;
    if (!S_ISLNK(placed.status.st_mode)) return placed;
    const std::string target = trusted_target(placed.directory.get(), placed.name, shown);
    if (!target.empty()) step_to(placed, target, shown);
  }
  errno = ELOOP;
  fail_system(shown);
}

OpenedName open_trusted(int directory, const std::string& name, int flags, const std::string& shown) {
  for (int look = 0; look < kMostLooks; ++look) {
    OpenedName opened{follow_trusted_links(directory, name, shown), FileDescriptor()};
    const PlacedName& placed = opened.placed;
    if (!placed.exists) return opened;
    opened.file = FileDescriptor(::openat(placed.directory.get(), placed.name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC));
    if (!opened.file.is_open()) {
      // Made a link, or removed, since it was looked at.
      if (errno == ELOOP || errno == ENOENT) continue;
      fail_system(shown);
    }
    struct stat status {};
    if (::fstat(opened.file.get(), &status) != 0) fail_system(shown);
    if (same_file(status, placed.status)) return opened;
  }
  fail(shown + ": replaced by another file each time it was opened; not used");
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && (a.st_mode & S_IFMT) == (b.st_mode & S_IFMT);
}

}  // namespace teldir::base
