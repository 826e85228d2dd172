#pragma once

#include <string>
#include <string_view>

namespace teldir::base {

// The path of `directory`, a descriptor of a directory opened with
// FILE_FLAG_BACKUP_SEMANTICS, as the system names it now (with the long
// path prefix, so that no length limit or name rewriting applies). A
// failure is thrown, named `what`.
std::wstring directory_path(int directory, std::string_view what);

// The full path of `name` in `directory`; `name` is in the ANSI code page,
// as the directory's names are given.
std::wstring path_in(int directory, std::string_view name, std::string_view what);

}  // namespace teldir::base
