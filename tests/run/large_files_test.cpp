// Files whose time stamps or sizes do not fit 32 bits are taken like any
// other, on 32-bit machines too: dated after 2038, or an old list past 2 GiB.

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/program.h"
#include "tools/board_writer.h"

namespace teldir::testing {
namespace {

constexpr std::time_t kIn2040 = 2208988800;  // 2040-01-01, past a 32-bit time_t
constexpr off_t kPast2GiB = off_t{3} << 30;

static_assert(sizeof(std::time_t) == 8 && sizeof(off_t) == 8, "the tests need 64-bit times and sizes themselves");

// Why `path` could not be given the date or the size; nothing when it was.
std::string date_in_2040(const std::string& path) {
  const timespec times[2] = {{kIn2040, 0}, {kIn2040, 0}};
  if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0)
    return "cannot date a file in 2040: " + std::string(std::strerror(errno));
  return "";
}

std::string grow_past_2_gib(const std::string& path) {
  if (::truncate(path.c_str(), kPast2GiB) != 0)
    return "cannot make a sparse file of 3 GiB: " + std::string(std::strerror(errno));
  return "";
}

TEST(LargeFiles, FilesDatedAfter2038OrAnOldListPast2GiBAreTaken) {
  struct Case {
    const char* name;
    const char* file;
    std::string (*change)(const std::string&);
  };
  const Case cases[] = {
      {"a user file dated 2040", "USERS.BBS", date_in_2040},
      {"an old list dated 2040", "USERS.TXT", date_in_2040},
      {"an old list of 3 GiB", "USERS.TXT", grow_past_2_gib},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    write_file(dir.file("USERS.BBS"), tools::user_file(tools::numbered_users(3)));
    write_file(dir.file("USERS.TXT"), "old list\r\n");
    if (const std::string reason = c.change(dir.file(c.file)); !reason.empty()) GTEST_SKIP() << reason;
    const Outcome outcome = run_teldir(dir.path);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    const std::string list = read_file(dir.file("USERS.TXT"));
    EXPECT_NE(list.find("Gesamt Userzahl      : 3\r\n"), std::string::npos) << list.substr(0, 200);
    EXPECT_LT(list.size(), 4096u);
  }
}

}  // namespace
}  // namespace teldir::testing
