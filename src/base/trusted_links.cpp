#include "base/trusted_links.h"

#include <cerrno>
#include <climits>
#include <deque>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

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
// from one and the same link. Nothing when it is no longer a link, or no
// longer there: the caller looks again.
std::string trusted_target(int directory, const std::string& name, const std::string& shown) {
  const FileDescriptor link(::openat(directory, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (!link.is_open() && errno == ENOENT) return {};
  struct stat status {};
  if (!link.is_open() || ::fstat(link.get(), &status) != 0) fail_system(shown);
  if (!S_ISLNK(status.st_mode)) return {};
  if (!trusted_owner(status.st_uid, directory)) {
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

// Puts the components of `path` in front of those still to walk, in order;
// empty ones and "." are passed over, as the system passes them over.
void walk_before(std::deque<std::string>& rest, std::string_view path) {
  std::vector<std::string> components;
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view component = path.substr(0, slash);
    if (!component.empty() && component != ".") components.emplace_back(component);
    path.remove_prefix(slash == std::string_view::npos ? path.size() : slash + 1);
  }
  rest.insert(rest.begin(), components.begin(), components.end());
  if (rest.empty()) rest.emplace_back(".");  // the path names a directory itself
}

// Walks `name` from `directory` a component at a time, as the system
// would, but following a symbolic link, wherever it stands in the path,
// only when its owner is trusted. Nothing when a name changed under the
// walk: the caller looks again.
// Goes on in `next`, a directory the walk opened.
void enter(PlacedName& placed, FileDescriptor next) {
  placed.directory = next.get();
  placed.opened_directory = std::move(next);
}

std::optional<PlacedName> walk(int directory, const std::string& name, const std::string& shown) {
  PlacedName placed;
  placed.directory = directory;
  if (name.starts_with('/')) enter(placed, open_directory(AT_FDCWD, "/", shown));
  std::deque<std::string> rest;
  walk_before(rest, name);
  for (int links = 0;;) {
    placed.name = std::move(rest.front());
    rest.pop_front();
    if (::fstatat(placed.directory, placed.name.c_str(), &placed.status, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT || !rest.empty()) fail_system(shown);
      placed.exists = false;
      return placed;
    }
    if (S_ISLNK(placed.status.st_mode)) {
      if (++links > kMostLinks) {
        errno = ELOOP;
        fail_system(shown);
      }
      const std::string target = trusted_target(placed.directory, placed.name, shown);
      if (target.empty()) return std::nullopt;
      if (target.starts_with('/')) enter(placed, open_directory(AT_FDCWD, "/", shown));
      walk_before(rest, target);
      placed.through_link = true;
      continue;
    }
    placed.exists = true;
    if (rest.empty()) return placed;
    FileDescriptor next(::openat(placed.directory, placed.name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next.is_open()) {
      if (errno == ELOOP || errno == ENOENT) return std::nullopt;  // made a link, or removed, meanwhile
      fail_system(shown);
    }
    enter(placed, std::move(next));
  }
}

}  // namespace

bool trusted_owner(uid_t owner, int directory) {
  return owner == ::geteuid() || owner == owner_of_directory(directory);
}

namespace {

// A name of the directory itself that is not a link: opened at once, and
// what was opened is what it is. Nothing when it is a link or a FIFO no
// process reads, whose refusals are the walk's to tell apart.
std::optional<OpenedName> open_plain_name(int directory, const std::string& name, int flags, const std::string& shown) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return std::nullopt;
  OpenedName opened;
  opened.placed.directory = directory;
  opened.placed.name = name;
  opened.file = FileDescriptor(::openat(directory, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC));
  if (!opened.file.is_open()) {
    if (errno == ENOENT) return opened;
    if (errno == ELOOP || errno == ENXIO) return std::nullopt;
    fail_system(shown);
  }
  if (::fstat(opened.file.get(), &opened.placed.status) != 0) fail_system(shown);
  opened.placed.exists = true;
  return opened;
}

}  // namespace

OpenedName open_trusted(int directory, const std::string& name, int flags, const std::string& shown) {
  if (std::optional<OpenedName> opened = open_plain_name(directory, name, flags, shown)) return std::move(*opened);
  for (int look = 0; look < kMostLooks; ++look) {
    std::optional<PlacedName> placed = walk(directory, name, shown);
    if (!placed) continue;
    OpenedName opened{std::move(*placed), FileDescriptor()};
    if (!opened.placed.exists) return opened;
    opened.file =
        FileDescriptor(::openat(opened.placed.directory, opened.placed.name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC));
    if (!opened.file.is_open()) {
      // Made a link, removed, or made a FIFO since it was looked at. (A
      // socket cannot be opened at all.)
      const bool fifo = S_ISFIFO(opened.placed.status.st_mode);
      const bool socket = S_ISSOCK(opened.placed.status.st_mode);
      if (errno == ELOOP || errno == ENOENT || (errno == ENXIO && !fifo && !socket)) continue;
      if (errno == ENXIO && fifo) fail(shown + ": a FIFO that no process reads");
      fail_system(shown);
    }
    struct stat status {};
    if (::fstat(opened.file.get(), &status) != 0) fail_system(shown);
    if (!same_file(status, opened.placed.status)) continue;
    opened.placed.status = status;
    return opened;
  }
  fail(shown + ": replaced by another file each time it was opened; not used");
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && (a.st_mode & S_IFMT) == (b.st_mode & S_IFMT);
}

}  // namespace teldir::base
