#pragma once

#include <functional>
#include <string_view>

namespace teldir::base {

// Calls `each` with every name in `directory` (a descriptor of it, one
// opened only to name it will do), "." and ".." included. A directory that
// may be searched but not read has no names to give: then nothing is
// called.
void for_each_name(int directory, const std::function<void(std::string_view)>& each);

// The same from `listing`, a directory opened for reading, from where its
// reading stands.
void read_names(int listing, const std::function<void(std::string_view)>& each);

}  // namespace teldir::base
