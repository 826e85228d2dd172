// The Windows half of the board's directory and its user file, run under
// wine: a scratch directory is made the current one and opened as a run
// opens it.

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <windows.h>
#include <winioctl.h>

#include <gtest/gtest.h>

#include "base/directory_names.h"
#include "base/failure.h"
#include "run/board_directory.h"
#include "tools/board_writer.h"
#include "userfile/user_file.h"

namespace teldir::userfile {
namespace {

namespace fs = std::filesystem;

// A directory of its own, the current one while the test runs.
class BoardHere {
 public:
  BoardHere() : before_(fs::current_path()) {
    path_ = fs::temp_directory_path() / ("teldir-test-" + std::to_string(::GetCurrentProcessId()));
    fs::remove_all(path_);
    fs::create_directory(path_);
    fs::current_path(path_);
  }
  ~BoardHere() {
    std::error_code ignored;
    fs::current_path(before_, ignored);
    fs::remove_all(path_, ignored);
  }
  BoardHere(const BoardHere&) = delete;
  BoardHere& operator=(const BoardHere&) = delete;

  fs::path file(const std::string& name) const { return path_ / name; }

 private:
  fs::path before_;
  fs::path path_;
};

void write_bytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

base::FileDescriptor open_here() {
  bool readable = false;
  base::FileDescriptor directory = run::open_current_directory(readable);
  EXPECT_TRUE(readable);
  return directory;
}

std::string failure_of(const std::string& name) {
  const base::FileDescriptor directory = open_here();
  UserFile file;
  try {
    open_user_file(file, directory.get(), name);
  } catch (const base::Failure& failure) {
    return failure.what();
  }
  return "opened";
}

// What text mode would mangle: CR LF would gain a CR, and a read would
// stop at the first 0x1A.
TEST(UserFileWindows, ReadsEveryRecordByteForByte) {
  const BoardHere board;
  std::vector<tools::StoredUser> users = tools::numbered_users(3);
  users[0].name = "Line\r\nEnd\x1A";
  users[1].city = "\x1A\x1A\r";
  const std::string records = tools::user_file(users, '\x1A', '\n');
  write_bytes(board.file("USERS.BBS"), records + std::string(100, '\x1A'));
  const base::FileDescriptor directory = open_here();
  UserFile file;
  open_user_file(file, directory.get(), "USERS.BBS");
  EXPECT_FALSE(file.created);
  ASSERT_EQ(file.total, 3);
  load_records(file);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.records.get()), records.size()), records);
  EXPECT_EQ(read_entry(file, 1).name, "Line\r\nEnd\x1A");
  close_user_file(file);
  EXPECT_FALSE(file.fd.is_open());
}

TEST(UserFileWindows, MissingFileIsCreatedEmpty) {
  const BoardHere board;
  const base::FileDescriptor directory = open_here();
  UserFile file;
  open_user_file(file, directory.get(), "USERS.BBS");
  EXPECT_TRUE(file.created);
  EXPECT_EQ(file.total, 0);
  close_user_file(file);
  ASSERT_TRUE(fs::is_regular_file(board.file("USERS.BBS")));
  EXPECT_EQ(fs::file_size(board.file("USERS.BBS")), 0U);
}

TEST(UserFileWindows, RefusesMoreThanEightHundredRecordsBeforeReading) {
  const BoardHere board;
  write_bytes(board.file("USERS.BBS"), std::string(801 * kRecordLength, '\0'));
  EXPECT_EQ(failure_of("USERS.BBS"), "USERS.BBS: 801 records; at most 800 are read");
}

TEST(UserFileWindows, RefusesADirectory) {
  const BoardHere board;
  fs::create_directory(board.file("USERS.BBS"));
  EXPECT_EQ(failure_of("USERS.BBS"), "USERS.BBS: Is a directory");
}

// The file system finds a name without regard to case; the listing gives
// the name as it is spelled there.
TEST(UserFileWindows, FindsTheNameWithoutRegardToCase) {
  const BoardHere board;
  const std::string records = tools::user_file(tools::numbered_users(2));
  write_bytes(board.file("users.bbs"), records);
  fs::create_directory(board.file("Sub"));
  const base::FileDescriptor directory = open_here();
  std::vector<std::string> names;
  std::vector<std::string> regular;
  base::read_names(directory.get(), ".", [&](const base::DirectoryName& entry) {
    names.emplace_back(entry.name);
    if (entry.may_be_regular) regular.emplace_back(entry.name);
  });
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", "Sub", "users.bbs"}));
  EXPECT_EQ(regular, (std::vector<std::string>{"users.bbs"}));
  EXPECT_TRUE(base::name_stands(directory.get(), "USERS.BBS"));
  EXPECT_FALSE(base::name_stands(directory.get(), "USERS.TXT"));
  UserFile file;
  open_user_file(file, directory.get(), "USERS.BBS");
  EXPECT_FALSE(file.created);
  ASSERT_EQ(file.total, 2);
  load_records(file);
  EXPECT_EQ(read_entry(file, 2).name, "User 2");
}

// A junction at the user file's name: an empty directory given a mount
// point's reparse data, which leads to `target`. False where the system
// cannot make one.
bool make_junction(const fs::path& at, const fs::path& target) {
  if (!fs::create_directory(at)) return false;
  const HANDLE directory = ::CreateFileW(at.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (directory == INVALID_HANDLE_VALUE) return false;
  const std::wstring substitute = L"\\??\\" + fs::absolute(target).wstring();
  const std::wstring shown = fs::absolute(target).wstring();
  const auto substitute_bytes = static_cast<WORD>(substitute.size() * sizeof(wchar_t));
  const auto shown_bytes = static_cast<WORD>(shown.size() * sizeof(wchar_t));
  // The tag, the data's length, a reserved word, then the mount point's
  // four offsets and lengths and its two null-terminated paths.
  std::vector<unsigned char> data(std::size_t{8} + 8 + substitute_bytes + 2 + shown_bytes + 2);
  const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
  const auto length = static_cast<WORD>(data.size() - 8);
  const WORD layout[4] = {0, substitute_bytes, static_cast<WORD>(substitute_bytes + 2), shown_bytes};
  std::memcpy(data.data(), &tag, 4);
  std::memcpy(data.data() + 4, &length, 2);
  std::memcpy(data.data() + 8, layout, sizeof layout);
  std::memcpy(data.data() + 16, substitute.data(), substitute_bytes);
  std::memcpy(data.data() + 16 + substitute_bytes + 2, shown.data(), shown_bytes);
  DWORD returned = 0;
  const BOOL made = ::DeviceIoControl(directory, FSCTL_SET_REPARSE_POINT, data.data(), static_cast<DWORD>(data.size()),
                                      nullptr, 0, &returned, nullptr);
  ::CloseHandle(directory);
  return made != 0;
}

bool is_reparse_point(const fs::path& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Neither a symbolic link nor a junction at the name is followed, though
// the account that planted it could lead an administrator's run elsewhere.
TEST(UserFileWindows, RefusesASymbolicLinkOrJunction) {
  const BoardHere board;
  write_bytes(board.file("elsewhere.bbs"), tools::user_file(tools::numbered_users(1)));
  fs::create_directory(board.file("elsewhere"));
  ::CreateSymbolicLinkW(board.file("USERS.BBS").c_str(), board.file("elsewhere.bbs").c_str(),
                        SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
  if (!is_reparse_point(board.file("USERS.BBS"))) {
    std::error_code ignored;
    fs::remove(board.file("USERS.BBS"), ignored);
    if (!make_junction(board.file("USERS.BBS"), board.file("elsewhere")) || !is_reparse_point(board.file("USERS.BBS")))
      GTEST_SKIP() << "this system makes no symbolic link or junction (wine 8 makes neither)";
  }
  EXPECT_EQ(failure_of("USERS.BBS"), "USERS.BBS: a symbolic link or junction; not followed");
  const base::FileDescriptor directory = open_here();
  std::vector<std::string> regular;
  base::read_names(directory.get(), ".", [&](const base::DirectoryName& entry) {
    if (entry.may_be_regular) regular.emplace_back(entry.name);
  });
  EXPECT_EQ(regular, (std::vector<std::string>{"elsewhere.bbs"}));
}

// The paths the run makes from the directory it holds keep naming it: it
// cannot be renamed away, and another put in its place, meanwhile.
TEST(BoardDirectoryWindows, CannotBeRenamedWhileHeld) {
  const BoardHere board;
  const fs::path here = fs::current_path();
  const fs::path away = here.parent_path() / (here.filename().wstring() + L"-away");
  {
    const base::FileDescriptor directory = open_here();
    fs::current_path(here.parent_path());
    EXPECT_FALSE(::MoveFileW(here.c_str(), away.c_str()));
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  }
  ASSERT_TRUE(::MoveFileW(here.c_str(), away.c_str())) << "the fixture's directory cannot be renamed at all";
  ::MoveFileW(away.c_str(), here.c_str());
  fs::current_path(here);
}

// Under wine, in the board unix_links_test.sh made, where USERS.BBS is a
// Unix symbolic link to a missing file: wine shows no such name, yet
// cannot create one there. Nothing is made through the link.
TEST(UserFileWindows, DISABLED_MakesNothingThroughADanglingUnixLink) {
  const char* board = std::getenv("TELDIR_LINKED_BOARD");
  ASSERT_NE(board, nullptr) << "run by unix_links_test.sh";
  fs::current_path(board);
  EXPECT_EQ(failure_of("USERS.BBS"), "USERS.BBS: No such file or directory");
}

}  // namespace
}  // namespace teldir::userfile
