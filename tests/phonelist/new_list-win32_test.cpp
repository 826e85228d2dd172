// The list's replacement on Windows, through the class itself, on a
// directory opened as the run opens the board's.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <io.h>
#include <windows.h>

#include <gtest/gtest.h>

#include "base/failure.h"
#include "base/file_descriptor.h"
#include "phonelist/new_list.h"

namespace teldir::phonelist {
namespace {

namespace fs = std::filesystem;

// Owns one Win32 handle and closes it at the end of its scope. With copying deleted there is also
// no move, so no two objects close the same handle.
class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (is_open()) ::CloseHandle(handle_);
  }
  HANDLE get() const { return handle_; }
  // Win32 calls report failure in two ways: CreateFileW gives INVALID_HANDLE_VALUE, others a null
  // handle. Either counts as not open, and the destructor then closes nothing.
  bool is_open() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }

 private:
  HANDLE handle_;
};

// Backup semantics let CreateFileW open a directory as well as a file; `age` needs that for the
// leftover that is a directory. The caller owns the raw handle and checks it for failure.
HANDLE open_raw(const fs::path& path, DWORD access, DWORD share) {
  return ::CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

Handle open_shared(const fs::path& path, DWORD access, DWORD share) { return Handle(open_raw(path, access, share)); }

// Binary mode keeps CR LF and 0x1A as they stand in the file. A file that cannot be opened reads
// as an empty string.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // The flush pushes buffered bytes out before the check, so a failed write stops the test here
  // instead of leaving a short file behind.
  if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

std::set<std::string> names_in(const fs::path& directory) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) names.insert(entry.path().filename().string());
  return names;
}

// The index tells one file on a volume from another, whatever its name: its two 32-bit halves are
// joined into one number. 0 stands for a file that could not be opened or queried.
std::uint64_t file_index(const fs::path& path) {
  const Handle file = open_shared(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  BY_HANDLE_FILE_INFORMATION information{};
  if (!file.is_open() || ::GetFileInformationByHandle(file.get(), &information) == 0) return 0;
  return (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32U) | information.nFileIndexLow;
}

// Its last write `seconds` ago.
void age(const fs::path& path, int seconds) {
  const Handle file = open_shared(path, FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  FILETIME now{};
  ::GetSystemTimeAsFileTime(&now);
  ULARGE_INTEGER then{};
  then.LowPart = now.dwLowDateTime;
  then.HighPart = now.dwHighDateTime;
  // FILETIME counts units of 100 ns, 10,000,000 to the second, so 120 seconds take off
  // 1,200,000,000. Subtracting from the joined 64 bits lets a borrow reach the high half.
  then.QuadPart -= static_cast<std::uint64_t>(seconds) * 10'000'000ULL;
  const FILETIME written{then.LowPart, then.HighPart};
  // The two null pointers leave the creation and last access times as they are.
  if (!file.is_open() || ::SetFileTime(file.get(), nullptr, nullptr, &written) == 0) {
    throw std::runtime_error("cannot age " + path.string());
  }
}

// Bytes a text mode would change: CR LF, a lone LF, 0x1A, every byte value.
std::string awkward_bytes() {
  std::string bytes = "Name\r\nSecond\x1A line\r\n\n";
  // Appending char by char keeps the zero byte, which would end a C string. The whole text is 21 +
  // 256 + 2 = 279 bytes.
  for (int value = 0; value < 256; ++value) bytes += static_cast<char>(value);
  return bytes + "\r\n";
}

// A board's directory of its own, held open as the run holds it.
struct Board {
  explicit Board(fs::path where = fs::temp_directory_path()) {
    // The process number keeps test programs running side by side apart, the counter the boards
    // within one program. What an earlier process of the same number left there is removed first.
    path = where / ("teldir-list-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(++count));
    fs::remove_all(path);
    fs::create_directories(path);
    const HANDLE handle =
        ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + path.string());
    // The descriptor takes over the handle: closing the descriptor closes the handle too, so
    // nothing else may close it.
    directory = base::FileDescriptor(::_open_osfhandle(reinterpret_cast<std::intptr_t>(handle), 0));
  }
  ~Board() {
    // Members are destroyed only after this body, so the directory is closed by hand here, before
    // it is removed.
    directory = base::FileDescriptor();
    std::error_code ignored;
    // The overload with an error code does not throw for a failed removal, which would end the
    // process from a destructor.
    fs::remove_all(path, ignored);
  }
  fs::path list() const { return path / "USERS.TXT"; }

  static inline int count = 0;
  fs::path path;
  base::FileDescriptor directory;
};

// `list` is destroyed on return, so callers look at the directory after its clean-up, whether the
// commit went through or threw.
void replace(const Board& board, const std::string& bytes) {
  NewList list;
  list.open(board.directory.get(), "USERS.TXT");
  list.commit(bytes, 0);
}

// Gives the failure's message, or an empty string when the step went through, so comparing with an
// expected message also catches a missing failure. Other exceptions pass on to the test.
std::string failure_of(const std::function<void()>& step) {
  try {
    step();
  } catch (const base::Failure& failure) {
    return failure.what();
  }
  return "";
}

TEST(NewListWindows, TheListIsReplacedByAWholeNewFileWithItsBytesExact) {
  const Board board;
  replace(board, "made where there was none\r\n");
  EXPECT_EQ(read_file(board.list()), "made where there was none\r\n");
  const std::uint64_t before = file_index(board.list());
  replace(board, awkward_bytes());
  EXPECT_EQ(read_file(board.list()), awkward_bytes());
  // Equal bytes alone would not tell a replaced file from one written over; a changed index does.
  EXPECT_NE(file_index(board.list()), before) << "written over, not replaced";
  EXPECT_EQ(names_in(board.path), std::set<std::string>{"USERS.TXT"});
}

TEST(NewListWindows, AListNeitherWrittenWholeNorCommittedLeavesTheOldOneAndNoNewFile) {
  const Board board;
  write_file(board.list(), awkward_bytes());
  {
    NewList list;
    list.open(board.directory.get(), "USERS.TXT");
    // The scope ends without a commit, so the checks below see what the destructor leaves.
    list.write_ahead("half a list");
    EXPECT_EQ(names_in(board.path).size(), 2u) << "the new file stands beside the list while it is written";
  }
  EXPECT_EQ(read_file(board.list()), awkward_bytes());
  EXPECT_EQ(names_in(board.path), std::set<std::string>{"USERS.TXT"});
}

// Another program holds the list open, letting others read and write it
// but not delete it: found when the list is opened, or, when that program
// opens it later, when it is to be moved over.
TEST(NewListWindows, AListHeldOpenWithoutSharingItsDeletionIsInUseAndKept) {
  for (const bool held_from_the_start : {true, false}) {
    SCOPED_TRACE(held_from_the_start ? "held before the run" : "held while the run writes");
    const Board board;
    write_file(board.list(), awkward_bytes());
    std::string failure;
    {
      // Declared outside the step, so the list stays held until the failure is caught and
      // `NewList` is gone.
      std::optional<Handle> holder;
      // `emplace` builds the Handle in place, as it cannot be moved. Leaving out FILE_SHARE_DELETE
      // is what stands in the way of the replacement.
      auto hold = [&] { holder.emplace(open_raw(board.list(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE)); };
      if (held_from_the_start) hold();
      failure = failure_of([&] {
        NewList list;
        list.open(board.directory.get(), "USERS.TXT");
        if (!held_from_the_start) hold();
        // A failed ASSERT returns from this lambda only; the message then stays empty and the
        // comparison below fails too.
        ASSERT_TRUE(holder->is_open());
        list.commit("the new list\r\n", 0);
      });
    }
    EXPECT_EQ(failure, "USERS.TXT: in use by another program");
    EXPECT_EQ(read_file(board.list()), awkward_bytes());
    EXPECT_EQ(names_in(board.path), std::set<std::string>{"USERS.TXT"});
  }
}

// A process number no process has now.
std::uint32_t gone_process() {
  for (std::uint32_t process = 40000;; process += 4) {
    const HANDLE opened = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process);
    // OpenProcess gives ERROR_INVALID_PARAMETER for a number without a process. Another error,
    // such as denied access, proves nothing of the kind, so the search goes on.
    if (opened == nullptr && ::GetLastError() == ERROR_INVALID_PARAMETER) return process;
    if (opened != nullptr) ::CloseHandle(opened);
  }
}

TEST(NewListWindows, OnlyOldLeftoversOfGoneProcessesAreRemoved) {
  const Board board;
  write_file(board.list(), "old\r\n");
  const std::string gone = std::to_string(gone_process());
  const std::string own = std::to_string(::GetCurrentProcessId());
  const std::string removed = ".USERS.TXT.teldir-" + gone + "-0";
  // Each name differs from `removed` in one respect that must be enough to keep it.
  const std::vector<std::string> kept = {
      ".USERS.TXT.teldir-" + gone + "-1",    // written to just now
      ".USERS.TXT.teldir-" + own + "-7",     // of a process that lives
      ".USERS.TXT.teldir-0" + gone + "-0",   // not a number this program writes
      ".USERS.TXT.teldir-" + gone + "-0-0",  // nor this form
      ".OTHER.TXT.teldir-" + gone + "-0",    // another list's
      ".USERS.TXT.teldir-" + gone + "-2",    // held open
      ".USERS.TXT.teldir-" + gone + "-3",    // a directory
  };
  std::vector<std::string> made = kept;
  made.push_back(removed);
  for (const std::string& name : made) {
    if (name.ends_with("-3")) {
      fs::create_directory(board.path / name);
    } else {
      write_file(board.path / name, "left\r\n");
    }
    // All but the "-1" name are aged by two minutes, so their age cannot be what keeps them.
    if (!name.ends_with("-1")) age(board.path / name, 120);
  }
  // kept[5] is the "-2" name. The holder lives to the end of the test and is closed before `board`
  // removes the directory.
  const Handle holder = open_shared(board.path / kept[5], GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_TRUE(holder.is_open());
  replace(board, "new\r\n");
  std::set<std::string> expected(kept.begin(), kept.end());
  expected.insert("USERS.TXT");
  EXPECT_EQ(names_in(board.path), expected);
  EXPECT_EQ(read_file(board.list()), "new\r\n");
}

TEST(NewListWindows, ASymbolicLinkAtTheListsNameIsNotFollowed) {
  const Board board;
  write_file(board.path / "elsewhere.txt", awkward_bytes());
  // Wine says it made one and makes none, and shows a Unix link as the file it points to.
  if (::CreateSymbolicLinkW(board.list().c_str(), (board.path / "elsewhere.txt").c_str(), 0) == 0 ||
      ::GetFileAttributesW(board.list().c_str()) == INVALID_FILE_ATTRIBUTES) {
    GTEST_SKIP() << "no symbolic link can be made here";
  }
  EXPECT_EQ(failure_of([&] { replace(board, "new\r\n"); }), "USERS.TXT: a symbolic link or junction; not followed");
  EXPECT_EQ(read_file(board.path / "elsewhere.txt"), awkward_bytes());
  EXPECT_EQ(names_in(board.path), (std::set<std::string>{"USERS.TXT", "elsewhere.txt"}));
}

TEST(NewListWindows, AWriteProtectedListOrADirectoryIsKept) {
  const Board board;
  write_file(board.list(), "old\r\n");
  ASSERT_NE(::SetFileAttributesW(board.list().c_str(), FILE_ATTRIBUTE_READONLY), 0);
  EXPECT_EQ(failure_of([&] { replace(board, "new\r\n"); }), "USERS.TXT: write-protected (its read-only attribute)");
  ::SetFileAttributesW(board.list().c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(read_file(board.list()), "old\r\n");
  fs::remove(board.list());
  fs::create_directory(board.list());
  EXPECT_EQ(failure_of([&] { replace(board, "new\r\n"); }), "USERS.TXT: Is a directory");
  EXPECT_EQ(names_in(board.path), std::set<std::string>{"USERS.TXT"});
}

// A disk too small for the new list: TELDIR_FULL_DISK names a directory on
// one (tests/phonelist/full_disk-win32_test.sh mounts a small tmpfs and
// reaches it through wine's drive of the root directory).
TEST(NewListWindows, AFullDiskKeepsTheOldListByteForByte) {
  const char* small = std::getenv("TELDIR_FULL_DISK");
  if (small == nullptr) GTEST_SKIP() << "TELDIR_FULL_DISK names no directory on a small disk";
  const Board board{fs::path(small)};
  // The old list is written while there is still room; the filler then takes the rest.
  write_file(board.list(), awkward_bytes());
  {
    std::ofstream filler(board.path / "filler", std::ios::binary);
    const std::string block(4096, 'x');
    // Flushing after each block makes a full disk show at once and end the loop. The filler file
    // stays after its stream closes, so the disk is still full for the commit.
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
    }
  }
  const std::string failure = failure_of([&] {
    NewList list;
    list.open(board.directory.get(), "USERS.TXT");
    // 1 << 20 is 1,048,576 bytes, far more than the 4096-byte block that no longer fitted.
    list.commit(std::string(1 << 20, 'n'), 0);
  });
  EXPECT_EQ(failure, "USERS.TXT: No space left on device");
  EXPECT_EQ(read_file(board.list()), awkward_bytes());
  EXPECT_EQ(names_in(board.path), (std::set<std::string>{"USERS.TXT", "filler"}));
}

}  // namespace
}  // namespace teldir::phonelist
