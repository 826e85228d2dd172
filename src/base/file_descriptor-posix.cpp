#include "base/file_descriptor.h"

#include <unistd.h>

#include "base/failure.h"

namespace teldir::base {

void FileDescriptor::close(std::string_view what) {
  if (fd_ < 0) return;
  // The descriptor is gone whatever close() says: it is never closed twice.
  if (::close(std::exchange(fd_, -1)) != 0) fail_system(what);
}

void FileDescriptor::close_quietly() noexcept {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

}  // namespace teldir::base
