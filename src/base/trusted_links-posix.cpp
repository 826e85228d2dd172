#include "base/trusted_links-posix.h"

#include <cerrno>
#include <climits>
#include <deque>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "base/accounts-posix.h"
#include "base/failure.h"

namespace teldir::base {
namespace {

// Links followed at most, as the system itself allows.
constexpr int kMostLinks = 40;
// Times a name that changes while it is opened is looked at.
constexpr int kMostLooks = 4;

FileDescriptor open_directory(int at, const std::string& path, const std::string& shown) {
  FileDescriptor directory(::openat(at, path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!directory.is_open()) fail_system(shown);
  return directory;
}

std::string kind_of(const struct stat& status) {
  if (S_ISDIR(status.st_mode)) return "directory";
  if (S_ISLNK(status.st_mode)) return "link";
  if (S_ISFIFO(status.st_mode)) return "FIFO";
  return "file";
}

[[noreturn]] void refuse(const Reach& reach, const struct stat& reached, const std::string& shown) {
  fail(shown + ": a " + (reach.by_link ? "link of " : "directory of ") + user_shown(reach.owner) +
       (reach.by_link ? " to a " : " holding a ") + kind_of(reached) + " of " + user_shown(reached.st_uid) +
       "; not followed");
}

// Names in it are made and changed by root alone.
bool only_root_writes(const struct stat& status) {
  return status.st_uid == 0 && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// A directory of root's whose names others may not change: only root
// writes it, or it is sticky, where each name is its owner's to change.
bool roots_guarded_directory(const struct stat& status) {
  return S_ISDIR(status.st_mode) &&
         (only_root_writes(status) || (status.st_uid == 0 && (status.st_mode & S_ISVTX) != 0));
}

// The walk passes `passed`: a directory, or a link standing in `holder`.
void pass(Reach& reach, const struct stat& passed, const struct stat* holder, const std::string& shown) {
  if (passed.st_uid == ::geteuid() || roots_guarded_directory(passed)) return;
  // Root's link where only root makes names: root put it there.
  if (holder != nullptr && passed.st_uid == 0 && only_root_writes(*holder)) return;
  if (!reach.limited) {
    reach = Reach{true, passed.st_uid, S_ISLNK(passed.st_mode)};
    return;
  }
  if (passed.st_uid != reach.owner) refuse(reach, passed, shown);
}

// The walk ends at `reached`: the file found.
void arrive(const Reach& reach, const struct stat& reached, const std::string& shown) {
  if (reach.limited && reached.st_uid != reach.owner) refuse(reach, reached, shown);
}

// A missing name is made by the caller, as the caller's: never where the
// walk is limited to another account's files, which a later run would
// then refuse.
void arrive_to_make(const Reach& reach, const std::string& shown) {
  if (!reach.limited) return;
  fail(shown + ": missing, and a file made where " + (reach.by_link ? "a link" : "a directory") + " of " +
       user_shown(reach.owner) + " leads would not be its own; not made");
}

// The directory the walk begins in, whose names are looked up as given: of
// another account's (not root's), it limits the walk as a directory passed
// does, since that account may have put any name there.
Reach starting_reach(int directory, const std::string& shown) {
  struct stat status {};
  if (::fstatat(directory, ".", &status, 0) != 0) fail_system(shown);
  if (status.st_uid == ::geteuid() || status.st_uid == 0) return {};
  return Reach{true, status.st_uid, false};
}

// The link itself is opened, so that its owner and its target are read
// from one and the same link. Nothing when it is no longer a link, or no
// longer there: the caller looks again.
std::string followed_target(int directory, const std::string& name, Reach& reach, const std::string& shown) {
  const FileDescriptor link(::openat(directory, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (!link.is_open() && errno == ENOENT) return {};
  struct stat status {};
  if (!link.is_open() || ::fstat(link.get(), &status) != 0) fail_system(shown);
  if (!S_ISLNK(status.st_mode)) return {};
  struct stat holder {};
  if (::fstat(directory, &holder) != 0) fail_system(shown);
  pass(reach, status, &holder, shown);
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
  const bool path_ends_in_slash = path.ends_with('/');
  std::vector<std::string> components;
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view component = path.substr(0, slash);
    if (!component.empty() && component != ".") components.emplace_back(component);
    path.remove_prefix(slash == std::string_view::npos ? path.size() : slash + 1);
  }
  // A path that ends in '/' names a directory, as the system takes it.
  if (!components.empty() && path_ends_in_slash) components.emplace_back(".");
  rest.insert(rest.begin(), components.begin(), components.end());
  if (rest.empty()) rest.emplace_back(".");  // the path names a directory itself
}

// Goes on in `next`, a directory the walk opened.
void enter(PlacedName& placed, FileDescriptor next, const std::string& shown) {
  struct stat status {};
  if (::fstat(next.get(), &status) != 0) fail_system(shown);
  pass(placed.reach, status, nullptr, shown);
  placed.directory = next.get();
  placed.opened_directory = std::move(next);
}

// Walks `name` from `directory` a component at a time, as the system
// would, keeping to what the links and directories passed may reach.
// Nothing when a name changed under the walk: the caller looks again.
std::optional<PlacedName> walk(int directory, const std::string& name, const Reach& start, const std::string& shown) {
  PlacedName placed;
  placed.directory = directory;
  placed.reach = start;
  if (name.starts_with('/')) enter(placed, open_directory(AT_FDCWD, "/", shown), shown);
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
      const std::string target = followed_target(placed.directory, placed.name, placed.reach, shown);
      if (target.empty()) return std::nullopt;
      if (target.starts_with('/')) enter(placed, open_directory(AT_FDCWD, "/", shown), shown);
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
    enter(placed, std::move(next), shown);
  }
}

}  // namespace

namespace {

// An open the system denied: what stands there is told, for the cause.
bool take_denial(OpenedName& opened) {
  if (errno != EACCES) return false;
  const int error = errno;
  if (::fstatat(opened.placed.directory, opened.placed.name.c_str(), &opened.placed.status, AT_SYMLINK_NOFOLLOW) != 0) {
    errno = error;
    return false;
  }
  opened.placed.exists = true;
  opened.denied = true;
  return true;
}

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
    if (take_denial(opened)) return opened;
    fail_system(shown);
  }
  if (::fstat(opened.file.get(), &opened.placed.status) != 0) fail_system(shown);
  opened.placed.exists = true;
  return opened;
}

}  // namespace

OpenedName open_trusted(int directory, const std::string& name, int flags, const std::string& shown) {
  const Reach start = starting_reach(directory, shown);
  if (!start.limited) {
    if (std::optional<OpenedName> opened = open_plain_name(directory, name, flags, shown)) return std::move(*opened);
  }
  for (int look = 0; look < kMostLooks; ++look) {
    std::optional<PlacedName> placed = walk(directory, name, start, shown);
    if (!placed) continue;
    OpenedName opened{std::move(*placed), FileDescriptor()};
    if (!opened.placed.exists) {
      arrive_to_make(opened.placed.reach, shown);
      return opened;
    }
    // Not even opened when it is not the reach's: opening a device may act.
    arrive(opened.placed.reach, opened.placed.status, shown);
    opened.file =
        FileDescriptor(::openat(opened.placed.directory, opened.placed.name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC));
    if (!opened.file.is_open()) {
      // Made a link, removed, or made a FIFO since it was looked at. (A
      // socket cannot be opened at all.)
      const bool fifo = S_ISFIFO(opened.placed.status.st_mode);
      const bool socket = S_ISSOCK(opened.placed.status.st_mode);
      const bool device = S_ISCHR(opened.placed.status.st_mode) || S_ISBLK(opened.placed.status.st_mode);
      if (errno == ELOOP || errno == ENOENT || (errno == ENXIO && !fifo && !socket && !device)) continue;
      if (errno == ENXIO && fifo) fail(shown + ": a FIFO that no process reads");
      if (take_denial(opened)) return opened;
      fail_system(shown);
    }
    struct stat status {};
    if (::fstat(opened.file.get(), &status) != 0) fail_system(shown);
    if (!same_file(status, opened.placed.status)) continue;
    arrive(opened.placed.reach, status, shown);
    opened.placed.status = status;
    return opened;
  }
  fail(shown + ": replaced by another file each time it was opened; not used");
}

void fail_denied(const struct stat& file, const std::string& shown, std::string_view access) {
  if (file.st_uid == ::geteuid()) {
    errno = EACCES;
    fail_system(shown);
  }
  fail(shown + ": belongs to " + user_name(file.st_uid) + ", and " + user_quoted(::geteuid()) + " may not " +
       std::string(access) + " it");
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && (a.st_mode & S_IFMT) == (b.st_mode & S_IFMT);
}

}  // namespace teldir::base
