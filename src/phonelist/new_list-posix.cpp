#include "phonelist/new_list.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/directory_names.h"
#include "base/failure.h"
#include "base/file_attributes-posix.h"
#include "base/signals.h"
#include "base/trusted_links-posix.h"
#include "base/write_all.h"

namespace teldir::phonelist {
namespace {

constexpr mode_t kNewFileMode = 0666;
constexpr mode_t kPrivateFileMode = 0600;
// Seconds since its last write after which a new file no run holds is taken
// for a leftover.
constexpr std::time_t kLeftoverAge = 60;
constexpr std::size_t kCopyBlock = 16384;

// The new file's name while it has one, and the file, for the signal
// handler to remove.
std::array<char, 256> g_temporary{};
volatile std::sig_atomic_t g_temporary_directory = -1;
volatile std::sig_atomic_t g_temporary_named = 0;
dev_t g_temporary_device = 0;
ino_t g_temporary_inode = 0;

// The name, while it still names `device` and `inode`: another process may
// have removed it and another run (of another PID namespace, of the same
// process number) made the same name since. Safe in a signal handler.
void remove_if_still(int directory, const char* name, dev_t device, ino_t inode) {
  struct stat named {};
  if (::fstatat(directory, name, &named, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (named.st_dev == device && named.st_ino == inode) ::unlinkat(directory, name, 0);
}

void remove_temporary_now() {
  if (g_temporary_named == 0) return;
  std::atomic_signal_fence(std::memory_order_acquire);
  remove_if_still(g_temporary_directory, g_temporary.data(), g_temporary_device, g_temporary_inode);
}

void publish_temporary(int directory, const std::string& name, dev_t device, ino_t inode) {
  static const bool removed_on_signals = (base::at_ending_signal(remove_temporary_now), true);
  static_cast<void>(removed_on_signals);
  g_temporary_named = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (name.size() >= g_temporary.size()) return;
  std::memcpy(g_temporary.data(), name.c_str(), name.size() + 1);
  g_temporary_directory = directory;
  g_temporary_device = device;
  g_temporary_inode = inode;
  std::atomic_signal_fence(std::memory_order_release);
  g_temporary_named = 1;
}

void withdraw_temporary() { g_temporary_named = 0; }

// A list of root's, writable by root, that the caller may not write,
// standing under its own name in a directory of the caller's: the list of
// an earlier run as root, which the board's account, now running, replaces
// with a list of its own. (A list no one may write is write-protected.)
bool left_by_root(const base::PlacedName& placed) {
  struct stat directory {};
  return S_ISREG(placed.status.st_mode) && placed.status.st_uid == 0 && (placed.status.st_mode & S_IWUSR) != 0 &&
         !placed.through_link && ::geteuid() != 0 && ::fstat(placed.directory, &directory) == 0 &&
         directory.st_uid == ::geteuid();
}

// The directory will not take a new file, or the rename over the list.
bool refused_by_directory(int error) { return error == EACCES || error == EPERM || error == EROFS; }

// An append-only directory takes new names but keeps them: a new file's
// name could be neither renamed over the list nor removed again. (A
// directory whose flags cannot be read is taken for an ordinary one.)
bool keeps_every_name(int directory) {
  struct statx status {};
  return ::statx(directory, "", AT_EMPTY_PATH, 0, &status) == 0 && (status.stx_attributes & STATX_ATTR_APPEND) != 0;
}

// This process's new file's name for its `attempt`th try.
std::string own_temporary_name(const std::string& entry, int attempt) {
  return phonelist::temporary_name(entry, static_cast<std::uint32_t>(::getpid()), attempt);
}

}  // namespace

void NewList::open(int directory, const std::string& name, const std::vector<std::string>& names_there) {
  name_ = name;
  // Opening the old list for writing is what tells that it may be written:
  // a write-protected list stays protected although renaming needs only
  // the directory's permission. O_NONBLOCK keeps a FIFO without a reader
  // from holding up the open.
  base::OpenedName opened = base::open_trusted(directory, name, O_WRONLY | O_NONBLOCK | O_NOCTTY, name);
  base::PlacedName& placed = opened.placed;
  if (opened.denied) {
    if (!left_by_root(placed)) base::fail_denied(placed.status, name, "write");
    taken_over_ = true;
  }
  old_ = std::move(opened.file);
  replace_only_ = placed.replace_only;
  if (placed.exists && !S_ISREG(placed.status.st_mode)) {
    write_in_place();
    way_ = Way::direct;
    const int flags = ::fcntl(old_.get(), F_GETFL);
    if (flags >= 0) ::fcntl(old_.get(), F_SETFL, flags & ~O_NONBLOCK);  // writes wait as usual
    return;
  }
  directory_ = placed.directory;
  own_directory_ = std::move(placed.opened_directory);
  entry_ = placed.name;
  if (placed.exists) old_mode_ = placed.status.st_mode;
  // Names that runs killed before they put their list in place left behind.
  const std::string prefix = temporary_prefix(entry_);
  if (directory_ == directory) {
    for (const std::string& file : names_there) remove_if_stale(file, prefix);
  } else {
    base::for_each_name(directory_, [&](const base::DirectoryName& file) {
      if (file.may_be_regular && may_be_left_behind(file.name)) remove_if_stale(std::string(file.name), prefix);
    });
  }
  if (keeps_every_name(directory_)) {
    if (old_.is_open()) return write_in_place();
    if (taken_over_) base::fail_denied(placed.status, name, "write");
    name_final_ = true;
  }
  open_new_file();
}

// The ending signals are held off from the first byte written over the old
// list until the list is whole, so that none leaves a mix of the two.
void NewList::write_in_place_now(std::string_view bytes) {
  if (!held_in_place_) held_in_place_.emplace();
  make_room_in_place(written_ + bytes.size());
  while (!bytes.empty()) {
    const ssize_t wrote = ::pwrite(old_.get(), bytes.data(), bytes.size(), static_cast<off_t>(written_));
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      if (wrote == 0) errno = ENOSPC;
      fail_in_place();
    }
    written_ += static_cast<std::uint64_t>(wrote);
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
}

// A write in place failed after some of the old list was written over: the
// list is cut back to the header, or to what was written of it, so that no
// old line is left after new ones.
void NewList::fail_in_place() {
  const int error = errno;
  std::string cause = name_ + ": " + std::strerror(error);
  if (written_ > 0) {
    const std::uint64_t kept = std::min(written_, header_length_);
    if (::ftruncate(old_.get(), static_cast<off_t>(kept)) != 0 || ::fdatasync(old_.get()) != 0) {
      cause += "; the list, written in place, is left mixed with the old one";
    } else if (kept == header_length_) {
      cause += "; the list, written in place, is left as its header alone";
    } else {
      cause += "; the list, written in place, is left cut short";
    }
  }
  base::fail(cause);
}

// Removes `name` when it is what a killed run left behind: a regular file
// of exactly the form this program gives its new files, of a process that
// no longer exists, which no process holds locked, and which has not been
// written to for a while. (A process of another PID namespace, or of
// another host sharing the directory, is not seen by the first test. A new
// file made under its name is locked, which the second sees, but for the
// moment between its making and its lock; one made unnamed gets its name
// just after it was written. The third covers both.)
void NewList::remove_if_stale(const std::string& name, const std::string& prefix) const {
  const pid_t maker = maker_of(name, prefix);
  if (maker == 0 || ::kill(maker, 0) == 0 || errno != ESRCH) return;
  const base::FileDescriptor left(
      ::openat(directory_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat opened {};
  // A leftover of this caller's runs is the caller's: another account's
  // file of that name is not ours to remove.
  if (!left.is_open() || ::fstat(left.get(), &opened) != 0 || !S_ISREG(opened.st_mode) ||
      opened.st_uid != ::geteuid()) {
    return;
  }
  if (std::time(nullptr) - opened.st_mtime < kLeftoverAge) return;
  // Held by its run. (A file system that has no locks tells nothing: the
  // process test stands alone there.)
  if (::flock(left.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) return;
  remove_if_still(directory_, name.c_str(), opened.st_dev, opened.st_ino);
}

// A new file in the list's directory: unnamed where the file system can
// make one (it is named through /proc when it is put in place), else under
// a name of its own, never a fixed one.
void NewList::open_new_file() {
  if (::access("/proc/self/fd", X_OK) == 0) {
    new_ = base::FileDescriptor(::openat(directory_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, kNewFileMode));
    // Not locked: it has a name only between its link and the rename, with
    // the signals held off, just after it was written and flushed, and
    // another run takes a name for a leftover only when nothing wrote to it
    // for a minute. (Should the flush, or a stop, last a minute, a run that
    // cannot see this one may remove the name: this run then fails, and the
    // other's list stands.)
    if (new_.is_open()) {
      struct stat made {};
      if (::fstat(new_.get(), &made) != 0) discard_and_fail();
      made_ = {made.st_dev, made.st_ino, made.st_uid, made.st_gid};
      return;
    }
    if (name_final_) base::fail_system(name_);
    if (refused_by_directory(errno)) return write_in_place_instead(errno);
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) base::fail_system(name_);
  }
  if (name_final_) {
    base::fail(name_ + ": its directory is append-only and would keep a new file's name for ever; no list was made");
  }
  for (int attempt = 0;; ++attempt) {
    temporary_ = own_temporary_name(entry_, attempt);
    int error = 0;
    {
      // The name is the signal handler's to remove only once this run has
      // made the file: a run of another PID namespace may have the same
      // process number, and the name, already.
      const base::HeldSignals held;
      // Made for its owner alone while the old list's permissions are not
      // yet taken: others cannot open it by its name meanwhile.
      new_ = base::FileDescriptor(::openat(directory_, temporary_.c_str(),
                                           O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                           old_.is_open() ? kPrivateFileMode : kNewFileMode));
      if (!new_.is_open()) {
        error = errno;
      } else if (struct stat made{}; ::fstat(new_.get(), &made) == 0) {
        made_ = {made.st_dev, made.st_ino, made.st_uid, made.st_gid};
        publish_temporary(directory_, temporary_, made.st_dev, made.st_ino);
      } else {
        error = errno;
        ::unlinkat(directory_, temporary_.c_str(), 0);  // made just now, by this run
        new_ = base::FileDescriptor();
      }
    }
    if (new_.is_open()) return hold_new_file();
    temporary_.clear();
    if (refused_by_directory(error)) return write_in_place_instead(error);
    errno = error;
    if (error != EEXIST) base::fail_system(name_);
  }
}

// A named new file is locked until it is in place or discarded, through a
// descriptor of its own that outlives the new file's (whose close is checked
// before the rename), so that another run, which may not see this process,
// never takes its name for a killed run's, however long this run is stopped
// before it writes.
void NewList::hold_new_file() {
  held_ = base::FileDescriptor(::fcntl(new_.get(), F_DUPFD_CLOEXEC, 0));
  if (held_.is_open()) static_cast<void>(::flock(held_.get(), LOCK_EX | LOCK_NB));
}

void NewList::write_in_place_instead(int refusal) {
  if (!old_.is_open()) {
    errno = refusal;
    base::fail_system(name_ + ": its directory refuses a new file");
  }
  write_in_place();
}

void NewList::write_in_place() {
  if (replace_only_)
    base::fail(name_ + ": on its way a directory of root's that others may write; not written in place");
  way_ = Way::in_place;
}

// Room on the disk, and under the file size limit, for the list written in
// place to reach `size` bytes, before any byte of the old list is written
// over. (A file system that cannot reserve room is written as it is.)
void NewList::make_room_in_place(std::uint64_t size) const {
  rlimit limit{};
  if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && size > limit.rlim_cur) {
    errno = EFBIG;
    base::fail_system(name_);
  }
  if (size > 0 && ::fallocate(old_.get(), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) != 0 &&
      errno != EOPNOTSUPP && errno != ENOSYS) {
    base::fail_system(name_);
  }
}

// The new file gets the old list's owner and group, its extended attributes
// (its ACL and security label among them) and its permission bits, as the
// old list has them now; false when any of them cannot be given.
bool NewList::take_old_attributes() {
  struct stat old {};
  if (::fstat(old_.get(), &old) != 0) return false;
  if ((old.st_uid != made_.owner || old.st_gid != made_.group) && ::fchown(new_.get(), old.st_uid, old.st_gid) != 0) {
    return false;
  }
  return base::copy_extended_attributes(old_.get(), new_.get()) && ::fchmod(new_.get(), old.st_mode & 07777) == 0;
}

void NewList::replace_old_list() {
  if (new_file_took_the_name()) sync_directory();
}

// True when the new file stands under the list's name; false when it was
// written in place instead, or discarded for a signal that came.
bool NewList::new_file_took_the_name() {
  // What cannot be given to a new file is kept by writing the list in place.
  if (old_.is_open() && !take_old_attributes()) {
    copy_in_place(std::move(new_));
    return false;
  }
  // Root's own list cannot stay root's: the new one keeps its permission bits.
  if (taken_over_ && ::fchmod(new_.get(), old_mode_ & 0777) != 0) discard_and_fail();
  if (::fdatasync(new_.get()) != 0) discard_and_fail();
  if (name_final_) {
    name_new_file_as_list();
    return true;
  }
  if (temporary_.empty()) {
    // The unnamed file has a name only from its link to the rename, while
    // the ending signals are held off: none can leave the name behind, and
    // one that came meanwhile ends the run before the rename, the old list
    // as it was.
    const base::HeldSignals held;
    name_new_file();
    close_new_file();
    if (held.ending_signal_waits()) {
      discard();
      return false;
    }
    if (rename_over_old_list()) return true;
    const int refusal = errno;
    publish_temporary(directory_, temporary_, made_.device, made_.inode);  // the name lives on while the list is copied
    errno = refusal;
  } else {
    close_new_file();
    if (rename_over_old_list()) return true;
  }
  if (errno == ENOENT) {
    discard();
    base::fail(name_ + ": the new list's name was removed meanwhile; the list was not replaced");
  }
  // A sticky directory keeps others from renaming over a list that is not
  // theirs, though they may write it.
  if (!refused_by_directory(errno) || !old_.is_open()) discard_and_fail();
  copy_named_new_file_in_place();
  return false;
}

// The new name is on disk only once its directory is: a crash must bring
// back neither the old list nor none. A directory's descriptor must be
// open for reading to be synced; one the caller may not read has its whole
// file system synced through the list instead. EINVAL is a file system
// with nothing to sync.
void NewList::sync_directory() const {
  base::FileDescriptor listing(::openat(directory_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (listing.is_open()) {
    if (::fsync(listing.get()) == 0 || errno == EINVAL) return;
  } else if (errno == EACCES) {
    // O_NONBLOCK: the name may have been made a FIFO since the rename.
    listing = base::FileDescriptor(
        ::openat(directory_, entry_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (listing.is_open() && ::syncfs(listing.get()) == 0) return;
  }
  base::fail_system(name_ + ": written, but its directory could not be synced");
}

// In a directory that keeps every name, where there was no list: the
// unnamed new file is given the list's own name, which nobody took
// meanwhile.
void NewList::name_new_file_as_list() {
  const std::string self = "/proc/self/fd/" + std::to_string(new_.get());
  if (::linkat(AT_FDCWD, self.c_str(), directory_, entry_.c_str(), AT_SYMLINK_FOLLOW) != 0) {
    if (errno != EEXIST) discard_and_fail();
    discard();
    base::fail(name_ + ": made by another process meanwhile; not replaced");
  }
  close_new_file();
}

bool NewList::rename_over_old_list() {
  if (::renameat(directory_, temporary_.c_str(), directory_, entry_.c_str()) != 0) return false;
  withdraw_temporary();
  temporary_.clear();
  held_ = base::FileDescriptor();
  old_ = base::FileDescriptor();
  return true;
}

// An unnamed file gets a name of its own first: a file cannot be linked
// over an existing name, only renamed over it.
void NewList::name_new_file() {
  const std::string self = "/proc/self/fd/" + std::to_string(new_.get());
  for (int attempt = 0;; ++attempt) {
    temporary_ = own_temporary_name(entry_, attempt);
    if (::linkat(AT_FDCWD, self.c_str(), directory_, temporary_.c_str(), AT_SYMLINK_FOLLOW) == 0) return;
    temporary_.clear();
    if (errno != EEXIST) discard_and_fail();
  }
}

void NewList::copy_named_new_file_in_place() {
  base::FileDescriptor from(::openat(directory_, temporary_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  struct stat opened {};
  if (!from.is_open() || ::fstat(from.get(), &opened) != 0) discard_and_fail();
  if (!S_ISREG(opened.st_mode) || opened.st_dev != made_.device || opened.st_ino != made_.inode) {
    withdraw_temporary();  // the name is no longer the new list's to remove
    temporary_.clear();
    base::fail(name_ + ": the new list was replaced by another file; not copied");
  }
  copy_in_place(std::move(from));
}

void NewList::copy_in_place(base::FileDescriptor from) {
  write_in_place();
  discard();  // its name: what is read from here on is held open
  written_ = 0;
  std::array<char, kCopyBlock> block{};
  for (;;) {
    const ssize_t got = ::pread(from.get(), block.data(), block.size(), static_cast<off_t>(written_));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) discard_and_fail();
    if (got == 0) break;
    write(std::string_view(block.data(), static_cast<std::size_t>(got)));
  }
  finish_in_place();
}

void NewList::finish_in_place() {
  if (::ftruncate(old_.get(), static_cast<off_t>(written_)) != 0 || ::fdatasync(old_.get()) != 0)
    base::fail_system(name_);
  old_.close(name_);
  held_in_place_.reset();
}

void NewList::discard() noexcept {
  if (!temporary_.empty()) {
    withdraw_temporary();
    remove_if_still(directory_, temporary_.c_str(), made_.device, made_.inode);
    temporary_.clear();
  }
  new_ = base::FileDescriptor();
  held_ = base::FileDescriptor();
  if (way_ == Way::replace) old_ = base::FileDescriptor();
  held_in_place_.reset();
}

void NewList::discard_and_fail() {
  const int error = errno;
  discard();
  errno = error;
  base::fail_system(name_);
}

}  // namespace teldir::phonelist
