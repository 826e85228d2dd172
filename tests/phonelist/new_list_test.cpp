// USERS.TXT as other runs, killed runs and links see it: always one whole
// list, the old one or the new one. End to end on the built program.

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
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

// A killed run's leftover is taken for one only once it has not been
// written to for a minute: the hidden names of `directory` are made as old
// as a later run finds them.
void age_hidden_names(const std::string& directory, std::chrono::seconds age = std::chrono::seconds(120)) {
  for (const auto& entry : fs::directory_iterator(directory)) {
    if (!entry.path().filename().string().starts_with(".")) continue;
    const timespec then{::time(nullptr) - static_cast<std::time_t>(age.count()), 0};
    const timespec times[2] = {then, then};
    if (::utimensat(AT_FDCWD, entry.path().c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
      throw FixtureFailure("cannot age " + entry.path().string());
    }
  }
}

// A board of 300 users and the lists its runs write, made once.
struct KnownLists {
  KnownLists() {
    write_file(dir.file("USERS.BBS"), tools::user_file(tools::numbered_users(300)));
    for (const char* range : {"", "10-20"}) {
      const Outcome outcome =
          run_teldir(dir.path, range[0] == '\0' ? std::vector<std::string>{} : std::vector<std::string>{range});
      if (outcome.status != 0) throw FixtureFailure("a clean run failed");
      lists.push_back(read_file(dir.file("USERS.TXT")));
    }
  }
  ScratchDir dir;
  std::vector<std::string> lists;  // all levels; 10 to 20
};

const KnownLists& known() {
  static const KnownLists lists;
  return lists;
}

TEST(NewList, SimultaneousRunsEachLeaveOneWholeList) {
  const KnownLists& lists = known();
  ScratchDir dir;
  write_file(dir.file("USERS.BBS"), read_file(lists.dir.file("USERS.BBS")));
  for (int pair = 0; pair < 50; ++pair) {
    const pid_t all = start_teldir(dir.path, {});
    const pid_t some = start_teldir(dir.path, {"10-20"});
    EXPECT_EQ(wait_for(all), 0);
    EXPECT_EQ(wait_for(some), 0);
    const std::string list = read_file(dir.file("USERS.TXT"));
    ASSERT_TRUE(list == lists.lists[0] || list == lists.lists[1]) << "pair " << pair << ": " << list.size() << " bytes";
  }
  EXPECT_EQ(names_in(dir.path), kBoardNames);
}

// The system calls a run in `directory` makes, in order, each with its
// count so far: the 3rd write is {"write", 3}.
std::vector<std::pair<std::string, int>> calls_of_a_run(const std::string& directory) {
  ScratchDir log;
  Surroundings surroundings;
  surroundings.wrapper = traced({"-o", log.file("calls")});
  if (run_teldir(directory, {"10-20"}, surroundings).status != 0) throw FixtureFailure("a traced run failed");
  std::vector<std::pair<std::string, int>> calls;
  std::map<std::string, int> counts;
  std::istringstream lines(read_file(log.file("calls")));
  for (std::string line; std::getline(lines, line);) {
    const std::size_t open = line.find('(');
    if (open == 0 || open == std::string::npos || !std::isalpha(static_cast<unsigned char>(line[0]))) continue;
    const std::string name = line.substr(0, open);
    calls.emplace_back(name, ++counts[name]);
  }
  return calls;
}

// Runs ended from outside at each system call they make, the Nth of its
// kind: the list is the old one or the whole new one. A signal the run can
// catch removes the new file's name as well; what SIGKILL leaves, the next
// run clears.
TEST(NewList, RunEndedAtAnyCallLeavesTheOldListOrTheNew) {
  std::string reason;
  if (!strace_can_inject(reason)) GTEST_SKIP() << reason;
  const KnownLists& lists = known();
  ScratchDir dir;
  write_file(dir.file("USERS.BBS"), read_file(lists.dir.file("USERS.BBS")));
  const std::string old_list = lists.lists[0] + "and an old tail\r\n";
  write_file(dir.file("USERS.TXT"), old_list);
  const std::vector<std::pair<std::string, int>> calls = calls_of_a_run(dir.path);
  ASSERT_GT(calls.size(), 20u);
  for (const int signal : {SIGKILL, SIGTERM}) {
    for (const auto& [call, nth] : calls) {
      SCOPED_TRACE("signal " + std::to_string(signal) + " at " + call + " #" + std::to_string(nth));
      write_file(dir.file("USERS.TXT"), old_list);
      const std::string inject =
          "inject=" + call + ":signal=" + std::to_string(signal) + ":when=" + std::to_string(nth);
      const pid_t child = start_teldir(dir.path, {"10-20"}, traced({"-e", "trace=" + call, "-e", inject}));
      const int status = wait_for(child);
      const std::string list = read_file(dir.file("USERS.TXT"));
      ASSERT_TRUE(list == old_list || list == lists.lists[1]) << list.size() << " bytes";
      EXPECT_TRUE(status == 128 + signal || status == 0) << status;
      if (signal != SIGKILL) {
        ASSERT_EQ(names_in(dir.path), kBoardNames);
      }
    }
    age_hidden_names(dir.path);
    EXPECT_EQ(run_teldir(dir.path, {"10-20"}).status, 0);
    EXPECT_EQ(names_in(dir.path), kBoardNames);
  }
}

// A signal that comes while the new file has its name but will not end
// the run, because the caller held it off or ignores it, keeps nothing
// from its place: the run ends as usual, with the new list.
TEST(NewList, ASignalTheRunWillNotTakeKeepsNoListFromItsPlace) {
  std::string reason;
  if (!strace_can_inject(reason)) GTEST_SKIP() << reason;
  const KnownLists& lists = known();
  struct Case {
    const char* name;
    std::vector<int> waiting;
    std::vector<std::string> wrapper;
  };
  const Case cases[] = {
      {"SIGTERM held off by the caller, waiting from the start", {SIGTERM}, {}},
      {"SIGHUP ignored, as under nohup, sent at the rename",
       {},
       [] {
         std::vector<std::string> wrapper = traced({"-e", "trace=renameat", "-e", "inject=renameat:signal=HUP"});
         wrapper.insert(wrapper.begin(), "nohup");
         return wrapper;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    write_file(dir.file("USERS.BBS"), read_file(lists.dir.file("USERS.BBS")));
    write_file(dir.file("USERS.TXT"), lists.lists[0]);
    Surroundings surroundings;
    surroundings.waiting_signals = c.waiting;
    surroundings.wrapper = c.wrapper;
    const Outcome outcome = run_teldir(dir.path, {"10-20"}, surroundings);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_TRUE(read_file(dir.file("USERS.TXT")) == lists.lists[1]) << "not the new list";
    EXPECT_EQ(names_in(dir.path), kBoardNames);
  }
}

// Another process removes the new file's name while the run waits to
// rename it: the run fails, and says that its list was not put in place,
// rather than that USERS.TXT does not exist.
TEST(NewList, ANewFileWhoseNameIsRemovedBeforeTheRenameIsReported) {
  std::string reason;
  if (!strace_can_inject(reason)) GTEST_SKIP() << reason;
  const KnownLists& lists = known();
  ScratchDir dir;
  write_file(dir.file("USERS.BBS"), read_file(lists.dir.file("USERS.BBS")));
  write_file(dir.file("USERS.TXT"), lists.lists[0]);
  std::thread remover([&dir] {
    for (int tries = 0; tries < 500; ++tries) {
      for (const auto& entry : fs::directory_iterator(dir.path)) {
        if (entry.path().filename().string().starts_with(".USERS.TXT.teldir-")) {
          fs::remove(entry.path());
          return;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  Surroundings surroundings;
  surroundings.wrapper = traced({"-e", "trace=renameat", "-e", "inject=renameat:delay_enter=1000000"});
  const Outcome outcome = run_teldir(dir.path, {"10-20"}, surroundings);
  remover.join();
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, "teldir: USERS.TXT: the new list's name was removed meanwhile; the list was not replaced\n");
  EXPECT_TRUE(read_file(dir.file("USERS.TXT")) == lists.lists[0]) << "not the old list";
  EXPECT_EQ(names_in(dir.path), kBoardNames);
}

// The list's new name is on disk only once its directory is: the directory
// is synced after the rename, a failed sync is told, and a file system with
// nothing to sync (EINVAL) is no failure. The list is the new one either way.
TEST(NewList, TheDirectoryIsSyncedAfterTheRenameAndAFailedSyncIsTold) {
  std::string reason;
  if (!strace_can_inject(reason)) GTEST_SKIP() << reason;
  struct Case {
    const char* error;
    int status;
    const char* cause;
  };
  const Case cases[] = {
      {"EIO", 1, "teldir: USERS.TXT: written, but its directory could not be synced: Input/output error\n"},
      {"EINVAL", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    ScratchDir dir;
    write_file(dir.file("USERS.BBS"), tools::user_file(tools::numbered_users(3)));
    write_file(dir.file("USERS.TXT"), "old list\r\n");
    Surroundings surroundings;
    surroundings.wrapper = traced({"-e", "trace=fsync", "-e", "inject=fsync:error=" + std::string(c.error)});
    const Outcome outcome = run_teldir(dir.path, {}, surroundings);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.err, c.cause);
    EXPECT_NE(read_file(dir.file("USERS.TXT")).find("Gesamt Userzahl      : 3\r\n"), std::string::npos);
  }
}

// A directory the caller may write and search but not read cannot be
// synced itself: its file system is, through the list, and the run ends well.
TEST(NewList, ADirectoryThatMayNotBeReadIsSyncedThroughTheList) {
  std::string reason;
  if (!can_run_unprivileged(reason)) GTEST_SKIP() << reason;
  if (!strace_can_inject(reason)) GTEST_SKIP() << reason;
  ScratchDir dir;
  write_file(dir.file("USERS.BBS"), tools::user_file(tools::numbered_users(3)));
  if (::geteuid() == 0 && ::chown(dir.path.c_str(), 65534, 65534) != 0) throw FixtureFailure("chown failed");
  fs::permissions(dir.path, fs::perms::owner_write | fs::perms::owner_exec);
  Surroundings surroundings;
  surroundings.unprivileged = true;
  surroundings.wrapper = traced({"-e", "trace=syncfs", "-e", "inject=syncfs:error=EIO"});
  const Outcome failed = run_teldir(dir.path, {}, surroundings);
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.err, "teldir: USERS.TXT: written, but its directory could not be synced: Input/output error\n");
  surroundings.wrapper.clear();
  const Outcome outcome = run_teldir(dir.path, {}, surroundings);
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  fs::permissions(dir.path, fs::perms::owner_all);
  EXPECT_NE(read_file(dir.file("USERS.TXT")).find("Gesamt Userzahl      : 3\r\n"), std::string::npos);
}

// In such a directory the list is looked up again by its name to be
// synced: another account that made the name a FIFO after the rename does
// not hold the run up there.
TEST(NewList, AListNameMadeAFifoAfterTheRenameDoesNotHoldUpItsSync) {
  std::string reason;
  if (::geteuid() != 0) GTEST_SKIP() << "making the name a FIFO as another account needs root";
  if (!strace_can_inject(reason)) GTEST_SKIP() << reason;
  ScratchDir dir;
  write_file(dir.file("USERS.BBS"), tools::user_file(tools::numbered_users(3)));
  if (::chown(dir.path.c_str(), 65534, 65534) != 0) throw FixtureFailure("chown failed");
  fs::permissions(dir.path, fs::perms::owner_write | fs::perms::owner_exec);
  Surroundings surroundings;
  surroundings.unprivileged = true;
  surroundings.wrapper = {"timeout", "10"};
  const std::vector<std::string> held = traced({"-e", "trace=renameat", "-e", "inject=renameat:delay_exit=1000000"});
  surroundings.wrapper.insert(surroundings.wrapper.end(), held.begin(), held.end());
  std::thread swapper([&dir] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::string fifo = dir.file(".fifo");
    if (::mkfifo(fifo.c_str(), 0666) == 0) ::rename(fifo.c_str(), dir.file("USERS.TXT").c_str());
  });
  const Outcome outcome = run_teldir(dir.path, {}, surroundings);
  swapper.join();
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  struct stat list {};
  EXPECT_EQ(::lstat(dir.file("USERS.TXT").c_str(), &list), 0);
  EXPECT_TRUE(S_ISFIFO(list.st_mode)) << "the name was not swapped while the run was held";
  fs::permissions(dir.path, fs::perms::owner_all);
}

TEST(NewList, RunsKilledAtRandomMomentsLeaveTheOldListOrTheNew) {
  const KnownLists& lists = known();
  ScratchDir dir;
  write_file(dir.file("USERS.BBS"), read_file(lists.dir.file("USERS.BBS")));
  std::mt19937 random(1221);
  for (int run = 0; run < 200; ++run) {
    const std::string& before = lists.lists[static_cast<std::size_t>(run % 2)];
    write_file(dir.file("USERS.TXT"), before);
    const std::string& after = lists.lists[static_cast<std::size_t>((run + 1) % 2)];
    const pid_t child =
        start_teldir(dir.path, run % 2 == 0 ? std::vector<std::string>{"10-20"} : std::vector<std::string>{});
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
    ::kill(child, SIGKILL);
    wait_for(child);
    const std::string list = read_file(dir.file("USERS.TXT"));
    ASSERT_TRUE(list == before || list == after) << "run " << run << ": " << list.size() << " bytes";
  }
  age_hidden_names(dir.path);
  EXPECT_EQ(run_teldir(dir.path).status, 0);
  EXPECT_EQ(names_in(dir.path), kBoardNames);
}

TEST(NewList, ReplacedListKeepsItsModeAndANewOneGetsTheUmasks) {
  ScratchDir dir;
  write_file(dir.file("USERS.BBS"), tools::user_file(tools::numbered_users(3)));
  const mode_t mask = ::umask(027);
  EXPECT_EQ(run_teldir(dir.path).status, 0);
  EXPECT_EQ(fs::status(dir.file("USERS.TXT")).permissions(), static_cast<fs::perms>(0640));
  ::umask(022);
  EXPECT_EQ(run_teldir(dir.path).status, 0);
  EXPECT_EQ(fs::status(dir.file("USERS.TXT")).permissions(), static_cast<fs::perms>(0640));
  fs::permissions(dir.file("USERS.TXT"), static_cast<fs::perms>(0604));
  EXPECT_EQ(run_teldir(dir.path).status, 0);
  EXPECT_EQ(fs::status(dir.file("USERS.TXT")).permissions(), static_cast<fs::perms>(0604));
  ::umask(mask);
}

TEST(NewList, ReplacedListKeepsItsOwnerAndGroup) {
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
  EXPECT_NE(read_file(dir.file("USERS.TXT")).find("User 3"), std::string::npos);
}

// In a directory that is not the caller's, what a new file cannot be given
// (the old list's mode, owner or extended attributes) is kept by writing the
// list in place: the same file, its mode, owner and attributes as they
// were, holding the whole new list.
TEST(NewList, AListWhoseRightsANewFileCannotTakeIsWrittenInPlace) {
  std::string reason;
  if (!can_run_unprivileged(reason)) GTEST_SKIP() << reason;
  if (::geteuid() != 0) GTEST_SKIP() << "giving the list to other accounts needs root";
  if (!strace_can_inject(reason)) GTEST_SKIP() << reason;
  constexpr uid_t kNobody = 65534;
  constexpr uid_t kThird = 4242;
  struct Case {
    const char* name;
    uid_t owner;
    mode_t mode;
    std::vector<std::string> wrapper;
    bool attribute;  // the old list has a user attribute
  };
  const Case cases[] = {
      {"a mode the new file refuses", kNobody, 0640, traced({"-e", "trace=fchmod", "-e", "inject=fchmod:error=EPERM"}),
       false},
      {"another account's list", kThird, 0666, {}, false},
      {"an attribute the new file refuses", kNobody, 0644,
       traced({"-e", "trace=fsetxattr", "-e", "inject=fsetxattr:error=EPERM"}), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    write_file(dir.file("USERS.BBS"), read_file(known().dir.file("USERS.BBS")));
    const std::string list = dir.file("USERS.TXT");
    write_file(list, known().lists[0] + "and an old tail\r\n");
    ASSERT_EQ(::chown(list.c_str(), c.owner, c.owner), 0);
    ASSERT_EQ(::chmod(list.c_str(), c.mode), 0);
    if (c.attribute && ::setxattr(list.c_str(), "user.board", "kept", 4, 0) != 0) {
      GTEST_SKIP() << "the file system keeps no user attributes";
    }
    fs::permissions(dir.path, fs::perms::all);  // root's, and open to the run
    struct stat before {};
    ASSERT_EQ(::stat(list.c_str(), &before), 0);
    Surroundings surroundings;
    surroundings.unprivileged = true;
    surroundings.wrapper = c.wrapper;
    const Outcome outcome = run_teldir(dir.path, {"10-20"}, surroundings);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(read_file(list), known().lists[1]);
    struct stat after {};
    ASSERT_EQ(::stat(list.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, c.owner);
    EXPECT_EQ(names_in(dir.path), kBoardNames);
  }
}

// In a directory of its own a run writes into no file of another account's,
// which that account could read or forge as it is written: it replaces the
// list by its own (keeping the owner where it may, as root), and refuses a
// FIFO or device of another's, which could hold it up for ever; another's
// FIFO is refused wherever it stands.
TEST(NewList, InItsOwnDirectoryARunWritesIntoNoFileOfAnotherAccount) {
  std::string reason;
  if (!can_run_unprivileged(reason)) GTEST_SKIP() << reason;
  if (::geteuid() != 0) GTEST_SKIP() << "making files of other accounts needs root";
  constexpr uid_t kNobody = 65534;
  constexpr uid_t kMember = 4242;
  const std::string users = tools::user_file(tools::numbered_users(800));  // more than a pipe holds
  enum class Place { boards_sticky, roots_own, roots_for_the_group };
  struct Case {
    const char* name;
    Place place;  // the board's sticky directory and a directory of root's the group may write are run in by
                  // the board's account, root's own by root
    bool fifo;
  };
  const Case cases[] = {
      {"a member's file of mode 0666 in the board's sticky directory", Place::boards_sticky, false},
      {"a member's FIFO held open without reading", Place::boards_sticky, true},
      {"another account's file in root's own directory", Place::roots_own, false},
      {"a member's FIFO in a directory of root's the group may write", Place::roots_for_the_group, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    write_file(dir.file("USERS.BBS"), users);
    const std::string list = dir.file("USERS.TXT");
    struct Held {
      int fd = -1;
      ~Held() {
        if (fd >= 0) ::close(fd);
      }
      int get() const { return fd; }
    } held;
    if (c.fifo) {
      ASSERT_EQ(::mkfifo(list.c_str(), 0666), 0);
      held.fd = ::open(list.c_str(), O_RDONLY | O_NONBLOCK);
    } else {
      write_file(list, "the member's own\r\n");
      held.fd = ::open(list.c_str(), O_RDONLY);
    }
    ASSERT_GE(held.fd, 0);
    ASSERT_EQ(::chown(list.c_str(), kMember, kMember), 0);
    ASSERT_EQ(::chmod(list.c_str(), 0666), 0);
    const bool as_root = c.place == Place::roots_own;
    if (as_root) {
      fs::permissions(dir.path, static_cast<fs::perms>(0755));  // a root run refuses one that others may write
    } else if (c.place == Place::roots_for_the_group) {
      ASSERT_EQ(::chown(dir.path.c_str(), 0, kNobody), 0);
      ASSERT_EQ(::chmod(dir.path.c_str(), 02775), 0);
    } else {
      ASSERT_EQ(::chown(dir.path.c_str(), kNobody, kNobody), 0);
      fs::permissions(dir.path, fs::perms::all | fs::perms::sticky_bit);
    }
    Surroundings surroundings;
    surroundings.unprivileged = !as_root;
    surroundings.wrapper = {"timeout", "20"};
    const Outcome outcome = run_teldir(dir.path, {}, surroundings);
    struct stat after {};
    ASSERT_EQ(::lstat(list.c_str(), &after), 0);
    if (c.fifo) {
      EXPECT_EQ(outcome.status, 1);
      EXPECT_EQ(outcome.err, "teldir: USERS.TXT: another account's FIFO or device; not written\n");
      char byte = 0;
      EXPECT_NE(::read(held.get(), &byte, 1), 1) << "written into";
      continue;
    }
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    std::string kept(64, '\0');
    kept.resize(static_cast<std::size_t>(std::max<ssize_t>(0, ::pread(held.get(), kept.data(), kept.size(), 0))));
    EXPECT_EQ(kept, "the member's own\r\n") << "written into";
    EXPECT_NE(read_file(list).find("Gesamt Userzahl      : 800"), std::string::npos);
    EXPECT_EQ(after.st_uid, as_root ? kMember : kNobody);
    // Root's own directory holds what root put there; the member's rights
    // in the board's directory would let the member write the list.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(after.st_mode & 07777, as_root ? 0666u : 0666u & ~mask);
  }
}

// The new file is the caller's alone until it has the old list's rights:
// nobody opens it by its name meanwhile.
TEST(NewList, TheNewFileStaysPrivateUntilTheOldListsRightsAreGiven) {
  std::string reason;
  if (!strace_can_inject(reason)) GTEST_SKIP() << reason;
  ScratchDir dir;
  write_file(dir.file("USERS.BBS"), tools::user_file(tools::numbered_users(3)));
  write_file(dir.file("USERS.TXT"), "old list\r\n");
  ASSERT_EQ(::chmod(dir.file("USERS.TXT").c_str(), 0644), 0);
  mode_t seen = 0;
  std::thread looker([&] {
    for (int tries = 0; tries < 400 && seen == 0; ++tries) {
      for (const auto& entry : fs::directory_iterator(dir.path)) {
        struct stat status {};
        if (entry.path().filename().string().starts_with(".USERS.TXT.teldir-") &&
            ::stat(entry.path().c_str(), &status) == 0 && status.st_size > 0) {
          seen = status.st_mode & 07777;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  Surroundings surroundings;
  surroundings.wrapper = traced({"-e", "trace=fchmod", "-e", "inject=fchmod:delay_enter=1000000"});
  const Outcome outcome = run_teldir(dir.path, {}, surroundings);
  looker.join();
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(seen, 0600u) << "the new file was not seen written before its mode was given";
  EXPECT_EQ(fs::status(dir.file("USERS.TXT")).permissions(), static_cast<fs::perms>(0644));
}

// The value of extended attribute `name` of `path`; "none" when it has none.
std::string attribute_of(const std::string& path, const char* name) {
  char value[4096];
  const ssize_t size = ::getxattr(path.c_str(), name, value, sizeof value);
  return size < 0 ? "none" : std::string(value, static_cast<std::size_t>(size));
}

// Who may read the list stays as it was: the old list's ACL and attributes
// go to the new one, and none that the directory would give a new file.
TEST(NewList, AReplacedListKeepsExactlyItsAclAndAttributes) {
  if (std::system("setfacl --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "setfacl (package acl) is missing";
  struct Case {
    const char* name;
    const char* list_acl;       // setfacl -m on the old list
    const char* directory_acl;  // setfacl -d -m on the directory
  };
  const Case cases[] = {
      {"an ACL that keeps a user out", "u:nobody:---", nullptr},
      {"a directory's default ACL that the old list lacks", nullptr, "u:nobody:rw"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    write_file(dir.file("USERS.BBS"), tools::user_file(tools::numbered_users(3)));
    const std::string list = dir.file("USERS.TXT");
    write_file(list, "old list\r\n");
    ASSERT_EQ(::chmod(list.c_str(), 0644), 0);
    const auto setfacl = [](const std::string& options, const std::string& path) {
      if (std::system(("setfacl " + options + " '" + path + "'").c_str()) != 0) {
        throw FixtureFailure("setfacl " + options + " failed");
      }
    };
    if (c.list_acl != nullptr) setfacl(std::string("-m ") + c.list_acl, list);
    if (c.directory_acl != nullptr) setfacl(std::string("-d -m ") + c.directory_acl, dir.path);
    const bool user_attributes = ::setxattr(list.c_str(), "user.board", "kept", 4, 0) == 0;
    const std::string acl = attribute_of(list, "system.posix_acl_access");
    struct stat before {};
    ASSERT_EQ(::stat(list.c_str(), &before), 0);
    const Outcome outcome = run_teldir(dir.path);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_NE(read_file(list).find("User 3"), std::string::npos);
    struct stat after {};
    ASSERT_EQ(::stat(list.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(attribute_of(list, "system.posix_acl_access"), acl);
    if (user_attributes) {
      EXPECT_EQ(attribute_of(list, "user.board"), "kept");
    }
  }
}

// An append-only directory (chattr +a) keeps every name made in it: a run
// there leaves no name of its own behind, and a list where there was none
// is still made whole.
TEST(NewList, AnAppendOnlyDirectoryKeepsNoNameOfTheRuns) {
  if (::geteuid() != 0) GTEST_SKIP() << "chattr needs root";
  struct Case {
    const char* name;
    bool old_list;
    bool search_only;  // the board account's directory, which it may search but not read, and its run
  };
  const Case cases[] = {
      {"with an old list", true, false},
      {"without a list", false, false},
      {"with an old list, in a directory the run may not read", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    write_file(dir.file("USERS.BBS"), read_file(known().dir.file("USERS.BBS")));
    if (c.old_list) write_file(dir.file("USERS.TXT"), known().lists[0] + "and an old tail\r\n");
    Surroundings surroundings;
    if (c.search_only) {
      std::string reason;
      if (!can_run_unprivileged(reason)) GTEST_SKIP() << reason;
      for (const std::string& name : {dir.path, dir.file("USERS.TXT")}) {
        ASSERT_EQ(::chown(name.c_str(), 65534, 65534), 0);
      }
      fs::permissions(dir.path, fs::perms::owner_write | fs::perms::owner_exec | fs::perms::others_exec);
      surroundings.unprivileged = true;
    }
    if (std::system(("chattr +a '" + dir.path + "' 2>/dev/null").c_str()) != 0) {
      GTEST_SKIP() << "this file system takes no append-only flag";
    }
    const Outcome outcome = run_teldir(dir.path, {"10-20"}, surroundings);
    const std::set<std::string> names = names_in(dir.path);
    const std::string list = read_file(dir.file("USERS.TXT"));
    if (std::system(("chattr -a '" + dir.path + "'").c_str()) != 0) throw FixtureFailure("chattr -a failed");
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(list, known().lists[1]);
    EXPECT_EQ(names, kBoardNames);
  }
}

TEST(NewList, AHardLinkKeepsTheOldList) {
  ScratchDir dir;
  write_file(dir.file("USERS.BBS"), tools::user_file(tools::numbered_users(3)));
  write_file(dir.file("USERS.TXT"), "old list\r\n");
  fs::create_hard_link(dir.file("USERS.TXT"), dir.file("copy.txt"));
  EXPECT_EQ(run_teldir(dir.path).status, 0);
  EXPECT_EQ(read_file(dir.file("copy.txt")), "old list\r\n");
  EXPECT_NE(read_file(dir.file("USERS.TXT")).find("User 3"), std::string::npos);
}

TEST(NewList, AnOwnLinkIsFollowedAndStays) {
  ScratchDir dir;
  ScratchDir elsewhere;
  write_file(dir.file("USERS.BBS"), tools::user_file(tools::numbered_users(3)));
  write_file(elsewhere.file("phones.txt"), "old list\r\n");
  fs::create_symlink(elsewhere.file("phones.txt"), dir.file("USERS.TXT"));
  EXPECT_EQ(run_teldir(dir.path).status, 0);
  EXPECT_TRUE(fs::is_symlink(dir.file("USERS.TXT")));
  EXPECT_NE(read_file(elsewhere.file("phones.txt")).find("User 3"), std::string::npos);
  EXPECT_EQ(names_in(elsewhere.path), std::set<std::string>{"phones.txt"});
}

// A link planted by another user in the board's directory is refused:
// followed by a run as root, it could overwrite any file.
TEST(NewList, ALinkPlantedByAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
  ScratchDir dir;
  ScratchDir elsewhere;
  write_file(dir.file("USERS.BBS"), tools::user_file(tools::numbered_users(3)));
  write_file(elsewhere.file("precious"), "not a list");
  fs::create_symlink(elsewhere.file("precious"), dir.file("USERS.TXT"));
  constexpr uid_t kNobody = 65534;
  ASSERT_EQ(::lchown(dir.file("USERS.TXT").c_str(), kNobody, kNobody), 0);
  const Outcome outcome = run_teldir(dir.path);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, "teldir: USERS.TXT: a link of user 'nobody' to a file of user 'root'; not followed\n");
  EXPECT_EQ(read_file(elsewhere.file("precious")), "not a list");
}

TEST(NewList, AListThatIsNoRegularFileIsWrittenDirectly) {
  ScratchDir dir;
  write_file(dir.file("USERS.BBS"), tools::user_file(tools::numbered_users(3)));
  fs::create_symlink("/dev/null", dir.file("USERS.TXT"));
  EXPECT_EQ(run_teldir(dir.path).status, 0);
  EXPECT_TRUE(fs::is_symlink(dir.file("USERS.TXT")));
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
  fs::remove(dir.file("USERS.TXT"));
  fs::create_symlink("fifo", dir.file("USERS.TXT"));
  std::string received;
  std::thread reader([&] { received = read_file(dir.file("fifo")); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the reader opens the FIFO first
  EXPECT_EQ(run_teldir(dir.path).status, 0);
  reader.join();
  EXPECT_NE(received.find("Gesamt Userzahl      : 3\r\n"), std::string::npos);
}

// A file system of its own, small enough to fill, mounted over a scratch
// directory for one test.
struct SmallFileSystem {
  SmallFileSystem() { mounted = ::mount("tmpfs", dir.path.c_str(), "tmpfs", 0, "size=512k,mode=0700") == 0; }
  ~SmallFileSystem() {
    if (mounted) ::umount2(dir.path.c_str(), MNT_DETACH);
  }
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;

  // Fills it to the last block, then gives back `left` bytes.
  void fill_leaving(std::size_t left) const {
    const std::string filler = dir.file("filler");
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) throw FixtureFailure("cannot make the filler");
    const std::string block(4096, 'f');
    off_t size = 0;
    while (::write(fd, block.data(), block.size()) == static_cast<ssize_t>(block.size())) size += 4096;
    if (errno != ENOSPC || ::ftruncate(fd, size - static_cast<off_t>(left)) != 0) {
      ::close(fd);
      throw FixtureFailure("cannot fill the file system");
    }
    ::close(fd);
  }

  ScratchDir dir;
  bool mounted = false;
};

// The old list of 800 users stays byte for byte when the new one cannot be
// written whole, and the new file is gone.
TEST(NewList, AFullFileSystemKeepsTheOldListAsItWas) {
  const std::string users = tools::user_file(tools::numbered_users(800));
  for (const std::size_t left : {std::size_t{16384}, std::size_t{0}}) {
    SCOPED_TRACE(std::to_string(left) + " bytes left");
    SmallFileSystem small;
    if (!small.mounted) GTEST_SKIP() << "a file system of its own cannot be mounted here (needs root)";
    write_file(small.dir.file("USERS.BBS"), users);
    ASSERT_EQ(run_teldir(small.dir.path).status, 0);
    const std::string old_list = read_file(small.dir.file("USERS.TXT")) + "and an old tail\r\n";
    write_file(small.dir.file("USERS.TXT"), old_list);
    ASSERT_GT(old_list.size(), 60000u);
    small.fill_leaving(left);
    const Outcome outcome = run_teldir(small.dir.path);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, "teldir: USERS.TXT: No space left on device\n");
    EXPECT_EQ(read_file(small.dir.file("USERS.TXT")), old_list);
    EXPECT_EQ(names_in(small.dir.path), (std::set<std::string>{"USERS.BBS", "USERS.TXT", "filler"}));
  }
}

// A user file that is missing is created only once the list was found
// writable.
TEST(NewList, AFullFileSystemLeavesAMissingUserFileUncreated) {
  SmallFileSystem small;
  if (!small.mounted) GTEST_SKIP() << "a file system of its own cannot be mounted here (needs root)";
  small.fill_leaving(0);
  const Outcome outcome = run_teldir(small.dir.path);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, "teldir: USERS.TXT: No space left on device\n");
  EXPECT_EQ(names_in(small.dir.path), (std::set<std::string>{"filler"}));
}

// Names of the program's own form whose run is gone, unwritten for a minute,
// are removed; names that only look alike, those of a run still going, and a
// fresh one (its run may be one this run cannot see, which has just made it)
// stay.
TEST(NewList, OnlyTheProgramsOwnLeftoversAreCleared) {
  ScratchDir dir;
  write_file(dir.file("USERS.BBS"), tools::user_file(tools::numbered_users(3)));
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  const std::string prefix = ".USERS.TXT.teldir-";
  const std::string left_by_a_killed_run = prefix + std::to_string(gone) + "-0";
  const std::set<std::string> others = {prefix + "999993x",
                                        prefix + "0" + std::to_string(gone) + "-0",
                                        prefix + std::to_string(gone) + "-0x",
                                        prefix + std::to_string(gone),
                                        prefix + std::to_string(::getpid()) + "-0",
                                        ".USERS.TXT.teldir-",
                                        "USERS.TXT.teldir-" + std::to_string(gone) + "-0"};
  for (const std::string& name : others) write_file(dir.file(name), "not ours");
  write_file(dir.file(left_by_a_killed_run), "left by a killed run");
  // Of the form, but another account's file, where the list's directory lets others make names.
  const std::string another_accounts = prefix + std::to_string(gone) + "-2";
  if (::geteuid() == 0) {
    write_file(dir.file(another_accounts), "another account's");
    if (::chown(dir.file(another_accounts).c_str(), 4242, 4242) != 0) throw FixtureFailure("chown failed");
  }
  age_hidden_names(dir.path);
  const std::string fresh = prefix + std::to_string(gone) + "-1";
  write_file(dir.file(fresh), "just made by a run this one cannot see");
  EXPECT_EQ(run_teldir(dir.path).status, 0);
  std::set<std::string> expected = others;
  expected.insert(fresh);
  if (::geteuid() == 0) expected.insert(another_accounts);
  expected.insert(kBoardNames.begin(), kBoardNames.end());
  EXPECT_EQ(names_in(dir.path), expected);
}

// Making the new file relative to the list's directory works for any path
// the system takes, however long.
TEST(NewList, AnOwnLinkToALongPathIsFollowed) {
  ScratchDir dir;
  ScratchDir elsewhere;
  write_file(dir.file("USERS.BBS"), tools::user_file(tools::numbered_users(3)));
  constexpr std::size_t kTargetLength = 4093;  // within PATH_MAX with its NUL, and more than a few bytes short
  const std::string list = "/USERS.TXT";
  std::string deep = elsewhere.path;
  while (deep.size() + 201 + list.size() < kTargetLength) {
    deep.append(1, '/').append(200, 'd');
    ASSERT_EQ(::mkdir(deep.c_str(), 0700), 0);
  }
  deep.append(1, '/');
  deep.append(kTargetLength - deep.size() - list.size(), 'e');
  ASSERT_EQ(::mkdir(deep.c_str(), 0700), 0);
  const std::string target = deep + list;
  ASSERT_EQ(target.size(), 4093u);
  fs::create_symlink(target, dir.file("USERS.TXT"));
  const Outcome outcome = run_teldir(dir.path);
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_NE(read_file(target).find("Gesamt Userzahl      : 3\r\n"), std::string::npos);
}

// A directory that will not take a new file or the rename, though the list
// in it may be written: the list is written in place, cut to its new
// length, and stays the file it was.
TEST(NewList, ADirectoryThatRefusesANewFileGetsTheListWrittenInPlace) {
  std::string reason;
  if (!can_run_unprivileged(reason)) GTEST_SKIP() << reason;
  if (::geteuid() != 0) GTEST_SKIP() << "giving the list and its directory to two users needs root";
  constexpr uid_t kNobody = 65534;
  struct Case {
    const char* name;
    fs::perms directory;
    uid_t list_owner;
    fs::perms list;
  };
  const Case cases[] = {
      {"read-only directory",
       fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
           fs::perms::others_exec,
       kNobody, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read},
      {"sticky directory, the list another user's", fs::perms::all | fs::perms::sticky_bit, 0,
       fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::group_write |
           fs::perms::others_read | fs::perms::others_write},
  };
  const std::string old_list = known().lists[0] + "and an old tail\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    write_file(dir.file("USERS.BBS"), read_file(known().dir.file("USERS.BBS")));
    write_file(dir.file("USERS.TXT"), old_list);
    ASSERT_EQ(::chown(dir.file("USERS.TXT").c_str(), c.list_owner, c.list_owner), 0);
    fs::permissions(dir.file("USERS.TXT"), c.list);
    fs::permissions(dir.path, c.directory);
    struct stat before {};
    ASSERT_EQ(::stat(dir.file("USERS.TXT").c_str(), &before), 0);
    Surroundings surroundings;
    surroundings.unprivileged = true;
    const Outcome outcome = run_teldir(dir.path, {"10-20"}, surroundings);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(read_file(dir.file("USERS.TXT")), known().lists[1]);
    struct stat after {};
    ASSERT_EQ(::stat(dir.file("USERS.TXT").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, c.list_owner);
    EXPECT_EQ(names_in(dir.path), kBoardNames);
  }
}

// A list written in place is not replaced in one step, but no failure
// leaves old lines after new ones: room on the disk and under the file size
// limit is made sure of, and the list cut to the header written over its
// start, before a byte of the old user lines is written over; a write or
// flush that fails after the cut leaves the header alone, and so does a
// kill; an ending signal waits until the list is whole. Over an old list
// longer than the new one, a cut that fails leaves the old list.
TEST(NewList, AFailureInPlaceLeavesTheOldListTheHeaderOrTheNewOne) {
  std::string reason;
  if (!can_run_unprivileged(reason)) GTEST_SKIP() << reason;
  if (::geteuid() != 0) GTEST_SKIP() << "giving the list and its directory to two users needs root";
  if (!strace_can_inject(reason)) GTEST_SKIP() << reason;
  enum class Left { old_list, header, new_list };
  struct Case {
    const char* name;
    int file_size_limit;
    std::vector<std::string> injected;  // on the list's own descriptor
    int status;
    const char* cause;
    Left left;
  };
  const Case cases[] = {
      {"past the file size limit", 1000, {}, 1, "File too large", Left::old_list},
      {"the cut fails",
       -1,
       {"-e", "inject=?ftruncate,?ftruncate64:error=EIO"},
       1,
       "Input/output error",
       Left::old_list},
      {"the header's write fails",
       -1,
       {"-e", "inject=write:error=EIO:when=1"},
       1,
       "Input/output error",
       Left::old_list},
      {"every write fails", -1, {"-e", "inject=write:error=EIO"}, 1, "Input/output error", Left::old_list},
      {"the user lines' write fails",
       -1,
       {"-e", "inject=write:error=EIO:when=2"},
       1,
       "Input/output error; the list, written in place, is left as its header alone",
       Left::header},
      {"killed at the header's write",
       -1,
       {"-e", "inject=write:signal=KILL:when=1"},
       128 + SIGKILL,
       nullptr,
       Left::old_list},
      {"killed between the cut and the user lines",
       -1,
       {"-e", "inject=write:signal=KILL:when=2"},
       128 + SIGKILL,
       nullptr,
       Left::header},
      {"the flush fails",
       -1,
       {"-e", "inject=fdatasync:error=EIO:when=1"},
       1,
       "Input/output error; the list, written in place, is left as its header alone",
       Left::header},
      {"a signal while it is written",
       -1,
       {"-e", "inject=write:signal=TERM:when=1"},
       128 + SIGTERM,
       nullptr,
       Left::new_list},
  };
  const std::string old_list = known().lists[0] + "and an old tail\r\n";
  const std::string header = old_list.substr(0, old_list.find("\r\n", old_list.find("---")) + 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    write_file(dir.file("USERS.BBS"), read_file(known().dir.file("USERS.BBS")));
    write_file(dir.file("USERS.TXT"), old_list);
    ASSERT_EQ(::chown(dir.file("USERS.TXT").c_str(), 65534, 65534), 0);
    // A directory the run may not write: the list is written in place.
    fs::permissions(dir.path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    std::vector<std::string> options = {"-P", dir.file("USERS.TXT"), "-e",
                                        "trace=write,?ftruncate,?ftruncate64,fdatasync"};
    options.insert(options.end(), c.injected.begin(), c.injected.end());
    Surroundings surroundings;
    surroundings.unprivileged = true;
    surroundings.file_size_limit = c.file_size_limit;
    surroundings.wrapper = c.status > 128 ? std::vector<std::string>{"strace", "-qq", "-o", "/dev/null"} : traced({});
    surroundings.wrapper.insert(surroundings.wrapper.end(), options.begin(), options.end());
    // All levels, over an old list longer than the new one.
    const Outcome outcome = run_teldir(dir.path, {"10-20"}, surroundings);
    EXPECT_EQ(outcome.status, c.status) << outcome.err;
    if (c.cause != nullptr) {
      EXPECT_EQ(outcome.err, "teldir: USERS.TXT: " + std::string(c.cause) + "\n");
    }
    const std::string left = c.left == Left::old_list ? old_list : c.left == Left::header ? header : known().lists[1];
    EXPECT_EQ(read_file(dir.file("USERS.TXT")), left);
  }
}

// Two runs that write one list in place at once, each held up at every
// write, take turns: the list is one of theirs, whole, and both end well.
TEST(NewList, TwoRunsWritingInPlaceAtOnceTakeTurns) {
  std::string reason;
  if (::geteuid() != 0) GTEST_SKIP() << "giving the list and its directory to two users needs root";
  if (!can_run_unprivileged(reason)) GTEST_SKIP() << reason;
  if (!strace_can_inject(reason)) GTEST_SKIP() << reason;
  ScratchDir dir;
  write_file(dir.file("USERS.BBS"), read_file(known().dir.file("USERS.BBS")));
  write_file(dir.file("USERS.TXT"), known().lists[0]);
  ASSERT_EQ(::chown(dir.file("USERS.TXT").c_str(), 65534, 65534), 0);
  fs::permissions(dir.path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
  const auto slowed = [&](const std::vector<std::string>& arguments) {
    std::vector<std::string> wrapper = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    const std::vector<std::string> strace =
        traced({"-P", dir.file("USERS.TXT"), "-e", "trace=write", "-e", "inject=write:delay_enter=200000"});
    wrapper.insert(wrapper.end(), strace.begin(), strace.end());
    return start_teldir(dir.path, arguments, wrapper);
  };
  // The shorter list last: over the longer one, a mix would show its tail.
  const int first = slowed({"1-32000"});
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const int second = slowed({"10-20"});
  EXPECT_EQ(wait_for(first), 0);
  EXPECT_EQ(wait_for(second), 0);
  const std::string list = read_file(dir.file("USERS.TXT"));
  EXPECT_TRUE(list == known().lists[0] || list == known().lists[1]) << list;
}

// Another program that keeps the list locked, as a run writing it in place
// does, is waited for only so long: the run then fails and leaves the old
// list, never blocked for ever.
TEST(NewList, AListKeptLockedIsWaitedForBrieflyAndKept) {
  std::string reason;
  if (::geteuid() != 0) GTEST_SKIP() << "giving the list and its directory to two users needs root";
  if (!can_run_unprivileged(reason)) GTEST_SKIP() << reason;
  ScratchDir dir;
  write_file(dir.file("USERS.BBS"), read_file(known().dir.file("USERS.BBS")));
  write_file(dir.file("USERS.TXT"), known().lists[0]);
  ASSERT_EQ(::chown(dir.file("USERS.TXT").c_str(), 65534, 65534), 0);
  fs::permissions(dir.path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
  const int holder = ::open(dir.file("USERS.TXT").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  Surroundings surroundings;
  surroundings.unprivileged = true;
  surroundings.wrapper = {"timeout", "30"};
  const Outcome outcome = run_teldir(dir.path, {"10-20"}, surroundings);
  ::close(holder);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, "teldir: USERS.TXT: in use by another program\n");
  EXPECT_EQ(read_file(dir.file("USERS.TXT")), known().lists[0]);
}

}  // namespace
}  // namespace teldir::testing
