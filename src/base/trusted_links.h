#pragma once

#include <string>
#include <string_view>

#include <sys/stat.h>

#include "base/file_descriptor.h"

namespace teldir::base {

// Whose files a walk may still reach: once it has passed a link or a
// directory of a user who is neither root nor the one running the program,
// only that user's, so that nobody can steer a run as root to files they
// could not touch themselves.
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

// The owner of `directory`; -1 when it cannot be told.
uid_t owner_of(int directory);

// Root and the user running the program: the users a run trusts.
bool trusted_user(uid_t user);

// A file of this owner in `directory` is the board's own: it belongs to the
// user running the program or to the owner of the directory.
bool trusted_owner(uid_t owner, int directory);

// What open_trusted found: `file` is open when `placed.exists`.
struct OpenedName {
  PlacedName placed;
  FileDescriptor file;
};

// Follows `name` from `directory` as the system would, keeping to the
// Reach of what it passes, and opens what it found with `flags`, never
// through a link; `placed.status` is then the opened file's. A name swapped
// meanwhile is looked at again, a few times. Failures are named `shown`.
OpenedName open_trusted(int directory, const std::string& name, int flags, const std::string& shown);

// A regular file with other hard links, in a directory that a user who is
// neither root nor the caller may write, may have been linked there by
// that user to have another's file read or written: it is refused, the
// cause ending in `refused`, unless it is the own file of the directory's
// owner who is that user.
void refuse_planted_link(const struct stat& file, int directory, const std::string& shown, std::string_view refused);

// The same file (device, inode and type).
bool same_file(const struct stat& a, const struct stat& b);

}  // namespace teldir::base
