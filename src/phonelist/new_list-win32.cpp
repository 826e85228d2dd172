#include <cstdint>
#include <string>

#include <aclapi.h>
#include <windows.h>

#include "base/failure.h"
#include "base/holders.h"
#include "base/windows_failure-win32.h"
#include "base/windows_files-win32.h"
#include "phonelist/new_list_system.h"

namespace teldir::phonelist::system {
namespace {

// Of a name itself, never where a symbolic link or junction leads; a
// directory opens too, to be told apart.
constexpr DWORD kNotFollowed = FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS;
constexpr std::uint64_t kTicksPerSecond = 10'000'000;

// A handle the half holds for a moment.
class OwnedHandle {
 public:
  explicit OwnedHandle(HANDLE handle) noexcept : handle_(handle) {}
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  ~OwnedHandle() {
    if (is_open()) ::CloseHandle(handle_);
  }
  HANDLE get() const noexcept { return handle_; }
  bool is_open() const noexcept { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }

 private:
  HANDLE handle_;
};

std::wstring path_of(int directory, const std::string& name, const std::string& what) {
  std::wstring path = base::path_in(directory, name);
  if (path.empty()) base::fail_last_error(what);
  return path;
}

// The list's opens wait for its holders; a leftover's, which a live run
// holds shared with nobody, and the ending's cleanup never wait.
HANDLE open_name(const std::wstring& path, DWORD access, DWORD share) {
  return base::open_waiting(path, access, share, OPEN_EXISTING, kNotFollowed);
}
HANDLE open_name_now(const std::wstring& path, DWORD access, DWORD share) {
  return ::CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING, kNotFollowed, nullptr);
}

FileId id_of(const BY_HANDLE_FILE_INFORMATION& information) {
  return {information.dwVolumeSerialNumber,
          (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32U) | information.nFileIndexLow};
}

std::uint64_t ticks(FILETIME time) {
  return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32U) | time.dwLowDateTime;
}

// A file of the list's kind: neither a symbolic link nor a junction, which
// are refused (an administrator's scheduled run in a directory the board's
// account may write must not be led elsewhere), nor a directory, nor
// write-protected (which binds an administrator's run too).
void refuse_unless_plain(HANDLE file, const std::string& name) {
  BY_HANDLE_FILE_INFORMATION information{};
  if (::GetFileInformationByHandle(file, &information) == 0) base::fail_last_error(name);
  const DWORD attributes = information.dwFileAttributes;
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
    base::fail(name + ": a symbolic link or junction; not followed");
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) base::fail(name + ": Is a directory");
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) base::fail(name + ": write-protected (its read-only attribute)");
}

// Another program holds `list` open without sharing its deletion: what a
// refused move over it means then.
bool held_open_elsewhere(const std::wstring& list) {
  const OwnedHandle probe(open_name_now(list, DELETE, base::kShareAll));
  return !probe.is_open() && ::GetLastError() == ERROR_SHARING_VIOLATION;
}

}  // namespace

// The old list is opened as the move over it will open it, so that one that
// cannot be replaced is found before anything is written, and then held
// open for writing in place and for its rights.
ListPlace open_old(int directory, const std::string& name, OldList& old) {
  const std::wstring path = path_of(directory, name, name);
  const OwnedHandle look(open_name_now(path, FILE_READ_ATTRIBUTES, base::kShareAll));
  if (look.is_open()) {
    refuse_unless_plain(look.get(), name);
    if (!OwnedHandle(open_name(path, DELETE, base::kShareAll)).is_open()) base::fail_last_error(name);
    // Held for writing, not deleting, so that other programs may open it
    // as they would without the run.
    const HANDLE file = open_name(path, GENERIC_WRITE | READ_CONTROL | FILE_READ_ATTRIBUTES, base::kShareAll);
    if (file == INVALID_HANDLE_VALUE) base::fail_last_error(name);
    old.file = base::descriptor_for(file, name);
    refuse_unless_plain(file, name);
    old.exists = true;
  } else if (::GetLastError() != ERROR_FILE_NOT_FOUND) {
    base::fail_last_error(name);
  }
  ListPlace place;
  place.directory = directory;
  place.entry = name;
  place.callers = true;  // no file here is another account's to the run
  return place;
}

std::uint32_t own_process() { return ::GetCurrentProcessId(); }

// Another account's process is not opened: it is taken for alive.
bool process_gone(std::int32_t process) {
  const OwnedHandle opened(
      ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, static_cast<DWORD>(process)));
  if (!opened.is_open()) return ::GetLastError() == ERROR_INVALID_PARAMETER;
  return ::WaitForSingleObject(opened.get(), 0) != WAIT_TIMEOUT;  // one that ended may still be held
}

// Opened shared with nobody: a file its run still holds is not found.
Leftover look_at_leftover(const ListPlace& place, const std::string& name) {
  const std::wstring path = base::path_in(place.directory, name);
  const OwnedHandle left(open_name_now(path, FILE_READ_ATTRIBUTES, 0));
  BY_HANDLE_FILE_INFORMATION information{};
  if (path.empty() || !left.is_open() || ::GetFileInformationByHandle(left.get(), &information) == 0) return {};
  if ((information.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) return {};
  FILETIME now{};
  ::GetSystemTimeAsFileTime(&now);
  const auto unwritten = static_cast<std::int64_t>((ticks(now) - ticks(information.ftLastWriteTime)) / kTicksPerSecond);
  return {true, id_of(information), unwritten};
}

// Removed through the handle it was looked at with: only that file goes,
// once the last of its handles is closed.
void remove_if_same(int directory, const char* name, FileId id) noexcept {
  try {
    const OwnedHandle named(
        open_name_now(base::path_in(directory, name), DELETE | FILE_READ_ATTRIBUTES, base::kShareAll));
    BY_HANDLE_FILE_INFORMATION information{};
    if (!named.is_open() || ::GetFileInformationByHandle(named.get(), &information) == 0) return;
    const FileId now = id_of(information);
    if (now.device != id.device || now.file != id.file) return;
    FILE_DISPOSITION_INFO removed{};
    removed.DeleteFile = TRUE;
    ::SetFileInformationByHandle(named.get(), FileDispositionInfo, &removed, sizeof removed);
  } catch (...) {  // no memory for the path: the name stays, for a later run to remove
  }
}

// Made, not opened, so that no name planted before is written through;
// shared for reading and deleting, so that the ending's cleanup may remove
// it while it is open.
Made make_new_file(const ListPlace& place, const std::string& name, bool /*private_file*/, base::FileDescriptor& made,
                   FileId& id, std::string& refusal, const std::string& what) {
  const std::wstring path = path_of(place.directory, name, what);
  const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE | READ_CONTROL | WRITE_DAC | FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return Made::name_taken;
    if (error != ERROR_ACCESS_DENIED) base::fail_windows(what, error);
    refusal = "Permission denied";
    return Made::refused;
  }
  BY_HANDLE_FILE_INFORMATION information{};
  const bool known = ::GetFileInformationByHandle(file, &information) != 0;
  made = base::descriptor_for(file, what);
  if (!known) {
    made = base::FileDescriptor();
    ::DeleteFileW(path.c_str());  // made just now, by this run
    base::fail_last_error(what);
  }
  id = id_of(information);
  return Made::made;
}

// The old list's attributes that say how others see it: hidden, system,
// and left out of the search index.
bool give_old_attributes(const OldList& old, const base::FileDescriptor& made) {
  constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  FILE_BASIC_INFO was{};
  FILE_BASIC_INFO is{};
  const HANDLE made_handle = base::handle_of(made.get());
  if (::GetFileInformationByHandleEx(base::handle_of(old.file.get()), FileBasicInfo, &was, sizeof was) == 0 ||
      ::GetFileInformationByHandleEx(made_handle, FileBasicInfo, &is, sizeof is) == 0) {
    return false;
  }
  if ((was.FileAttributes & kKept) == 0) return true;
  FILE_BASIC_INFO given{};  // times of 0 are left as they are
  given.FileAttributes =
      (is.FileAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL)) | (was.FileAttributes & kKept);
  return ::SetFileInformationByHandle(made_handle, FileBasicInfo, &given, sizeof given) != 0;
}

// The old list's DACL, and whether it takes the directory's inherited
// rights (a file system that keeps none gives none), and its attributes.
bool give_old_rights(const OldList& old, const base::FileDescriptor& made, bool /*own_owner*/) {
  if (!give_old_attributes(old, made)) return false;
  PACL rights = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  DWORD error = ::GetSecurityInfo(base::handle_of(old.file.get()), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                  nullptr, &rights, nullptr, &descriptor);
  if (error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION) return true;
  if (error != ERROR_SUCCESS) return false;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ::GetSecurityDescriptorControl(descriptor, &control, &revision);
  const SECURITY_INFORMATION which =
      DACL_SECURITY_INFORMATION | ((control & SE_DACL_PROTECTED) != 0 ? PROTECTED_DACL_SECURITY_INFORMATION
                                                                      : UNPROTECTED_DACL_SECURITY_INFORMATION);
  error = ::SetSecurityInfo(base::handle_of(made.get()), SE_FILE_OBJECT, which, nullptr, nullptr, rights, nullptr);
  ::LocalFree(descriptor);
  return error == ERROR_SUCCESS;
}

void flush(const base::FileDescriptor& file, const std::string& what) {
  if (::FlushFileBuffers(base::handle_of(file.get())) == 0) base::fail_last_error(what);
}

// A file held open cannot be replaced: the old list's handle goes first. A
// move refused is tried again while the run may wait for holders, since a
// holder (a scanner, a second run) cannot be told from a true denial. The
// move writes through, so the directory needs no flush of its own.
bool put_in_place(const ListPlace& place, const std::string& name, base::FileDescriptor& old, const std::string& what) {
  const std::wstring list = path_of(place.directory, place.entry, what);
  const std::wstring made = path_of(place.directory, name, what);
  old = base::FileDescriptor();
  DWORD error = ERROR_SUCCESS;
  do {
    if (::MoveFileExW(made.c_str(), list.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0) {
      return true;
    }
    error = ::GetLastError();
  } while ((error == ERROR_ACCESS_DENIED || base::held_elsewhere(error)) && base::wait_for_holder());
  if (error == ERROR_FILE_NOT_FOUND) return false;
  if ((error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION) && held_open_elsewhere(list)) {
    error = ERROR_SHARING_VIOLATION;
  }
  // A holder that shares even the deletion cannot be told apart.
  if (error == ERROR_ACCESS_DENIED) base::fail(what + ": Permission denied; another program may hold it open");
  base::fail_windows(what, error);
}

// A file system that cannot reserve room is written as it is.
void make_room(const base::FileDescriptor& file, std::uint64_t size, const std::string& what) {
  FILE_ALLOCATION_INFO room{};
  room.AllocationSize.QuadPart = static_cast<LONGLONG>(size);
  if (::SetFileInformationByHandle(base::handle_of(file.get()), FileAllocationInfo, &room, sizeof room) != 0) return;
  const DWORD error = ::GetLastError();
  if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) base::fail_windows(what, error);
}

// A byte range lock over the whole file, which other programs' writes and
// locks meet; a file system without locks leaves the run as it was.
bool lock_for_writing(const base::FileDescriptor& file) {
  OVERLAPPED whole{};
  if (::LockFileEx(base::handle_of(file.get()), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                   MAXDWORD, &whole) != 0) {
    return true;
  }
  return ::GetLastError() != ERROR_LOCK_VIOLATION;
}

void rewind(const base::FileDescriptor& file, const std::string& what) {
  if (::SetFilePointerEx(base::handle_of(file.get()), LARGE_INTEGER{}, nullptr, FILE_BEGIN) == 0) {
    base::fail_last_error(what);
  }
}

// The handle's position is kept: the cut changes the length alone.
void cut(const base::FileDescriptor& file, std::uint64_t length, const std::string& what) {
  const HANDLE handle = base::handle_of(file.get());
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(length);
  if (::SetFileInformationByHandle(handle, FileEndOfFileInfo, &end, sizeof end) == 0) base::fail_last_error(what);
}

}  // namespace teldir::phonelist::system
