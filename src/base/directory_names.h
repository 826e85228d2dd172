#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace teldir::base {

// One name of a directory, and whether it may be a regular file: the
// directory tells the kind of most, and a name of unknown kind may be.
// On Windows a reparse point (a symbolic link or junction) is not.
struct DirectoryName {
  std::string_view name;
  bool may_be_regular = true;
};

// Calls `each` with every name in `directory` (a descriptor of it, one
// opened only to name it will do), "." and ".." included. A directory that
// may be searched but not read has no names to give: then nothing is
// called.
void for_each_name(int directory, const std::function<void(const DirectoryName&)>& each);

// The same from `listing`, a directory opened for reading its names (on
// POSIX, from where its reading stands). Fails, naming `shown`, when
// reading them failed: the names given so far may not be all.
void read_names(int listing, std::string_view shown, const std::function<void(const DirectoryName&)>& each);

// Whether `name` itself stands in `directory` (a link is not followed),
// for a directory whose names may be looked up but not read. On Windows
// the file system finds it without regard to case.
bool name_stands(int directory, const std::string& name);

}  // namespace teldir::base
