#include "phonelist/replacement.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/ending_signals.h"
#include "base/failure.h"

namespace teldir::phonelist {
namespace {

// Links followed at most, as the system itself allows.
constexpr int kMostLinks = 40;
constexpr int kNewFileMode = 0666;
constexpr std::string_view kTemporaryMark = ".teldir-";

// The new file's name while it has one, for the signal handler to remove.
char g_temporary[4096];
volatile std::sig_atomic_t g_temporary_named = 0;

void remove_temporary_now() {
  if (g_temporary_named != 0) ::unlink(g_temporary);
}

void name_temporary(const std::string& path) {
  g_temporary_named = 0;
  if (path.size() >= sizeof g_temporary) return;
  std::memcpy(g_temporary, path.c_str(), path.size() + 1);
  g_temporary_named = 1;
}

std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

uid_t owner_of(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 ? status.st_uid : static_cast<uid_t>(-1);
}

// Follows the symbolic links from `name` to the path they end at, refusing
// a link that belongs neither to the user running the program nor to the
// owner of the directory it stands in: in a directory others may write to,
// such a link could point a run at any file on the system.
std::string end_of_links(const std::string& name, struct stat& status, bool& exists) {
  std::string path = name;
  for (int hops = 0; hops <= kMostLinks; ++hops) {
    if (::lstat(path.c_str(), &status) != 0) {
      if (errno != ENOENT) base::fail_system(name);
      exists = false;
      return path;
    }
    if (!S_ISLNK(status.st_mode)) {
      exists = true;
      return path;
    }
    if (status.st_uid != ::geteuid() && status.st_uid != owner_of(directory_of(path))) {
      base::fail(name + ": symbolic link owned by another user; not followed");
    }
    char target[4096];
    const ssize_t length = ::readlink(path.c_str(), target, sizeof target - 1);
    if (length < 0) base::fail_system(name);
    const std::string_view link(target, static_cast<std::size_t>(length));
    path = link.starts_with('/') ? std::string(link) : directory_of(path) + "/" + std::string(link);
  }
  errno = ELOOP;
  base::fail_system(name);
}

// The new file's name begins with the list's own, hidden, and the mark;
// the process number follows.
std::string temporary_prefix(const Replacement& replacement) {
  std::string prefix = ".";
  prefix += base_of(replacement.path);
  prefix += kTemporaryMark;
  return prefix;
}

// Names that runs killed before they put their list in place left behind:
// those of processes that no longer exist.
void remove_stale_temporaries(const Replacement& replacement) {
  const std::string prefix = temporary_prefix(replacement);
  DIR* directory = ::opendir(replacement.directory.c_str());
  if (directory == nullptr) return;
  while (const dirent* entry = ::readdir(directory)) {
    const std::string_view file = entry->d_name;
    if (!file.starts_with(prefix)) continue;
    const pid_t owner = static_cast<pid_t>(std::atol(std::string(file.substr(prefix.size())).c_str()));
    if (owner > 0 && ::kill(owner, 0) != 0 && errno == ESRCH) {
      ::unlink((replacement.directory + "/" + std::string(file)).c_str());
    }
  }
  ::closedir(directory);
}

std::string temporary_name(const Replacement& replacement, int attempt) {
  std::string name = replacement.directory;
  name += '/';
  name += temporary_prefix(replacement);
  name += std::to_string(::getpid());
  name += '-';
  name += std::to_string(attempt);
  return name;
}

// A new file in the list's directory: unnamed where the file system can
// make one, else under a name of its own, never a fixed one.
void open_new_file(Replacement& replacement) {
  // An unnamed file is given its name through /proc when it is put in place.
  const bool can_name_later = ::access("/proc/self/fd", X_OK) == 0;
  if (can_name_later) {
    replacement.fd = ::open(replacement.directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, kNewFileMode);
  } else {
    errno = EOPNOTSUPP;
  }
  if (replacement.fd >= 0) {
    replacement.unnamed = true;
    return;
  }
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) base::fail_system(replacement.name);
  for (int attempt = 0; replacement.fd < 0; ++attempt) {
    replacement.temporary = temporary_name(replacement, attempt);
    name_temporary(replacement.temporary);
    replacement.fd = ::open(replacement.temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
    if (replacement.fd < 0 && errno != EEXIST) base::fail_system(replacement.name);
  }
}

// The new list keeps the old one's permission bits, owner and group, as
// far as the process may set them. (A list where there was none keeps the
// 0666 less the umask it was made with.)
void take_permissions(const Replacement& replacement, const struct stat& old) {
  if (::fchown(replacement.fd, old.st_uid, old.st_gid) != 0) {
    [[maybe_unused]] const int group_only = ::fchown(replacement.fd, static_cast<uid_t>(-1), old.st_gid);
  }
  if (::fchmod(replacement.fd, old.st_mode & 07777) != 0) base::fail_system(replacement.name);
}

// O_NONBLOCK keeps a FIFO without a reader from holding up the open; it is
// cleared again so that writes wait as usual.
void open_directly(Replacement& replacement) {
  replacement.direct = true;
  replacement.fd = ::open(replacement.path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (replacement.fd < 0) base::fail_system(replacement.name);
  const int flags = ::fcntl(replacement.fd, F_GETFL);
  if (flags >= 0) ::fcntl(replacement.fd, F_SETFL, flags & ~O_NONBLOCK);
}

void sync_to_disk(const Replacement& replacement) {
  if (::fdatasync(replacement.fd) != 0) base::fail_system(replacement.name);
}

// An unnamed file gets a name of its own first: a file cannot be linked
// over an existing name, only renamed over it.
void rename_over_old_list(Replacement& replacement) {
  if (replacement.unnamed) {
    const std::string self = "/proc/self/fd/" + std::to_string(replacement.fd);
    for (int attempt = 0;; ++attempt) {
      replacement.temporary = temporary_name(replacement, attempt);
      name_temporary(replacement.temporary);
      if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, replacement.temporary.c_str(), AT_SYMLINK_FOLLOW) == 0) break;
      g_temporary_named = 0;
      if (errno != EEXIST) base::fail_system(replacement.name);
    }
  }
  if (::rename(replacement.temporary.c_str(), replacement.path.c_str()) != 0) {
    const int error = errno;
    ::unlink(replacement.temporary.c_str());
    g_temporary_named = 0;
    errno = error;
    base::fail_system(replacement.name);
  }
  g_temporary_named = 0;
}

void close_file(Replacement& replacement) {
  if (::close(std::exchange(replacement.fd, -1)) != 0) base::fail_system(replacement.name);
}

}  // namespace

void open_replacement(Replacement& replacement, const std::string& name) {
  replacement.name = name;
  struct stat status {};
  bool exists = false;
  replacement.path = end_of_links(name, status, exists);
  replacement.directory = directory_of(replacement.path);
  if (exists && S_ISDIR(status.st_mode)) {
    errno = EISDIR;
    base::fail_system(name);
  }
  if (exists && !S_ISREG(status.st_mode)) {
    open_directly(replacement);
    return;
  }
  // Renaming needs only the directory's permission; the old list's own is
  // asked for as well, so a write-protected list stays protected.
  if (exists && ::faccessat(AT_FDCWD, replacement.path.c_str(), W_OK, AT_EACCESS) != 0) base::fail_system(name);
  static const bool removed_on_signals = (base::at_ending_signal(remove_temporary_now), true);
  static_cast<void>(removed_on_signals);
  remove_stale_temporaries(replacement);
  open_new_file(replacement);
  if (exists) take_permissions(replacement, status);
}

void put_in_place(Replacement& replacement) {
  if (replacement.fd < 0) return;
  if (replacement.direct) {
    close_file(replacement);
    return;
  }
  base::take_every_step([&] { sync_to_disk(replacement); }, [&] { rename_over_old_list(replacement); },
                        [&] { close_file(replacement); });
}

}  // namespace teldir::phonelist
