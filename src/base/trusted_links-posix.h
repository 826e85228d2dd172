#pragma once

#include <string>
#include <string_view>

#include <sys/stat.h>

#include "base/file_descriptor.h"

namespace teldir::base {

// Where a name in a directory leads once its symbolic links are followed:
// the directory the last one points into, the name there, and what stands
// under that name (not followed; once it is opened, the file opened).
struct PlacedName {
  // The directory the walk began in, which its caller holds open, or one
  // it opened on the way, then held here.
  int directory = -1;
  FileDescriptor opened_directory;
  std::string name;
  struct stat status {};  // st_uid as judged_status gives it
  bool exists = false;
  bool through_link = false;  // a link was followed to get here
  // A run as root passed a directory of root's that others may write: the
  // list may be replaced there, never written in place.
  bool replace_only = false;
};

// What open_trusted found: `file` is open when `placed.exists`, unless
// the system `denied` the caller that open (EACCES).
struct OpenedName {
  PlacedName placed;
  FileDescriptor file;
  bool denied = false;
};

// Follows `name` from `directory` a component at a time, judging every
// link and directory on the way (the rules stand in the .cpp), and opens
// what it reaches with `flags`, never through a link. A name swapped
// meanwhile is looked at again, a few times. Failures are named `shown`.
OpenedName open_trusted(int directory, const std::string& name, int flags, const std::string& shown);

// The status of `file` with the owner the rules take: on a FUSE file
// system another account mounted, that account, whatever its daemon says.
struct stat judged_status(int file, const std::string& shown);

// Refuses a run as root the names of `directory` (of `status`, named
// `shown`) when another account may write it: they may be that account's.
void refuse_if_others_write(int directory, const struct stat& status, const std::string& shown);

// Fails for a denied open of `file` to `access` it ("read"), naming whose
// file it is when it is not the caller's.
[[noreturn]] void fail_denied(const struct stat& file, const std::string& shown, std::string_view access);

// The same file (device, inode and type).
bool same_file(const struct stat& a, const struct stat& b);

}  // namespace teldir::base
