#include "base/directory_names.h"

#include <string>

#include <windows.h>

#include "base/windows_failure-win32.h"
#include "base/windows_files-win32.h"

namespace teldir::base {
namespace {

// A search over a directory's names, closed by its owner.
class NameSearch {
 public:
  explicit NameSearch(HANDLE search) noexcept : search_(search) {}
  NameSearch(const NameSearch&) = delete;
  NameSearch& operator=(const NameSearch&) = delete;
  ~NameSearch() {
    if (search_ != INVALID_HANDLE_VALUE) ::FindClose(search_);
  }
  HANDLE get() const noexcept { return search_; }

 private:
  HANDLE search_;
};

// A reparse point is not followed, so it is no regular file; a device
// never stands in a directory, but is none either.
bool may_be_regular(DWORD attributes) {
  return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) == 0;
}

// Every name of `directory`, "." and ".." included where the file system
// lists them (a drive's root lists neither). The Windows error that ended
// the reading early, or ERROR_SUCCESS.
DWORD list_names(int directory, const std::function<void(const DirectoryName&)>& each) {
  const std::wstring pattern = path_in(directory, "*");
  if (pattern.empty()) return ::GetLastError();
  WIN32_FIND_DATAW found;
  const NameSearch search(::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                             FIND_FIRST_EX_LARGE_FETCH));
  if (search.get() == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : error;
  }
  do {
    const std::string name = utf8_name(found.cFileName);
    each(DirectoryName{name, may_be_regular(found.dwFileAttributes)});
  } while (::FindNextFileW(search.get(), &found) != 0);
  const DWORD error = ::GetLastError();
  return error == ERROR_NO_MORE_FILES ? ERROR_SUCCESS : error;
}

}  // namespace

void for_each_name(int directory, const std::function<void(const DirectoryName&)>& each) {
  static_cast<void>(list_names(directory, each));
}

void read_names(int listing, std::string_view shown, const std::function<void(const DirectoryName&)>& each) {
  const DWORD error = list_names(listing, each);
  if (error != ERROR_SUCCESS) fail_windows(shown, error);
}

bool name_stands(int directory, const std::string& name) {
  const std::wstring path = path_in(directory, name);
  return !path.empty() && ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace teldir::base
