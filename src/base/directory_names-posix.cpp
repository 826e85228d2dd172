#include "base/directory_names.h"

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "base/failure.h"
#include "base/file_descriptor.h"

namespace teldir::base {
namespace {

// The entries are read straight into a buffer on the stack: no directory
// stream, which would look the descriptor over again and take a buffer
// from the heap for the few names of a board's directory. False, with
// errno set, when reading failed.
bool read_entries(int listing, const std::function<void(const DirectoryName&)>& each) {
  alignas(dirent64) std::array<char, 8192> entries;
  for (;;) {
    const ssize_t got = ::getdents64(listing, entries.data(), entries.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return got == 0;
    for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
      dirent64 entry;
      std::memcpy(&entry, entries.data() + at, offsetof(dirent64, d_name));
      each(DirectoryName{entries.data() + at + offsetof(dirent64, d_name),
                         entry.d_type == DT_REG || entry.d_type == DT_UNKNOWN});
      at += entry.d_reclen;
    }
  }
}

}  // namespace

void for_each_name(int directory, const std::function<void(const DirectoryName&)>& each) {
  const FileDescriptor listing(::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (listing.is_open()) static_cast<void>(read_entries(listing.get(), each));
}

void read_names(int listing, std::string_view shown, const std::function<void(const DirectoryName&)>& each) {
  if (!read_entries(listing, each)) fail_system(shown);
}

bool name_stands(int directory, const std::string& name) {
  struct stat status {};
  return ::fstatat(directory, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace teldir::base
