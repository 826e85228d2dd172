#pragma once

#include <string>

#include <sys/stat.h>

#include "base/file_descriptor.h"

namespace teldir::base {

// Where a name in a directory leads once its symbolic links are followed:
// the directory the last one points into, the name there, and what stands
// under that name now (not followed, when it is a link again).
struct PlacedName {
  FileDescriptor directory;
  std::string name;
  struct stat status {};
  bool exists = false;
  bool through_link = false;  // a link was followed to get here
};

// Follows the symbolic links from `name` in `directory`, refusing a link
// that belongs neither to the user running the program nor to the owner of
// the directory it stands in: in a directory others may write to, such a
// link could point a run as root at any file on the system. Failures are
// named `shown`.
PlacedName follow_trusted_links(int directory, const std::string& name, const std::string& shown);

// What open_trusted found: `file` is open when `placed.exists`.
struct OpenedName {
  PlacedName placed;
  FileDescriptor file;
};

// Follows the links from `name` as follow_trusted_links does and opens
// what it found with `flags`, never through a link, making sure that the
// file opened is the one that was looked at. A name that another process
// swapped for another file (or a link) in between is looked at again, a
// few times, before it is refused.
OpenedName open_trusted(int directory, const std::string& name, int flags, const std::string& shown);

// The same file (device, inode and type).
bool same_file(const struct stat& a, const struct stat& b);

}  // namespace teldir::base
