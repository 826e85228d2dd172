#include "base/trusted_links-posix.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "base/accounts-posix.h"
#include "base/failure.h"

namespace teldir::base {
namespace {

// Links followed at most, as the system itself allows.
constexpr int kMostLinks = 40;
// Times a name that changes while it is opened is looked at.
constexpr int kMostLooks = 4;
constexpr long kFuseMagic = 0x65735546;

// Past a link or directory of another account, the way leads only to that
// account's files: nobody steers a run to files they could not touch.
struct Limit {
  bool set = false;
  uid_t owner = 0;
  bool by_link = false;  // set by a link, else by a directory
};

// The walk so far: `placed.directory` (of `holder`, named `where`) is where
// the next name is looked up.
struct Walk {
  PlacedName placed;
  struct stat holder {};
  std::string where = ".";
  Limit limit;
  bool reading = false;
};

// The user the kernel records for the FUSE mount of `device`: user_id=
// among the file system's options, the last field of its line in
// /proc/self/mountinfo ("ID PARENT MAJOR:MINOR ... - TYPE SOURCE OPTIONS",
// blanks inside a field escaped).
std::optional<uid_t> fuse_mount_user(dev_t device) {
  const std::string wanted = std::to_string(major(device)) + ":" + std::to_string(minor(device));
  const std::string mounts = whole_file("/proc/self/mountinfo");
  for (const std::string_view line : split(mounts, '\n')) {
    const std::vector<std::string_view> fields = split(line, ' ');
    if (fields.size() < 4 || fields[2] != wanted) continue;
    const std::string options = "," + std::string(fields.back());
    const std::size_t at = options.find(",user_id=");
    uid_t user = 0;
    if (at != std::string::npos &&
        std::from_chars(options.data() + at + 9, options.data() + options.size(), user).ec == std::errc()) {
      return user;
    }
  }
  return std::nullopt;
}

const char* kind_of(const struct stat& status) {
  if (S_ISDIR(status.st_mode)) return "directory";
  if (S_ISLNK(status.st_mode)) return "link";
  return S_ISFIFO(status.st_mode) ? "FIFO" : "file";
}

[[noreturn]] void refuse(const Limit& limit, const struct stat& reached, const std::string& shown) {
  fail(shown + ": a " + (limit.by_link ? "link of " : "directory of ") + user_shown(limit.owner) +
       (limit.by_link ? " to a " : " holding a ") + kind_of(reached) + " of " + user_shown(reached.st_uid) +
       "; not followed");
}

bool only_root_writes(const struct stat& status) {
  return status.st_uid == 0 && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool others_may_write(const struct stat& status) { return status.st_uid == 0 && !only_root_writes(status); }

// Of root's, and names in it may be changed by no other account: only root
// writes it, or it is sticky, where each name is its owner's to change.
bool guarded_by_root(const struct stat& status) {
  return only_root_writes(status) || (status.st_uid == 0 && (status.st_mode & S_ISVTX) != 0);
}

// The walk passes `passed`: a directory, or a link standing in `holder`.
void pass(Limit& limit, const struct stat& passed, const struct stat* holder, const std::string& shown) {
  if (passed.st_uid == ::geteuid() || (S_ISDIR(passed.st_mode) && guarded_by_root(passed))) return;
  // Root's link where only root makes names: root put it there.
  if (holder != nullptr && passed.st_uid == 0 && only_root_writes(*holder)) return;
  if (!limit.set) {
    limit = Limit{true, passed.st_uid, S_ISLNK(passed.st_mode)};
    return;
  }
  if (passed.st_uid != limit.owner) refuse(limit, passed, shown);
}

// Names are looked up in the walk's new directory: a run as root reads none
// in a directory of root's that others may write, and only replaces a list
// there.
void enter(Walk& walk, FileDescriptor next, const struct stat& status, std::string where, const std::string& shown) {
  pass(walk.limit, status, nullptr, shown);
  walk.placed.directory = next.get();
  walk.placed.opened_directory = std::move(next);
  walk.holder = status;
  walk.where = std::move(where);
  if (walk.reading) refuse_if_others_write(walk.placed.directory, status, walk.where);
  if (::geteuid() == 0 && others_may_write(status)) walk.placed.replace_only = true;
}

void enter_root(Walk& walk, const std::string& shown) {
  FileDescriptor root(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!root.is_open()) fail_system(shown);
  const struct stat status = judged_status(root.get(), shown);
  enter(walk, std::move(root), status, "/", shown);
}

std::string link_target(int link, const std::string& shown) {
  char target[PATH_MAX];
  const ssize_t length = ::readlinkat(link, "", target, sizeof target);
  if (length < 0) fail_system(shown);
  if (static_cast<std::size_t>(length) == sizeof target) {
    errno = ENAMETOOLONG;
    fail_system(shown);
  }
  return std::string(target, static_cast<std::size_t>(length));
}

// Puts the components of `path` in front of those still to walk, in order;
// empty ones and "." are passed over, as the system passes them over.
void put_before(std::deque<std::string>& rest, std::string_view path) {
  const bool names_a_directory = path.ends_with('/');
  std::vector<std::string> components;
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view component = path.substr(0, slash);
    if (!component.empty() && component != ".") components.emplace_back(component);
    path.remove_prefix(slash == std::string_view::npos ? path.size() : slash + 1);
  }
  if (!components.empty() && names_a_directory) components.emplace_back(".");
  rest.insert(rest.begin(), components.begin(), components.end());
  if (rest.empty()) rest.emplace_back(".");
}

// Opens what the walk reached, of `status`, judged and unopened until now
// (opening a device may act). Nothing when it changed since: look again.
std::optional<OpenedName> open_reached(Walk& walk, const struct stat& status, int flags, const std::string& shown) {
  if (walk.limit.set && status.st_uid != walk.limit.owner) refuse(walk.limit, status, shown);
  OpenedName opened{std::move(walk.placed), FileDescriptor()};
  opened.placed.exists = true;
  opened.placed.status = status;
  opened.file = FileDescriptor(::openat(opened.placed.directory, opened.placed.name.c_str(), flags | O_NOFOLLOW));
  if (!opened.file.is_open()) {
    if (errno == ELOOP || errno == ENOENT || (errno == ENXIO && S_ISREG(status.st_mode))) return std::nullopt;
    if (errno == ENXIO && S_ISFIFO(status.st_mode)) fail(shown + ": a FIFO that no process reads");
    if (errno != EACCES) fail_system(shown);
    opened.denied = true;
    return opened;
  }
  struct stat now {};
  if (::fstat(opened.file.get(), &now) != 0) fail_system(shown);
  if (!same_file(now, status)) return std::nullopt;
  now.st_uid = status.st_uid;
  opened.placed.status = now;
  return opened;
}

// Walks `name` from `directory` a component at a time, as the system would,
// each component opened once, unfollowed, and judged as what was opened.
std::optional<OpenedName> walk_and_open(int directory, const std::string& name, int flags, const std::string& shown) {
  Walk walk;
  walk.reading = (flags & O_ACCMODE) == O_RDONLY;
  walk.placed.directory = directory;
  walk.holder = judged_status(directory, shown);
  // The board's directory of another account's (not root's) limits the way
  // as a directory passed does: that account may have put any name there.
  if (walk.holder.st_uid != ::geteuid() && walk.holder.st_uid != 0) walk.limit = Limit{true, walk.holder.st_uid, false};
  if (walk.reading) refuse_if_others_write(directory, walk.holder, walk.where);
  std::deque<std::string> rest;
  if (name.starts_with('/')) enter_root(walk, shown);
  put_before(rest, name);
  for (int links = 0;;) {
    PlacedName& placed = walk.placed;
    placed.name = std::move(rest.front());
    rest.pop_front();
    FileDescriptor item(::openat(placed.directory, placed.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!item.is_open()) {
      if (errno != ENOENT || !rest.empty()) fail_system(shown);
      // A file made here would be the caller's: never where the way is limited.
      if (walk.limit.set) {
        fail(shown + ": missing, and a file made where " + (walk.limit.by_link ? "a link" : "a directory") + " of " +
             user_shown(walk.limit.owner) + " leads would not be its own; not made");
      }
      return OpenedName{std::move(placed), FileDescriptor()};
    }
    const struct stat status = judged_status(item.get(), shown);
    if (S_ISLNK(status.st_mode)) {
      if (++links > kMostLinks) {
        errno = ELOOP;
        fail_system(shown);
      }
      pass(walk.limit, status, &walk.holder, shown);
      const std::string target = link_target(item.get(), shown);
      if (target.starts_with('/')) enter_root(walk, shown);
      put_before(rest, target);
      placed.through_link = true;
      continue;
    }
    if (rest.empty()) return open_reached(walk, status, flags | O_CLOEXEC, shown);
    const std::string where =
        walk.where == "." ? placed.name : (walk.where == "/" ? "" : walk.where) + "/" + placed.name;
    enter(walk, std::move(item), status, where, shown);
  }
}

// A directory with an access ACL, whose group bits are then its mask. (A
// descriptor opened only to reach names has no attributes to read.)
bool has_acl(int directory) {
  const FileDescriptor readable(::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return readable.is_open() && ::fgetxattr(readable.get(), "system.posix_acl_access", nullptr, 0) > 0;
}

}  // namespace

OpenedName open_trusted(int directory, const std::string& name, int flags, const std::string& shown) {
  for (int look = 0; look < kMostLooks; ++look) {
    if (std::optional<OpenedName> opened = walk_and_open(directory, name, flags, shown)) return std::move(*opened);
  }
  fail(shown + ": replaced by another file each time it was opened; not used");
}

struct stat judged_status(int file, const std::string& shown) {
  struct stat status {};
  struct statfs system {};
  if (::fstat(file, &status) != 0 || ::fstatfs(file, &system) != 0) fail_system(shown);
  if (system.f_type != kFuseMagic) return status;
  const std::optional<uid_t> user = fuse_mount_user(status.st_dev);
  if (!user) fail(shown + ": on a FUSE file system whose user /proc/self/mountinfo does not tell; not used");
  if (*user != 0) status.st_uid = *user;  // root's own mount is judged by the owners it reports
  return status;
}

void refuse_if_others_write(int directory, const struct stat& status, const std::string& shown) {
  if (::geteuid() != 0 || !others_may_write(status)) return;
  std::string writer = "every account may write";
  if ((status.st_mode & S_IWOTH) == 0) {
    writer = has_acl(directory) ? "an ACL entry lets another account write" : group_shown(status.st_gid) + " may write";
  }
  fail(shown + ": " + writer + " this directory; run teldir as the board's account");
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
