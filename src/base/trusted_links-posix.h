#pragma once

#include <string>
#include <string_view>

#include <sys/stat.h>

#include "base/file_descriptor.h"

namespace teldir::base {

// Whose files a walk may still reach: past another account's link or
// directory, only that account's, so that nobody steers a run to files
// they could not touch themselves (pass() in the .cpp says who limits it).
struct Reach {
  bool limited = false;
  uid_t owner = 0;
  bool by_link = false;  // limited by a link, else by a directory
};

// Where a name in a directory leads once its symbolic links are followed:
// the directory the last one points into, the name there, and what stands
// under that name (not followed; once it is opened, the file opened).
struct PlacedName {
  // The directory the walk began in, which its caller holds open, or one
  // it opened on the way, then held here.
  int directory = -1;
  FileDescriptor opened_directory;
  std::string name;
  struct stat status {};
  bool exists = false;
  bool through_link = false;  // a link was followed to get here
  Reach reach;
};

// What open_trusted found: `file` is open when `placed.exists`, unless
// the system `denied` the caller that open (EACCES); `placed.status` is
// then what stands there.
struct OpenedName {
  PlacedName placed;
  FileDescriptor file;
  bool denied = false;
};

// Follows `name` from `directory` as the system would, keeping to the
// Reach of what it passes, and opens what it found with `flags`, never
// through a link; `placed.status` is then the opened file's. A name swapped
// meanwhile is looked at again, a few times. Failures are named `shown`.
OpenedName open_trusted(int directory, const std::string& name, int flags, const std::string& shown);

// Fails for a denied open of `file` to `access` it ("read"), naming whose
// file it is when it is not the caller's.
[[noreturn]] void fail_denied(const struct stat& file, const std::string& shown, std::string_view access);

// The same file (device, inode and type).
bool same_file(const struct stat& a, const struct stat& b);

}  // namespace teldir::base
