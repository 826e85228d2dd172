#pragma once

#include <functional>
#include <string_view>

namespace teldir::base {

// One name of a directory, and whether it may be a regular file: the
// directory tells the kind of most, and a name of unknown kind may be.
struct DirectoryName {
  std::string_view name;
  bool may_be_regular = true;
};

// Calls `each` with every name in `directory` (a descriptor of it, one
// opened only to name it will do), "." and ".." included. A directory that
// may be searched but not read has no names to give: then nothing is
// called.
void for_each_name(int directory, const std::function<void(const DirectoryName&)>& each);

// The same from `listing`, a directory opened for reading, from where its
// reading stands. False, with errno set, when reading it failed: the names
// given so far may not be all.
bool read_names(int listing, const std::function<void(const DirectoryName&)>& each);

}  // namespace teldir::base
