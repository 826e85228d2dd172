/*
 * Passes the names in a directory to a callback through a directory stream on a newly opened
 * descriptor, and calls nothing if that cannot be opened.
 */
#include "base/directory_names.h"

#include <dirent.h>
#include <fcntl.h>

#include "base/file_descriptor.h"

namespace teldir::base {

void for_each_name(int directory, const std::function<void(std::string_view)>& each) {
  FileDescriptor listing(::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  DIR* entries = listing.is_open() ? ::fdopendir(listing.get()) : nullptr;
  // Ownership has not passed on yet, so the descriptor stays with its wrapper here.
  if (entries == nullptr) return;
  static_cast<void>(listing.release());  // the stream closes it
  while (const dirent* entry = ::readdir(entries)) each(entry->d_name);
  ::closedir(entries);
}

}  // namespace teldir::base
