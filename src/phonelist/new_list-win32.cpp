#include "phonelist/new_list.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include <aclapi.h>
#include <windows.h>

#include "base/failure.h"
#include "base/signals.h"
#include "base/windows_failure-win32.h"
#include "base/windows_files-win32.h"

namespace teldir::phonelist {
namespace {

// The path of `name` in `directory`; a failure is thrown, named `what`.
std::wstring path_in(int directory, const std::string& name, const std::string& what) {
  std::wstring path = base::path_in(directory, name);
  if (path.empty()) base::fail_last_error(what);
  return path;
}

// Of a name itself, never where a symbolic link or junction leads; a
// directory opens too, to be told apart.
constexpr DWORD kNotFollowed = FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS;
// Seconds since its last write after which a new file no run holds is taken
// for a leftover, in the system's 100 ns ticks.
constexpr std::uint64_t kLeftoverAge = 60ULL * 10'000'000ULL;

// A handle the run holds for a moment.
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

OwnedHandle open_name(const std::wstring& path, DWORD access, DWORD share) {
  return OwnedHandle(::CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING, kNotFollowed, nullptr));
}

// The new file's full path while it has one, for the ending's cleanup,
// which runs on the thread of the console's control handler, to remove.
std::array<wchar_t, 32768> g_temporary{};
std::atomic<bool> g_temporary_named{false};

void remove_temporary_now() {
  if (g_temporary_named.exchange(false)) ::DeleteFileW(g_temporary.data());
}

void publish_temporary(const std::wstring& path) {
  static const bool removed_at_endings = (base::at_ending_signal(remove_temporary_now), true);
  static_cast<void>(removed_at_endings);
  g_temporary_named = false;
  if (path.size() >= g_temporary.size()) return;
  std::memcpy(g_temporary.data(), path.c_str(), (path.size() + 1) * sizeof(wchar_t));
  g_temporary_named = true;
}

void withdraw_temporary() { g_temporary_named = false; }

// A file of the list's kind: neither a symbolic link nor a junction, which
// are refused (an administrator's scheduled run in a directory the board's
// account may write must not be led elsewhere), nor a directory, nor
// write-protected (which binds an administrator's run too).
void refuse_unless_plain(const OwnedHandle& file, const std::string& name) {
  BY_HANDLE_FILE_INFORMATION information{};
  if (::GetFileInformationByHandle(file.get(), &information) == 0) base::fail_last_error(name);
  const DWORD attributes = information.dwFileAttributes;
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
    base::fail(name + ": a symbolic link or junction; not followed");
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) base::fail(name + ": Is a directory");
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) base::fail(name + ": write-protected (its read-only attribute)");
}

// An old list under `list` must be a plain file this run may write, which
// no other program holds open without letting it be deleted: it is opened
// as the move over it will open it, so that a list that cannot be replaced
// is found before anything is written, and a write-protected list stays
// protected.
void refuse_unless_replaceable(const std::wstring& list, const std::string& name) {
  const OwnedHandle look = open_name(list, FILE_READ_ATTRIBUTES, base::kShareAll);
  if (!look.is_open()) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return;
    base::fail_windows(name, error);
  }
  refuse_unless_plain(look, name);
  const OwnedHandle writable = open_name(list, FILE_WRITE_DATA | DELETE, base::kShareAll);
  if (!writable.is_open()) base::fail_last_error(name);
  refuse_unless_plain(writable, name);
}

// Another program holds `list` open without sharing its deletion: what a
// refused move over it means then.
bool held_open_elsewhere(const std::wstring& list) {
  const OwnedHandle probe = open_name(list, DELETE, base::kShareAll);
  return !probe.is_open() && ::GetLastError() == ERROR_SHARING_VIOLATION;
}

// The process `process` runs, or cannot be told gone: another account's is
// not opened.
bool process_lives(std::int32_t process) {
  const OwnedHandle opened(
      ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, static_cast<DWORD>(process)));
  if (!opened.is_open()) return ::GetLastError() != ERROR_INVALID_PARAMETER;
  return ::WaitForSingleObject(opened.get(), 0) == WAIT_TIMEOUT;  // one that ended may still be held
}

std::uint64_t ticks(FILETIME time) {
  return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32U) | time.dwLowDateTime;
}

// The old list's access rights (its DACL, and whether it takes the
// directory's inherited ones), as it has them now, given to `made`. A list
// gone meanwhile, or a file system that keeps no rights, has none to give.
// Rights that can be read but not given keep the new file from the list's
// place: it would otherwise have the directory's, which may grant more.
void give_old_rights(const std::wstring& list, const base::FileDescriptor& made, const std::string& name) {
  const OwnedHandle old = open_name(list, READ_CONTROL, base::kShareAll);
  if (!old.is_open()) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return;
    base::fail_windows(name + ": its access rights could not be read", error);
  }
  PACL rights = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  DWORD error = ::GetSecurityInfo(old.get(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &rights,
                                  nullptr, &descriptor);
  if (error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION) return;
  if (error != ERROR_SUCCESS) base::fail_windows(name + ": its access rights could not be read", error);
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ::GetSecurityDescriptorControl(descriptor, &control, &revision);
  const SECURITY_INFORMATION which =
      DACL_SECURITY_INFORMATION | ((control & SE_DACL_PROTECTED) != 0 ? PROTECTED_DACL_SECURITY_INFORMATION
                                                                      : UNPROTECTED_DACL_SECURITY_INFORMATION);
  error = ::SetSecurityInfo(base::handle_of(made.get()), SE_FILE_OBJECT, which, nullptr, nullptr, rights, nullptr);
  ::LocalFree(descriptor);
  if (error != ERROR_SUCCESS) {
    base::fail_windows(name + ": the old list's access rights could not be given to the new one", error);
  }
}

}  // namespace

void NewList::open(int directory, const std::string& name, const std::vector<std::string>& names_there) {
  name_ = name;
  directory_ = directory;
  entry_ = name;
  refuse_unless_replaceable(path_in(directory_, entry_, name_), name_);
  // Names that runs killed before they put their list in place left behind.
  const std::string prefix = temporary_prefix(entry_);
  for (const std::string& file : names_there) remove_if_stale(file, prefix);
  open_new_file();
}

// Removes `name` when it is what a killed run left behind: a plain file of
// exactly the form this program gives its new files, of a process that no
// longer exists, which no process holds open, and which has not been
// written to for a while. It is opened shared with nobody, and removed
// through that handle: only the file looked at goes.
void NewList::remove_if_stale(const std::string& name, const std::string& prefix) const {
  const std::int32_t maker = maker_of(name, prefix);
  if (maker == 0 || process_lives(maker)) return;
  const OwnedHandle left = open_name(path_in(directory_, name, name_), DELETE | FILE_READ_ATTRIBUTES, 0);
  BY_HANDLE_FILE_INFORMATION information{};
  if (!left.is_open() || ::GetFileInformationByHandle(left.get(), &information) == 0) return;
  if ((information.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) return;
  FILETIME now{};
  ::GetSystemTimeAsFileTime(&now);
  if (ticks(now) - ticks(information.ftLastWriteTime) < kLeftoverAge) return;
  FILE_DISPOSITION_INFO removed{};
  removed.DeleteFile = TRUE;
  ::SetFileInformationByHandle(left.get(), FileDispositionInfo, &removed, sizeof removed);
}

// A new file in the list's directory under a name of its own, never a fixed
// one: made, not opened, so that no name planted before is written through.
// Shared for reading, so that no other run takes it for a leftover, and for
// deleting, so that the ending's cleanup may remove it while it is open.
void NewList::open_new_file() {
  for (int attempt = 0;; ++attempt) {
    temporary_ = temporary_name(entry_, static_cast<std::uint32_t>(::GetCurrentProcessId()), attempt);
    const std::wstring path = path_in(directory_, temporary_, name_);
    DWORD error = ERROR_SUCCESS;
    {
      // The name is the cleanup's to remove only once this run has made it.
      const base::HeldSignals held;
      const HANDLE made =
          ::CreateFileW(path.c_str(), GENERIC_WRITE | READ_CONTROL | WRITE_DAC, FILE_SHARE_READ | FILE_SHARE_DELETE,
                        nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
      if (made == INVALID_HANDLE_VALUE) {
        error = ::GetLastError();
      } else {
        publish_temporary(path);
        try {
          new_ = base::descriptor_for(made, name_);
        } catch (const base::Failure&) {
          discard();
          throw;
        }
      }
    }
    if (new_.is_open()) return;
    temporary_.clear();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) base::fail_windows(name_, error);
  }
}

// The new file is flushed, given the old list's rights, closed and moved
// over the old list in one step, the ending events held off from its close
// to the move, so that the list is the old one or the whole new one. One
// that came meanwhile ends the run before the move, the old list as it was.
void NewList::replace_old_list() {
  const std::wstring list = path_in(directory_, entry_, name_);
  const std::wstring made = path_in(directory_, temporary_, name_);
  if (::FlushFileBuffers(base::handle_of(new_.get())) == 0) discard_and_fail();
  try {
    give_old_rights(list, new_, name_);
  } catch (const base::Failure&) {
    discard();
    throw;
  }
  const base::HeldSignals held;
  close_new_file();
  if (held.ending_signal_waits()) return discard();
  if (::MoveFileExW(made.c_str(), list.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
    DWORD error = ::GetLastError();
    discard();
    if ((error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION) && held_open_elsewhere(list)) {
      error = ERROR_SHARING_VIOLATION;
    }
    // A holder that shares even the deletion cannot be told apart.
    if (error == ERROR_ACCESS_DENIED) base::fail(name_ + ": Permission denied; another program may hold it open");
    base::fail_windows(name_, error);
  }
  withdraw_temporary();
  temporary_.clear();
}

// The new file is closed and its name removed: nothing stays of it.
void NewList::discard() noexcept {
  new_ = base::FileDescriptor();
  if (!temporary_.empty()) {
    remove_temporary_now();
    temporary_.clear();
  }
}

void NewList::discard_and_fail() {
  const DWORD error = ::GetLastError();
  discard();
  base::fail_windows(name_, error);
}

// Windows writes no list in place or directly: the way is always the
// replacement, and these steps are never taken.
void NewList::write_in_place_now(std::string_view) { base::fail(name_ + ": not written in place on Windows"); }
void NewList::make_room_in_place(std::uint64_t) const {}
void NewList::finish_in_place() { base::fail(name_ + ": not written in place on Windows"); }

}  // namespace teldir::phonelist
