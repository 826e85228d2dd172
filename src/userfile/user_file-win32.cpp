#include "userfile/user_file.h"

#include <algorithm>
#include <string>

#include <windows.h>

#include "base/failure.h"
#include "base/windows_failure-win32.h"
#include "base/windows_files-win32.h"

namespace teldir::userfile {
namespace {

// A reparse point is opened itself, to be refused, never followed; a
// directory opens too (backup semantics; the privilege that would let it
// pass the directory's access rights is never enabled), to be refused as
// one.
constexpr DWORD kOpenFlags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS;
constexpr DWORD kMostReadAtOnce = 1U << 30;

// The board may hold its user file without sharing while it updates a
// record: the open waits for it, as for any holder.
HANDLE open_name(const std::wstring& path, DWORD disposition) {
  return base::open_waiting(path, GENERIC_READ, base::kShareAll, disposition, kOpenFlags);
}

OpenedFile opened_as(const UserFile& file) {
  const HANDLE handle = base::handle_of(file.fd.get());
  FILE_ATTRIBUTE_TAG_INFO tagged{};
  if (::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tagged, sizeof tagged) == 0)
    base::fail_last_error(file.name);
  if ((tagged.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    base::fail(file.name + (IsReparseTagNameSurrogate(tagged.ReparseTag) ? ": a symbolic link or junction; not followed"
                                                                         : ": a reparse point; not followed"));
  }
  if ((tagged.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return {OpenedFile::Kind::directory, 0};
  if (::GetFileType(handle) != FILE_TYPE_DISK) return {OpenedFile::Kind::other, 0};
  LARGE_INTEGER size{};
  if (::GetFileSizeEx(handle, &size) == 0) base::fail_last_error(file.name);
  return {OpenedFile::Kind::regular, static_cast<std::uint64_t>(size.QuadPart)};
}

}  // namespace

// A name that appears between the open and the creation is looked at
// again, once; CREATE_NEW never opens what stands there, a link included.
OpenedFile open_or_create(UserFile& file, int directory) {
  const std::wstring path = base::path_in(directory, file.name);
  if (path.empty()) base::fail_last_error(".");
  for (int look = 0;; ++look) {
    HANDLE handle = open_name(path, OPEN_EXISTING);
    if (handle != INVALID_HANDLE_VALUE) {
      file.fd = base::descriptor_for(handle, file.name);
      return opened_as(file);
    }
    DWORD error = ::GetLastError();
    if (error != ERROR_FILE_NOT_FOUND) base::fail_windows(file.name, error);
    handle = open_name(path, CREATE_NEW);
    if (handle != INVALID_HANDLE_VALUE) {
      file.fd = base::descriptor_for(handle, file.name);
      file.created = true;
      return opened_as(file);
    }
    error = ::GetLastError();
    // There to the creation, missing to the open twice: a name that leads
    // nowhere, as a dangling link does.
    if (error == ERROR_FILE_EXISTS && look > 0) base::fail_windows(file.name, ERROR_FILE_NOT_FOUND);
    if (error != ERROR_FILE_EXISTS) base::fail_windows(file.name, error);
  }
}

// Read at an offset, as on POSIX: the handle's own position plays no part.
std::size_t read_at(const UserFile& file, unsigned char* into, std::size_t count, std::uint64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFU);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  const auto asked = static_cast<DWORD>(std::min<std::size_t>(count, kMostReadAtOnce));
  if (::ReadFile(base::handle_of(file.fd.get()), into, asked, &got, &at) != 0) return got;
  const DWORD error = ::GetLastError();
  if (error != ERROR_HANDLE_EOF) base::fail_windows(file.name, error);
  return 0;
}

}  // namespace teldir::userfile
