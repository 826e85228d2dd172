// USERS.TXT as other runs, killed runs and links see it: always one whole
// list, the old one or the new one. End to end on the built program.

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <random>
#include <set>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/program.h"
#include "tools/board_writer.h"

namespace teldir::testing {
namespace {

namespace fs = std::filesystem;

// The names in a directory, hidden ones included.
std::set<std::string> names_in(const std::string& directory) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) names.insert(entry.path().filename().string());
  return names;
}

const std::set<std::string> kBoardNames = {"USERS.BBS", "USERS.TXT"};

// A board of 300 users and the lists its runs write, made once.
struct KnownLists {
  KnownLists() {
    write_file(dir.file("USERS.BBS"), tools::user_file(tools::numbered_users(300)));
    // The empty string stands for a run without arguments, so lists[0] covers all levels and
    // lists[1] levels 10 to 20. The tests index by this order.
    for (const char* range : {"", "10-20"}) {
      const Outcome outcome =
          run_teldir(dir.path, range[0] == '\0' ? std::vector<std::string>{} : std::vector<std::string>{range});
      if (outcome.status != 0) throw FixtureFailure("a clean run failed");
      // Read before the next pass, whose run replaces the same USERS.TXT.
      lists.push_back(read_file(dir.file("USERS.TXT")));
    }
  }
  ScratchDir dir;
  std::vector<std::string> lists;  // all levels; 10 to 20
};

const KnownLists& known() {
  // Built by the first test that asks for it and shared by the later ones in this process. The
  // tests copy USERS.BBS out of its directory, so their lists match these byte for byte.
  static const KnownLists lists;
  return lists;
}

TEST(Replacement, SimultaneousRunsEachLeaveOneWholeList) {
  const KnownLists& lists = known();
  ScratchDir dir;
  write_file(dir.file("USERS.BBS"), read_file(lists.dir.file("USERS.BBS")));
  for (int pair = 0; pair < 50; ++pair) {
    // Both runs start before either is waited for, so they can overlap in one directory. Whichever
    // puts its list in place last decides the result, hence either list will do, but no mixture.
    const pid_t all = start_teldir(dir.path, {});
    const pid_t some = start_teldir(dir.path, {"10-20"});
    EXPECT_EQ(wait_for(all), 0);
    EXPECT_EQ(wait_for(some), 0);
    const std::string list = read_file(dir.file("USERS.TXT"));
    ASSERT_TRUE(list == lists.lists[0] || list == lists.lists[1]) << "pair " << pair << ": " << list.size() << " bytes";
  }
  EXPECT_EQ(names_in(dir.path), kBoardNames);
}

bool strace_can_inject(std::string& reason) {
  // A trial run on the harmless command true: the status is 0 only if strace is installed, may
  // trace and understands inject.
  if (::system("strace -qq -o /dev/null -e trace=getppid -e inject=getppid:retval=0 true >/dev/null 2>&1") == 0) {
    return true;
  }
  reason = "strace is missing or may not trace here";
  return false;
}

// Runs killed from outside at the moment they make a given call: the list
// is the old one, and what the run began is gone.
TEST(Replacement, RunKilledAtAnyStepLeavesTheOldList) {
  std::string reason;
  if (!strace_can_inject(reason)) GTEST_SKIP() << reason;
  const KnownLists& lists = known();
  struct KillPoint {
    const char* name;
    const char* inject;
    bool leaves_its_new_name;  // killed after the new list got a name of its own
  };
  // Dying on entry to a call means that the calls before it took effect: when=2 kills at the
  // second write, with the first one done. Without when, the first matching call kills.
  const KillPoint points[] = {
      {"before the header", "inject=write:signal=SIGKILL:when=1", false},
      {"after the header", "inject=write:signal=SIGKILL:when=2", false},
      {"after the user lines", "inject=fdatasync:signal=SIGKILL", false},
      {"at the link", "inject=linkat:signal=SIGKILL", false},
      {"at the rename", "inject=renameat:signal=SIGKILL", true},
  };
  for (const KillPoint& point : points) {
    SCOPED_TRACE(point.name);
    ScratchDir dir;
    write_file(dir.file("USERS.BBS"), read_file(lists.dir.file("USERS.BBS")));
    // The tail makes the old list differ from both known lists, so a run that rewrote it could not
    // pass unnoticed.
    const std::string old_list = lists.lists[0] + "and an old tail\r\n";
    write_file(dir.file("USERS.TXT"), old_list);
    // strace makes the call the kill point: the process dies as it enters it.
    const std::string call = std::string(point.inject).substr(7, std::string(point.inject).find(':') - 7);
    const pid_t child = start_teldir(dir.path, {"10-20"},
                                     {"strace", "-qq", "-o", "/dev/null", "-e", "trace=" + call, "-e", point.inject});
    // SIGKILL is 9, so 137 is expected. It also proves that the kill point was reached, as a run
    // that never made the call would end with another status.
    EXPECT_EQ(wait_for(child), 128 + SIGKILL);
    EXPECT_EQ(read_file(dir.file("USERS.TXT")), old_list);
    std::set<std::string> left = names_in(dir.path);
    // Three names at the rename, where the new list still has its own name beside USERS.TXT, and
    // two at the earlier points. Checked before the next run, which clears the extra one.
    EXPECT_EQ(left.size(), kBoardNames.size() + (point.leaves_its_new_name ? 1 : 0));
    // The next run puts its own list in place and clears what a killed run left.
    EXPECT_EQ(run_teldir(dir.path, {"10-20"}).status, 0);
    EXPECT_EQ(read_file(dir.file("USERS.TXT")), lists.lists[1]);
    EXPECT_EQ(names_in(dir.path), kBoardNames);
  }
}

TEST(Replacement, RunsKilledAtRandomMomentsLeaveTheOldListOrTheNew) {
  const KnownLists& lists = known();
  ScratchDir dir;
  write_file(dir.file("USERS.BBS"), read_file(lists.dir.file("USERS.BBS")));
  std::mt19937 random(1221);
  for (int run = 0; run < 200; ++run) {
    // Even runs start from the full list and write levels 10 to 20, odd runs the reverse, so the
    // old and new lists differ in each pass.
    const std::string& before = lists.lists[static_cast<std::size_t>(run % 2)];
    write_file(dir.file("USERS.TXT"), before);
    const std::string& after = lists.lists[static_cast<std::size_t>((run + 1) % 2)];
    const pid_t child =
        start_teldir(dir.path, run % 2 == 0 ? std::vector<std::string>{"10-20"} : std::vector<std::string>{});
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
    ::kill(child, SIGKILL);
    // The status is not checked, since the run may have finished before the kill. Until this wait
    // its process id stays taken, so the kill cannot hit another process.
    wait_for(child);
    const std::string list = read_file(dir.file("USERS.TXT"));
    ASSERT_TRUE(list == before || list == after) << "run " << run << ": " << list.size() << " bytes";
  }
  EXPECT_EQ(run_teldir(dir.path).status, 0);
  EXPECT_EQ(names_in(dir.path), kBoardNames);
}

TEST(Replacement, ReplacedListKeepsItsModeAndANewOneGetsTheUmasks) {
  ScratchDir dir;
  write_file(dir.file("USERS.BBS"), tools::user_file(tools::numbered_users(3)));
  // The child inherits this mask: 0666 without 027 gives 0640. The mask belongs to the whole
  // process, so the old one is kept and put back at the end.
  const mode_t mask = ::umask(027);
  EXPECT_EQ(run_teldir(dir.path).status, 0);
  EXPECT_EQ(fs::status(dir.file("USERS.TXT")).permissions(), static_cast<fs::perms>(0640));
  ::umask(022);
  // Under 022 a new file would get 0644, so 0640 shows that the mode came from the list being
  // replaced.
  EXPECT_EQ(run_teldir(dir.path).status, 0);
  EXPECT_EQ(fs::status(dir.file("USERS.TXT")).permissions(), static_cast<fs::perms>(0640));
  fs::permissions(dir.file("USERS.TXT"), static_cast<fs::perms>(0604));
  EXPECT_EQ(run_teldir(dir.path).status, 0);
  EXPECT_EQ(fs::status(dir.file("USERS.TXT")).permissions(), static_cast<fs::perms>(0604));
  ::umask(mask);
}

TEST(Replacement, ReplacedListKeepsItsOwnerAndGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving the list to another user needs root";
  ScratchDir dir;
  write_file(dir.file("USERS.BBS"), tools::user_file(tools::numbered_users(3)));
  write_file(dir.file("USERS.TXT"), "old list\r\n");
  constexpr uid_t kNobody = 65534;
  ASSERT_EQ(::chown(dir.file("USERS.TXT").c_str(), kNobody, kNobody), 0);
  EXPECT_EQ(run_teldir(dir.path).status, 0);
  struct stat status {};
  ASSERT_EQ(::stat(dir.file("USERS.TXT").c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, kNobody);
  EXPECT_EQ(status.st_gid, kNobody);
  // User 3 is not in the old text, so finding it proves that the list was written anew and the
  // owner carried over, not just left alone.
  EXPECT_NE(read_file(dir.file("USERS.TXT")).find("User 3"), std::string::npos);
}

TEST(Replacement, AHardLinkKeepsTheOldList) {
  ScratchDir dir;
  write_file(dir.file("USERS.BBS"), tools::user_file(tools::numbered_users(3)));
  write_file(dir.file("USERS.TXT"), "old list\r\n");
  // Both names share one file. Writing into it in place would change copy.txt too; putting a new
  // file under USERS.TXT leaves the old one to the link.
  fs::create_hard_link(dir.file("USERS.TXT"), dir.file("copy.txt"));
  EXPECT_EQ(run_teldir(dir.path).status, 0);
  EXPECT_EQ(read_file(dir.file("copy.txt")), "old list\r\n");
  EXPECT_NE(read_file(dir.file("USERS.TXT")).find("User 3"), std::string::npos);
}

TEST(Replacement, AnOwnLinkIsFollowedAndStays) {
  ScratchDir dir;
  ScratchDir elsewhere;
  write_file(dir.file("USERS.BBS"), tools::user_file(tools::numbered_users(3)));
  write_file(elsewhere.file("phones.txt"), "old list\r\n");
  fs::create_symlink(elsewhere.file("phones.txt"), dir.file("USERS.TXT"));
  EXPECT_EQ(run_teldir(dir.path).status, 0);
  EXPECT_TRUE(fs::is_symlink(dir.file("USERS.TXT")));
  EXPECT_NE(read_file(elsewhere.file("phones.txt")).find("User 3"), std::string::npos);
  // Nothing the run made for the new list may stay behind in the target's directory.
  EXPECT_EQ(names_in(elsewhere.path), std::set<std::string>{"phones.txt"});
}

// A link planted by another user in the board's directory is refused:
// followed by a run as root, it could overwrite any file.
TEST(Replacement, ALinkPlantedByAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
  ScratchDir dir;
  ScratchDir elsewhere;
  write_file(dir.file("USERS.BBS"), tools::user_file(tools::numbered_users(3)));
  write_file(elsewhere.file("precious"), "not a list");
  fs::create_symlink(elsewhere.file("precious"), dir.file("USERS.TXT"));
  constexpr uid_t kNobody = 65534;
  // lchown changes the link itself; chown would follow it and give away the target.
  ASSERT_EQ(::lchown(dir.file("USERS.TXT").c_str(), kNobody, kNobody), 0);
  const Outcome outcome = run_teldir(dir.path);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, "teldir: USERS.TXT: symbolic link owned by another user; not followed\n");
  EXPECT_EQ(read_file(elsewhere.file("precious")), "not a list");
}

TEST(Replacement, AListThatIsNoRegularFileIsWrittenDirectly) {
  ScratchDir dir;
  write_file(dir.file("USERS.BBS"), tools::user_file(tools::numbered_users(3)));
  fs::create_symlink("/dev/null", dir.file("USERS.TXT"));
  EXPECT_EQ(run_teldir(dir.path).status, 0);
  EXPECT_TRUE(fs::is_symlink(dir.file("USERS.TXT")));
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
  fs::remove(dir.file("USERS.TXT"));
  fs::create_symlink("fifo", dir.file("USERS.TXT"));
  std::string received;
  // Opening a FIFO for reading blocks until a writer opens it, so the reader needs its own thread;
  // received may be read after the join only.
  std::thread reader([&] { received = read_file(dir.file("fifo")); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the reader opens the FIFO first
  EXPECT_EQ(run_teldir(dir.path).status, 0);
  reader.join();
  EXPECT_NE(received.find("Gesamt Userzahl      : 3\r\n"), std::string::npos);
}

}  // namespace
}  // namespace teldir::testing
