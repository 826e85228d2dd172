/*
 * Checks how a user file is opened, counted, loaded and closed, against real files in a scratch
 * directory made anew for each test. The file is named relative to a directory descriptor; records
 * are loaded before an entry is read, and refusals arrive as base::Failure.
 */
#include "userfile/user_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "base/failure.h"
#include "support/program.h"
#include "tools/board_writer.h"

namespace teldir::userfile {
namespace {

// The directory of `dir`, open as a run holds the board's.
base::FileDescriptor opened(const testing::ScratchDir& dir) {
  base::FileDescriptor directory(::open(dir.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!directory.is_open()) throw testing::FixtureFailure("open failed: " + dir.path);
  return directory;
}

TEST(UserFile, CountsWholeRecordsAndNeverReadsAPartialOne) {
  testing::ScratchDir dir;
  const std::string path = dir.file("USERS.BBS");
  // Three 158-byte records and 100 stray bytes make 574 bytes, which must count as 3 records.
  testing::write_file(path, tools::user_file(tools::numbered_users(3)) + std::string(100, 'x'));
  UserFile file;
  // The temporary descriptor lasts until the call returns, so it is valid throughout the open.
  open_user_file(file, opened(dir).get(), "USERS.BBS");
  EXPECT_EQ(file.total, 3);
  load_records(file);
  EXPECT_EQ(read_entry(file, 3).name, "User 3");
  close_user_file(file);
  EXPECT_FALSE(file.fd.is_open());
}

TEST(UserFile, MissingFileIsCreatedEmpty) {
  testing::ScratchDir dir;
  const std::string path = dir.file("USERS.BBS");
  UserFile file;
  open_user_file(file, opened(dir).get(), "USERS.BBS");
  EXPECT_EQ(file.total, 0);
  EXPECT_TRUE(file.created);
  close_user_file(file);
  EXPECT_TRUE(testing::file_exists(path));
  EXPECT_EQ(testing::read_file(path), "");
}

TEST(UserFile, RefusesMoreThanEightHundredRecords) {
  testing::ScratchDir dir;
  const std::string path = dir.file("USERS.BBS");
  testing::write_file(path, std::string(801 * kRecordLength, '\0'));
  UserFile file;
  EXPECT_THROW(open_user_file(file, opened(dir).get(), "USERS.BBS"), base::Failure);
  // The 157 extra bytes are one short of a record, so the total stays at the limit of 800.
  testing::write_file(path, std::string(800 * kRecordLength + 157, '\0'));
  UserFile accepted;
  open_user_file(accepted, opened(dir).get(), "USERS.BBS");
  EXPECT_EQ(accepted.total, 800);
  close_user_file(accepted);
}

TEST(UserFile, RefusesWhatIsNotARegularFileWithoutWaiting) {
  testing::ScratchDir dir;
  // Nothing ever writes to this FIFO, so a blocking read-only open would hang the test.
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
  // An absolute path such as /dev/null is resolved without the directory descriptor.
  for (const char* name : {".", "fifo", "/dev/null"}) {
    UserFile file;
    EXPECT_THROW(open_user_file(file, opened(dir).get(), name), base::Failure) << name;
  }
}

}  // namespace
}  // namespace teldir::userfile
