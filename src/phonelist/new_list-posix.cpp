#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/failure.h"
#include "base/file_attributes-posix.h"
#include "base/trusted_links-posix.h"
#include "phonelist/new_list_system.h"

namespace teldir::phonelist::system {
namespace {

constexpr mode_t kNewFileMode = 0666;
constexpr mode_t kPrivateFileMode = 0600;

// The directory will not take a new file.
bool refused_by_directory(int error) { return error == EACCES || error == EPERM || error == EROFS; }

// An append-only directory takes new names but keeps them. (A directory
// whose flags cannot be read is taken for an ordinary one.)
bool keeps_every_name(int directory) {
  struct statx status {};
  return ::statx(directory, "", AT_EMPTY_PATH, 0, &status) == 0 && (status.stx_attributes & STATX_ATTR_APPEND) != 0;
}

// The caller's own file, by the owner the walk judges it by (on a FUSE
// mount of another account, that account).
bool callers(const struct stat& status) { return status.st_uid == ::geteuid(); }

FileId id_of(const struct stat& status) {
  return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

std::string refusal_of(const struct stat& status, const std::string& name) {
  try {
    base::fail_denied(status, name, "write");
  } catch (const base::Failure& failure) {
    return failure.what();
  }
}

// The new name is on disk only once its directory is. A directory the
// caller may not read cannot be opened to be synced: its file system is,
// through the list (opened without blocking: the name may have been made
// a FIFO since). EINVAL is a file system with nothing to sync.
void sync_directory(const ListPlace& place, const std::string& what) {
  base::FileDescriptor listing(::openat(place.directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (listing.is_open()) {
    if (::fsync(listing.get()) == 0 || errno == EINVAL) return;
  } else if (errno == EACCES) {
    listing = base::FileDescriptor(
        ::openat(place.directory, place.entry.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (listing.is_open() && ::syncfs(listing.get()) == 0) return;
  }
  base::fail_system(what + ": written, but its directory could not be synced");
}

}  // namespace

ListPlace open_old(int directory, const std::string& name, OldList& old) {
  // Opening the old list for writing is what tells that it may be written.
  // O_NONBLOCK keeps a FIFO without a reader from holding up the open.
  base::OpenedName opened = base::open_trusted(directory, name, O_WRONLY | O_NONBLOCK | O_NOCTTY, name);
  const struct stat& status = opened.placed.status;
  old.file = std::move(opened.file);
  old.exists = opened.placed.exists;
  if (old.exists) {
    old.regular = S_ISREG(status.st_mode);
    old.fifo = S_ISFIFO(status.st_mode);
    old.callers = callers(status);
    old.rights_trusted = old.callers || status.st_uid == 0 || ::geteuid() == 0;
    old.owner_may_write = (status.st_mode & S_IWUSR) != 0;
    if (opened.denied) old.refusal = refusal_of(status, name);
    old.owner = status.st_uid;
    old.group = status.st_gid;
    old.mode = status.st_mode;
  }
  if (old.file.is_open() && !old.regular) {
    const int flags = ::fcntl(old.file.get(), F_GETFL);
    if (flags >= 0) ::fcntl(old.file.get(), F_SETFL, flags & ~O_NONBLOCK);  // written directly, writes wait
  }
  ListPlace place;
  place.directory = opened.placed.directory;
  place.held = std::move(opened.placed.opened_directory);
  place.entry = opened.placed.name;
  place.callers = callers(base::judged_status(place.directory, name));
  place.keeps_every_name = keeps_every_name(place.directory);
  place.replace_only = opened.placed.replace_only;
  return place;
}

std::uint32_t own_process() { return static_cast<std::uint32_t>(::getpid()); }

bool process_gone(std::int32_t process) { return ::kill(process, 0) != 0 && errno == ESRCH; }

Leftover look_at_leftover(const ListPlace& place, const std::string& name) {
  const base::FileDescriptor left(
      ::openat(place.directory, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!left.is_open()) return {};
  const struct stat status = base::judged_status(left.get(), name);
  if (!S_ISREG(status.st_mode) || !callers(status)) return {};
  return {true, id_of(status), std::time(nullptr) - status.st_mtime};
}

void remove_if_same(int directory, const char* name, FileId id) noexcept {
  struct stat named {};
  if (::fstatat(directory, name, &named, AT_SYMLINK_NOFOLLOW) != 0) return;
  const FileId now = id_of(named);
  if (now.device == id.device && now.file == id.file) ::unlinkat(directory, name, 0);
}

Made make_new_file(const ListPlace& place, const std::string& name, bool private_file, base::FileDescriptor& made,
                   FileId& id, std::string& refusal, const std::string& what) {
  made =
      base::FileDescriptor(::openat(place.directory, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                    private_file ? kPrivateFileMode : kNewFileMode));
  if (!made.is_open()) {
    const int error = errno;
    if (error == EEXIST) return Made::name_taken;
    if (!refused_by_directory(error)) base::fail_system(what);
    refusal = std::strerror(error);
    return Made::refused;
  }
  struct stat status {};
  if (::fstat(made.get(), &status) != 0) {
    const int error = errno;
    ::unlinkat(place.directory, name.c_str(), 0);  // made just now, by this run
    errno = error;
    base::fail_system(what);
  }
  id = id_of(status);
  return Made::made;
}

bool give_old_rights(const OldList& old, const base::FileDescriptor& made, bool own_owner) {
  struct stat now {};
  if (old.file.is_open() && ::fstat(old.file.get(), &now) != 0) return false;
  const uid_t owner = old.file.is_open() ? now.st_uid : old.owner;
  const gid_t group = old.file.is_open() ? now.st_gid : old.group;
  const mode_t mode = old.file.is_open() ? now.st_mode : old.mode;
  struct stat status {};
  if (::fstat(made.get(), &status) != 0) return false;
  const bool owner_kept = (status.st_uid == owner && status.st_gid == group) || ::fchown(made.get(), owner, group) == 0;
  if (!owner_kept) return own_owner && ::fchmod(made.get(), mode & 0777) == 0;  // no set-id bits without their owner
  if (old.file.is_open() && !base::copy_extended_attributes(old.file.get(), made.get()) && !own_owner) return false;
  return ::fchmod(made.get(), mode & 07777) == 0;
}

void flush(const base::FileDescriptor& file, const std::string& what) {
  if (::fdatasync(file.get()) != 0) base::fail_system(what);
}

bool put_in_place(const ListPlace& place, const std::string& name, base::FileDescriptor& /*old*/,
                  const std::string& what) {
  if (::renameat(place.directory, name.c_str(), place.directory, place.entry.c_str()) != 0) {
    if (errno == ENOENT) return false;
    base::fail_system(what);
  }
  sync_directory(place, what);
  return true;
}

void make_room(const base::FileDescriptor& file, std::uint64_t size, const std::string& what) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && size > limit.rlim_cur) {
    errno = EFBIG;
    base::fail_system(what);
  }
  // A file system that cannot reserve room is written as it is.
  if (size > 0 && ::fallocate(file.get(), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) != 0 &&
      errno != EOPNOTSUPP && errno != ENOSYS) {
    base::fail_system(what);
  }
}

// A file system without locks leaves the run as it was without them.
bool lock_for_writing(const base::FileDescriptor& file) {
  return ::flock(file.get(), LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;
}

void rewind(const base::FileDescriptor& file, const std::string& what) {
  if (::lseek(file.get(), 0, SEEK_SET) != 0) base::fail_system(what);
}

void cut(const base::FileDescriptor& file, std::uint64_t length, const std::string& what) {
  if (::ftruncate(file.get(), static_cast<off_t>(length)) != 0) base::fail_system(what);
}

}  // namespace teldir::phonelist::system
