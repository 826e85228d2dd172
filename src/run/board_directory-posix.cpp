#include "run/board_directory.h"

#include <cerrno>

#include <fcntl.h>

#include "base/directory_rights-posix.h"
#include "base/failure.h"

namespace teldir::run {
namespace {

// Opened for reading, so that its names come from the descriptor the run
// keeps; a directory that may be searched but not read is opened only to
// reach its files.
base::FileDescriptor open_directory_at(int at, bool& readable) {
  base::FileDescriptor directory(::openat(at, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  readable = directory.is_open();
  if (!readable && errno == EACCES)
    directory = base::FileDescriptor(::openat(at, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!directory.is_open()) base::fail_system(".");
  return directory;
}

}  // namespace

base::FileDescriptor open_current_directory(bool& names_readable) {
  base::FileDescriptor directory = open_directory_at(AT_FDCWD, names_readable);
  // Opened again with the rights taken, as the account itself opens it.
  if (base::take_directory_rights(directory.get())) directory = open_directory_at(directory.get(), names_readable);
  return directory;
}

}  // namespace teldir::run
