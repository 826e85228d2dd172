// A board directory that others may write to (world-writable and sticky,
// as such shared directories are), with a run as root in it: nothing that
// another user plants there, or swaps while the run goes on, turns the run
// against a file the other user could not touch. End to end on the built
// program.

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/program.h"
#include "tools/board_writer.h"

namespace teldir::testing {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;
const std::string kSecret = "root:only the owner may read this\n";

// The shared board directory, and a file of root's alone elsewhere.
struct SharedBoard {
  SharedBoard() {
    fs::permissions(board.path, fs::perms::all | fs::perms::sticky_bit);
    write_file(secret(), kSecret);
    fs::permissions(secret(), fs::perms::owner_read | fs::perms::owner_write);
  }
  std::string secret() const { return private_dir.file("secret"); }

  // A symbolic link `name` to `target`, as another user would plant it.
  void plant_link(const std::string& target, const std::string& name) const {
    fs::create_symlink(target, board.file(name));
    if (::lchown(board.file(name).c_str(), kNobody, kNobody) != 0) throw FixtureFailure("lchown failed");
  }

  ScratchDir board;
  ScratchDir private_dir;
};

// strace, holding every `call` of a run up for `microseconds` as the run
// makes it.
std::vector<std::string> each_call_delayed(const std::string& call, int microseconds) {
  std::vector<std::string> delayed = {
      "strace", "-qq",           "-o", "/dev/null",
      "-e",     "trace=" + call, "-e", "inject=" + call + ":delay_enter=" + std::to_string(microseconds)};
#ifdef TELDIR_SANITIZED
  delayed.insert(delayed.begin(), {"env", "ASAN_OPTIONS=detect_leaks=0"});  // the leak check cannot run traced
#endif
  return delayed;
}

// strace, slowing every open of a run down so that another process can
// change a name between the run's looking at it and its opening it.
std::vector<std::string> every_open_slowed() { return each_call_delayed("openat", 20000); }

TEST(SharedDirectory, AUserFileLinkOfAnotherUserIsNeverFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "planting a link as another user needs root";
  struct Case {
    const char* name;
    bool dangling;
  };
  for (const Case& c : {Case{"to a file only root may read", false}, Case{"to where a file would be made", true}}) {
    SCOPED_TRACE(c.name);
    SharedBoard shared;
    const std::string target = c.dangling ? shared.private_dir.file("made") : shared.secret();
    shared.plant_link(target, "USERS.BBS");
    const Outcome outcome = run_teldir(shared.board.path);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err,
              c.dangling ? "teldir: USERS.BBS: a link of user 'nobody' to a directory of user 'root'; not followed\n"
                         : "teldir: USERS.BBS: a link of user 'nobody' to a file of user 'root'; not followed\n");
    EXPECT_EQ(read_file(shared.board.file("USERS.TXT")).find("root:"), std::string::npos);
    EXPECT_EQ(read_file(shared.secret()), kSecret);
    EXPECT_FALSE(file_exists(shared.private_dir.file("made")));
  }
}

// The run's own dangling link is no way to make a file either: only a
// missing USERS.BBS itself is created.
TEST(SharedDirectory, AMissingUserFileIsNeverCreatedThroughALink) {
  ScratchDir board;
  ScratchDir elsewhere;
  fs::create_symlink(elsewhere.file("made"), board.file("USERS.BBS"));
  const Outcome outcome = run_teldir(board.path);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, "teldir: USERS.BBS: No such file or directory\n");
  EXPECT_FALSE(file_exists(elsewhere.file("made")));
}

// Another user keeps swapping USERS.TXT between a FIFO and a link to
// root's file, while each open the run makes is slowed down: whatever the
// run saw when it looked, it must never write through the link.
TEST(SharedDirectory, ASwapBetweenLookingAndOpeningNeverRedirectsTheList) {
  if (::geteuid() != 0) GTEST_SKIP() << "planting files as another user needs root";
  std::string reason;
  if (!strace_can_inject(reason)) GTEST_SKIP() << reason;
  SharedBoard shared;
  write_file(shared.board.file("USERS.BBS"), tools::user_file(tools::numbered_users(3)));
  std::atomic<bool> done = false;
  std::thread swapper([&] {
    const std::string list = shared.board.file("USERS.TXT");
    const std::string fifo = shared.board.file(".fifo");
    const std::string link = shared.board.file(".link");
    for (bool as_link = false; !done; as_link = !as_link) {
      // A step that fails (the run may hold the name a moment) is simply taken again.
      const std::string& made = as_link ? link : fifo;
      ::unlink(made.c_str());
      const bool ready =
          as_link ? ::symlink(shared.secret().c_str(), link.c_str()) == 0 : ::mkfifo(fifo.c_str(), 0666) == 0;
      if (ready && ::lchown(made.c_str(), kNobody, kNobody) == 0) ::rename(made.c_str(), list.c_str());
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
  });
  const std::vector<std::string> slowed = every_open_slowed();
  for (int run = 0; run < 16; ++run) {
    const pid_t child = start_teldir(shared.board.path, {}, slowed);
    const int status = wait_for(child);
    EXPECT_TRUE(status == 0 || status == 1) << "run " << run << ": " << status;
    if (read_file(shared.secret()) != kSecret) {
      ADD_FAILURE() << "run " << run << " wrote the list into root's file";
      break;
    }
  }
  done = true;
  swapper.join();
}

// The run's own link leads through a directory name that another user made
// a link: that link is refused like one standing in the board's directory.
TEST(SharedDirectory, AnotherUsersLinkInsideTheRunsOwnLinkIsNeverFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "planting a link as another user needs root";
  for (const std::string name : {"USERS.TXT", "USERS.BBS"}) {
    SCOPED_TRACE(name);
    SharedBoard shared;
    if (name != "USERS.BBS") write_file(shared.board.file("USERS.BBS"), tools::user_file(tools::numbered_users(3)));
    write_file(shared.private_dir.file("USERS.BBS"), tools::user_file({{"Root Only", "", "0000", "", 1}}));
    fs::permissions(shared.private_dir.file("USERS.BBS"), fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink("through/" + name, shared.board.file(name));  // the run's own
    shared.plant_link(shared.private_dir.path, "through");
    const Outcome outcome = run_teldir(shared.board.path);
    EXPECT_EQ(outcome.status, 1);
    // The list would be made in root's directory; the user file there is root's.
    const std::string reached = name == "USERS.TXT" ? "directory" : "file";
    EXPECT_EQ(outcome.err,
              "teldir: " + name + ": a link of user 'nobody' to a " + reached + " of user 'root'; not followed\n");
    EXPECT_FALSE(file_exists(shared.private_dir.file("USERS.TXT")));
    const std::string list =
        file_exists(shared.board.file("USERS.TXT")) ? read_file(shared.board.file("USERS.TXT")) : "";
    EXPECT_EQ(list.find("Root Only"), std::string::npos);
  }
}

// The board's directory belongs to the board's own account, which a run
// as root trusts no more than any other: its links and its directories
// lead only to its own files, and a list made where they lead is its own.
TEST(SharedDirectory, TheBoardsAccountSteersARunAsRootOnlyToItsOwnFiles) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving files to other users needs root";
  constexpr uid_t kThirdUser = 4242;
  enum class Planted {
    list_link,
    list_link_to_fifo,
    user_file_link,
    dangling_list_link,
    root_link_through_board_directory,
    plain_list
  };
  struct Case {
    const char* name;
    Planted planted;
    uid_t target_owner;   // of the target, and of the directory it stands in unless in_roots_directory
    const char* refusal;  // the cause, or nothing when the run may go on
    bool in_roots_directory = false;
  };
  const Case cases[] = {
      {"the list linked to root's file", Planted::list_link, 0,
       "USERS.TXT: a link of user 'nobody' to a file of user 'root'; not followed"},
      {"the list linked to a third user's file", Planted::list_link, kThirdUser,
       "USERS.TXT: a link of user 'nobody' to a file of user 4242; not followed"},
      {"the list linked to root's FIFO, never opened", Planted::list_link_to_fifo, 0,
       "USERS.TXT: a link of user 'nobody' to a FIFO of user 'root'; not followed"},
      {"the list linked to the account's own file elsewhere", Planted::list_link, kNobody, nullptr},
      {"the list linked to the account's own file in root's directory", Planted::list_link, kNobody, nullptr, true},
      {"the user file linked to root's records", Planted::user_file_link, 0,
       "USERS.BBS: a link of user 'nobody' to a file of user 'root'; not followed"},
      {"the list a dangling link into root's directory", Planted::dangling_list_link, 0,
       "USERS.TXT: a link of user 'nobody' to a directory of user 'root'; not followed"},
      {"the list a dangling link into the account's own directory", Planted::dangling_list_link, kNobody, nullptr},
      {"root's own link through the account's directory to root's file", Planted::root_link_through_board_directory, 0,
       "USERS.TXT: a directory of user 'nobody' holding a file of user 'root'; not followed"},
      {"root's earlier list standing in the directory itself", Planted::plain_list, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir board;
    ScratchDir elsewhere;  // searchable by all
    const std::string target = elsewhere.file("target");
    const std::string old_bytes = "root:not for the list\n";
    if (c.planted == Planted::list_link_to_fifo) {
      ASSERT_EQ(::mkfifo(target.c_str(), 0600), 0);
    } else {
      write_file(target, c.planted == Planted::user_file_link ? tools::user_file({{"Root Only", "", "0000", "", 1}})
                                                              : old_bytes);
      ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    }
    ASSERT_EQ(::chown(target.c_str(), c.target_owner, c.target_owner), 0);
    if (c.target_owner == kNobody && !c.in_roots_directory) {
      ASSERT_EQ(::chown(elsewhere.path.c_str(), kNobody, kNobody), 0);
    }
    fs::permissions(elsewhere.path, fs::perms::owner_all | fs::perms::others_exec);
    if (c.planted != Planted::user_file_link) {
      write_file(board.file("USERS.BBS"), tools::user_file(tools::numbered_users(3)));
    }
    const auto plant = [&](const std::string& to, const std::string& name) {
      fs::create_symlink(to, board.file(name));
      if (::lchown(board.file(name).c_str(), kNobody, kNobody) != 0) throw FixtureFailure("lchown failed");
    };
    std::string reached = target;
    switch (c.planted) {
      case Planted::list_link:
      case Planted::list_link_to_fifo:
        plant(target, "USERS.TXT");
        break;
      case Planted::user_file_link:
        plant(target, "USERS.BBS");
        break;
      case Planted::dangling_list_link:
        reached = elsewhere.file("made");
        plant(reached, "USERS.TXT");
        break;
      case Planted::root_link_through_board_directory:
        fs::create_directory(board.file("sub"));
        reached = board.file("sub/USERS.TXT");
        fs::rename(target, reached);
        ASSERT_EQ(::chown(board.file("sub").c_str(), kNobody, kNobody), 0);
        fs::create_symlink("sub/USERS.TXT", board.file("USERS.TXT"));  // root's own
        break;
      case Planted::plain_list:
        reached = board.file("USERS.TXT");
        fs::rename(target, reached);
        break;
    }
    ASSERT_EQ(::chown(board.path.c_str(), kNobody, kNobody), 0);
    struct stat before {};
    const bool existed = ::stat(reached.c_str(), &before) == 0;
    const std::string reached_bytes = existed && c.planted != Planted::list_link_to_fifo ? read_file(reached) : "";
    if (c.refusal != nullptr) {
      const Outcome outcome = run_teldir(board.path);
      EXPECT_EQ(outcome.status, 1);
      EXPECT_EQ(outcome.err, "teldir: " + std::string(c.refusal) + "\n");
      if (c.planted != Planted::list_link_to_fifo) {
        EXPECT_EQ(existed ? read_file(reached) : "missing", existed ? reached_bytes : "missing");
      }
      EXPECT_EQ(file_exists(elsewhere.file("made")), false);
      if (file_exists(board.file("USERS.TXT")) && c.planted == Planted::user_file_link) {
        EXPECT_EQ(read_file(board.file("USERS.TXT")).find("Root Only"), std::string::npos);
      }
      continue;
    }
    for (int run = 1; run <= 2; ++run) {  // the list the first run made is taken by the next
      SCOPED_TRACE(run);
      const Outcome outcome = run_teldir(board.path);
      EXPECT_EQ(outcome.status, 0) << outcome.err;
      EXPECT_NE(read_file(reached).find("Gesamt Userzahl      : 3\r\n"), std::string::npos);
      struct stat status {};
      ASSERT_EQ(::stat(reached.c_str(), &status), 0);
      EXPECT_EQ(status.st_uid, c.target_owner);
      // Written where it stands, as its owner could write it: root's directory gets no new file.
      if (c.in_roots_directory) {
        EXPECT_EQ(status.st_ino, before.st_ino);
      }
    }
  }
}

// A file of someone else's hard-linked into a directory that another user
// may write (with fs.protected_hardlinks off, anyone may link any file) is
// neither read as the user file nor written over in place.
TEST(SharedDirectory, AHardLinkPlantedInADirectoryOthersMayWriteIsNeitherReadNorWrittenInPlace) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving the directory to another user and chattr need root";
  struct Case {
    const char* name;
    const char* linked_as;
    bool shared;       // a sticky directory of root's that all may write, else the board account's
    const char* flag;  // chattr flag that sends the list in place
    const char* cause;
  };
  const Case cases[] = {
      {"the user file, in the board account's directory", "USERS.BBS", false, nullptr,
       "USERS.BBS: a file of user 'root' with other links, in a directory of user 'nobody'; not read"},
      {"the list, in the board account's immutable directory", "USERS.TXT", false, "+i",
       "USERS.TXT: a file of user 'root' with other links, in a directory of user 'nobody'; not written in place"},
      {"the list, in a shared append-only directory", "USERS.TXT", true, "+a",
       "USERS.TXT: a file of user 'root' with other links, in a directory others may write; not written in place"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SharedBoard shared;
    ScratchDir& dir = shared.board;
    if (std::string(c.linked_as) != "USERS.BBS") {
      write_file(dir.file("USERS.BBS"), tools::user_file(tools::numbered_users(3)));
    }
    ASSERT_EQ(::link(shared.secret().c_str(), dir.file(c.linked_as).c_str()), 0);
    if (!c.shared) {
      fs::permissions(dir.path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
      ASSERT_EQ(::chown(dir.path.c_str(), kNobody, kNobody), 0);
    }
    if (c.flag != nullptr &&
        std::system(("chattr " + std::string(c.flag) + " '" + dir.path + "' 2>/dev/null").c_str()) != 0) {
      GTEST_SKIP() << "this file system takes no chattr " << c.flag;
    }
    const Outcome outcome = run_teldir(dir.path);
    if (c.flag != nullptr && std::system(("chattr -ai '" + dir.path + "'").c_str()) != 0) {
      throw FixtureFailure("chattr -ai failed");
    }
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, "teldir: " + std::string(c.cause) + "\n");
    EXPECT_EQ(read_file(shared.secret()), kSecret);
    if (std::string(c.linked_as) == "USERS.BBS" && file_exists(dir.file("USERS.TXT"))) {
      EXPECT_EQ(read_file(dir.file("USERS.TXT")).find("root:"), std::string::npos);
    }
  }
}

// Another user's FIFO that is held open and never read would hold a run
// as root for ever: it is refused.
// A run in a board directory whose USERS.TXT is a FIFO of nobody's that is
// held open and never read.
void run_against_a_fifo_never_read(bool boards_own) {
  SharedBoard shared;
  if (boards_own) {
    fs::permissions(shared.board.path, fs::perms::owner_all | fs::perms::others_exec);
    if (::chown(shared.board.path.c_str(), kNobody, kNobody) != 0) throw FixtureFailure("chown failed");
  }
  write_file(shared.board.file("USERS.BBS"), tools::user_file(tools::numbered_users(800)));
  const std::string fifo = shared.board.file("USERS.TXT");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  ASSERT_EQ(::lchown(fifo.c_str(), kNobody, kNobody), 0);
  const int held = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);  // a reader that never reads
  ASSERT_GE(held, 0);
  ::fcntl(held, F_SETPIPE_SZ, 4096);
  // A run that waits on the FIFO is let go after a while, and fails then.
  std::promise<void> ended;
  std::thread let_go([held, run_ended = ended.get_future()] {
    run_ended.wait_for(std::chrono::seconds(5));
    ::close(held);
  });
  const Outcome outcome = run_teldir(shared.board.path);
  ended.set_value();
  let_go.join();
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, "teldir: USERS.TXT: FIFO owned by another user; not written\n");
}

TEST(SharedDirectory, AnotherUsersFifoIsNotWrittenTo) {
  if (::geteuid() != 0) GTEST_SKIP() << "planting a FIFO as another user needs root";
  for (const bool boards_own : {false, true}) {
    SCOPED_TRACE(boards_own ? "the board account's FIFO in its own directory" : "a FIFO planted in a shared directory");
    run_against_a_fifo_never_read(boards_own);
  }
}

// Another user fills the board directory with names, many of them of the
// form a killed run leaves behind: a run as root needs no more memory for
// them than for an empty directory.
TEST(SharedDirectory, ADirectoryFullOfNamesCostsARunNoMoreMemory) {
#ifdef TELDIR_SANITIZED
  GTEST_SKIP() << "the sanitizers' runtime reserves far more address space than the limit";
#else
  SharedBoard shared;
  write_file(shared.board.file("USERS.BBS"), tools::user_file(tools::numbered_users(3)));
  for (int i = 0; i < 100000; ++i) {
    const std::string name =
        i % 10 == 0 ? ".USERS.TXT.teldir-" + std::to_string(4000000 + i) + "-0" : "planted-name-" + std::to_string(i);
    const int fd = ::open(shared.board.file(name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 || ::close(fd) != 0) throw FixtureFailure("cannot make " + name);
  }
  Surroundings surroundings;
  surroundings.wrapper = {"prlimit", "--as=8000000"};  // 8 MB of address space
  const Outcome outcome = run_teldir(shared.board.path, {}, surroundings);
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_NE(read_file(shared.board.file("USERS.TXT")).find("Gesamt Userzahl      : 3\r\n"), std::string::npos);
#endif
}

// Another user fills the board directory with names of the form a killed
// run leaves behind, which no run may remove (directories, FIFOs): a real
// leftover is still found and removed.
TEST(SharedDirectory, PlantedNamesOfTheLeftoversFormDoNotHideARealOne) {
  if (::geteuid() != 0) GTEST_SKIP() << "planting names as another user needs root";
  SharedBoard shared;
  write_file(shared.board.file("USERS.BBS"), tools::user_file(tools::numbered_users(3)));
  for (int i = 0; i < 1000; ++i) {
    const std::string name = shared.board.file(".USERS.TXT.teldir-" + std::to_string(4000000 + i) + "-0");
    const bool made = i % 2 == 0 ? ::mkdir(name.c_str(), 0755) == 0 : ::mkfifo(name.c_str(), 0644) == 0;
    if (!made || ::lchown(name.c_str(), kNobody, kNobody) != 0) throw FixtureFailure("cannot plant " + name);
  }
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  const std::string leftover = shared.board.file(".USERS.TXT.teldir-" + std::to_string(gone) + "-0");
  write_file(leftover, "left by a killed run");
  const timespec long_ago[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, leftover.c_str(), long_ago, 0), 0);
  EXPECT_EQ(run_teldir(shared.board.path).status, 0);
  EXPECT_FALSE(file_exists(leftover));
}

// A run another run cannot see as a process (one in another PID namespace,
// or on another host sharing the directory) keeps its new file's name
// until it has put the list in place: held up at the rename, or, where
// there is no /proc and the new file is named as it is made, right after
// it is made.
TEST(SharedDirectory, AnUnseenRunsNewFileIsNotTakenForALeftover) {
  if (::geteuid() != 0) GTEST_SKIP() << "namespaces of its own need root";
  std::string reason;
  if (!strace_can_inject(reason)) GTEST_SKIP() << reason;
  if (std::system("unshare --pid --fork --mount-proc true >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "unshare cannot make a PID namespace here";
  }
  struct Case {
    const char* name;
    std::vector<std::string> around;  // what the held run is started in
    const char* held_call;
  };
  const Case cases[] = {
      {"held at the rename", {}, "renameat"},
      {"without /proc, held just after its new file is made",
       {"unshare", "-m", "sh", "-c", "mount -t tmpfs none /proc && exec \"$0\" \"$@\""},
       "flock"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
#ifdef TELDIR_SANITIZED
    if (!c.around.empty()) continue;  // the sanitizers' runtime cannot start without /proc
#endif
    ScratchDir dir;
    write_file(dir.file("USERS.BBS"), tools::user_file(tools::numbered_users(3)));
    write_file(dir.file("USERS.TXT"), "old list\r\n");
    std::vector<std::string> held_up = c.around;
    const std::vector<std::string> delayed = each_call_delayed(c.held_call, 2000000);
    held_up.insert(held_up.end(), delayed.begin(), delayed.end());
    const pid_t held = start_teldir(dir.path, {"1-2"}, held_up);
    const auto named = [&dir] {
      for (const auto& entry : fs::directory_iterator(dir.path)) {
        if (entry.path().filename().string().starts_with(".USERS.TXT.teldir-")) return true;
      }
      return false;
    };
    for (int tries = 0; tries < 300 && !named(); ++tries) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(named()) << "the held run never named its new file";
    Surroundings unseen;
    unseen.wrapper = {"unshare", "--pid", "--fork", "--mount-proc"};
    EXPECT_EQ(run_teldir(dir.path, {}, unseen).status, 0);
    EXPECT_EQ(wait_for(held), 0);
    EXPECT_NE(read_file(dir.file("USERS.TXT")).find("Userlevel zwischen   : 1 und 2\r\n"), std::string::npos);
  }
}

// The deepest of the processes `started` began, and its number in its own
// PID namespace: the run under its wrappers, once it is named `name`.
struct Descendant {
  pid_t pid = 0;
  pid_t in_namespace = 0;
};
Descendant innermost(pid_t started, const std::string& name) {
  pid_t deepest = started;
  for (pid_t child = started; child != 0;) {
    deepest = child;
    child = 0;
    for (const auto& entry : fs::directory_iterator("/proc")) {
      const std::string stat = read_file_head(entry.path().string() + "/stat", 512);
      const std::size_t end_of_name = stat.rfind(')');
      // "pid (name) state ppid ..."
      if (end_of_name != std::string::npos && std::atol(stat.c_str() + end_of_name + 4) == deepest) {
        child = std::atoi(stat.c_str());
      }
    }
  }
  const std::string base = "/proc/" + std::to_string(deepest);
  if (read_file_head(base + "/comm", 64) != name + "\n") return {};
  const std::string status = read_file_head(base + "/status", 4096);
  const std::size_t line = status.find("\nNSpid:");
  if (line == std::string::npos) return {};
  const std::size_t last = status.find_last_of(" \t", status.find('\n', line + 1));
  return {deepest, static_cast<pid_t>(std::atoi(status.c_str() + last + 1))};
}

// Why a run in a PID namespace of its own, without /proc and traced, cannot
// be made here; nothing when it can.
std::string why_no_traced_run_of_its_own_namespace() {
  if (::geteuid() != 0) return "namespaces of its own need root";
#ifdef TELDIR_SANITIZED
  return "the sanitizers' runtime cannot start without /proc";
#else
  std::string reason;
  if (!strace_can_inject(reason)) return reason;
  if (std::system("unshare --pid --fork --mount true >/dev/null 2>&1") != 0) {
    return "unshare cannot make a PID namespace here";
  }
  return "";
#endif
}

// What starts teldir in a PID namespace of its own, without /proc (where
// a new list is made under a name), under strace with `options`.
std::vector<std::string> traced_in_its_own_namespace(const std::vector<std::string>& options) {
  std::vector<std::string> wrapper = {
      "unshare", "--pid", "--fork", "--mount",  "sh", "-c", "mount -t tmpfs none /proc && exec \"$0\" \"$@\"",
      "strace",  "-qq",   "-o",     "/dev/null"};
  wrapper.insert(wrapper.end(), options.begin(), options.end());
  return wrapper;
}

// A board of three users with an old list, for the runs below.
void write_board_with_old_list(const ScratchDir& dir) {
  write_file(dir.file("USERS.BBS"), tools::user_file(tools::numbered_users(3)));
  write_file(dir.file("USERS.TXT"), "old list\r\n");
}

// Which openat call (from 1, in strace's count, the loader's included) of
// a run over such a board, started as `traced_in_its_own_namespace` starts
// it, first opens a name that begins with `prefix`; 0 for none.
int openat_number_of(const std::string& prefix) {
  ScratchDir dir;
  write_board_with_old_list(dir);
  const std::string trace = dir.file("trace");
  const pid_t run = start_teldir(dir.path, {}, traced_in_its_own_namespace({"-o", trace, "-e", "trace=openat"}));
  if (wait_for(run) != 0) return 0;
  std::istringstream lines(read_file(trace));
  int number = 0;
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("openat(")) continue;
    ++number;
    if (line.find(", \"" + prefix) != std::string::npos) return number;
  }
  return 0;
}

// Two runs of different PID namespaces may have the same process number,
// and so the same name for a new file made under a name (without /proc).
// A run that finds its name taken by the other's file, and is ended while
// it tries that name, removes no file but one it made.
TEST(SharedDirectory, ARunEndedWhileItsNameIsTakenRemovesNoOtherRunsFile) {
  if (const std::string reason = why_no_traced_run_of_its_own_namespace(); !reason.empty()) GTEST_SKIP() << reason;
  ScratchDir dir;
  write_board_with_old_list(dir);
  // Held up as it asks for /proc, just before it makes its new file, while
  // the other run's file is put under the name it will try first; ended
  // as it tries it.
  const int making_it = openat_number_of(".USERS.TXT.teldir-");
  ASSERT_NE(making_it, 0) << "a run makes no new file under a name";
  const pid_t started =
      start_teldir(dir.path, {},
                   traced_in_its_own_namespace({"-e", "trace=access,openat", "-e", "inject=access:delay_enter=1000000",
                                                "-e", "inject=openat:signal=TERM:when=" + std::to_string(making_it)}));
  Descendant run;
  for (int tries = 0; tries < 500 && run.pid == 0; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    run = innermost(started, "teldir");
  }
  ASSERT_NE(run.pid, 0) << "the run never started";
  const std::string taken = dir.file(".USERS.TXT.teldir-" + std::to_string(run.in_namespace) + "-0");
  write_file(taken, "the other run's list\r\n");
  EXPECT_EQ(wait_for(started), 128 + SIGTERM);
  EXPECT_TRUE(file_exists(taken));
  EXPECT_EQ(read_file(dir.file("USERS.TXT")), "old list\r\n");
}

// The name of a run's new file (made under a name, without /proc) is
// removed meanwhile, and another run of the same process number, in
// another PID namespace, makes the same name: the first run, ended then,
// leaves the other's file alone.
TEST(SharedDirectory, ARunEndedAfterItsNameWasTakenOverRemovesNoOtherRunsFile) {
  if (const std::string reason = why_no_traced_run_of_its_own_namespace(); !reason.empty()) GTEST_SKIP() << reason;
  ScratchDir dir;
  write_board_with_old_list(dir);
  // Held up as it opens the user file, its new file made.
  const int opening_users = openat_number_of("USERS.BBS");
  ASSERT_NE(opening_users, 0) << "a run opens no USERS.BBS";
  const pid_t started = start_teldir(
      dir.path, {},
      traced_in_its_own_namespace(
          {"-e", "trace=openat", "-e", "inject=openat:delay_enter=1500000:when=" + std::to_string(opening_users)}));
  std::string name;
  for (int tries = 0; tries < 500 && name.empty(); ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    for (const auto& entry : fs::directory_iterator(dir.path)) {
      if (entry.path().filename().string().starts_with(".USERS.TXT.teldir-")) name = entry.path().string();
    }
  }
  ASSERT_FALSE(name.empty()) << "the run never made its new file";
  const Descendant run = innermost(started, "teldir");
  ASSERT_NE(run.pid, 0);
  fs::remove(name);
  write_file(name, "the other run's list\r\n");
  ASSERT_EQ(::kill(run.pid, SIGTERM), 0);
  EXPECT_EQ(wait_for(started), 128 + SIGTERM);
  EXPECT_TRUE(file_exists(name));
  EXPECT_EQ(read_file(dir.file("USERS.TXT")), "old list\r\n");
}

// Names are matched without regard to case: a spelling another user adds
// does not take the place of the board's own files.
TEST(SharedDirectory, AnotherUsersSpellingOfABoardFileIsPassedOver) {
  if (::geteuid() != 0) GTEST_SKIP() << "planting files as another user needs root";
  SharedBoard shared;
  write_file(shared.board.file("users.bbs"), tools::user_file(tools::numbered_users(3)));
  write_file(shared.board.file("users.txt"), "the board's own list\r\n");
  for (const char* planted : {"USERS.BBS", "USERS.TXT"}) {
    write_file(shared.board.file(planted), tools::user_file({{"Planted", "", "666", "", 1}}));
    ASSERT_EQ(::chown(shared.board.file(planted).c_str(), kNobody, kNobody), 0);
  }
  const std::string planted_list = read_file(shared.board.file("USERS.TXT"));
  const Outcome outcome = run_teldir(shared.board.path);
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  const std::string list = read_file(shared.board.file("users.txt"));
  EXPECT_NE(list.find("Gesamt Userzahl      : 3\r\n"), std::string::npos);
  EXPECT_EQ(list.find("Planted"), std::string::npos);
  EXPECT_EQ(read_file(shared.board.file("USERS.TXT")), planted_list);
}

// Another user keeps changing what USERS.TXT is while every open of the
// run is slowed: a name that is gone, or has become a FIFO, by the time it
// is opened is looked at again, and the run ends on what it finds then,
// never on the bare error of an open that met something else.
TEST(SharedDirectory, ANameChangedBetweenLookingAndOpeningIsLookedAtAgain) {
  if (::geteuid() != 0) GTEST_SKIP() << "planting files as another user needs root";
  std::string reason;
  if (!strace_can_inject(reason)) GTEST_SKIP() << reason;
  enum class Made { nothing, link, regular, fifo };
  struct Case {
    const char* name;
    Made first;
    Made second;
  };
  const Case cases[] = {
      {"a link that comes and goes", Made::link, Made::nothing},
      {"a list that turns into a FIFO and back", Made::regular, Made::fifo},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SharedBoard shared;
    write_file(shared.board.file("USERS.BBS"), tools::user_file(tools::numbered_users(3)));
    std::atomic<bool> done = false;
    std::thread swapper([&] {
      const std::string list = shared.board.file("USERS.TXT");
      const std::string made = shared.board.file(".made");
      for (bool first = true; !done; first = !first) {
        // A step that fails (the run may hold the name a moment) is simply taken again.
        const Made kind = first ? c.first : c.second;
        ::unlink(made.c_str());
        bool ready = false;
        if (kind == Made::nothing) {
          ::unlink(list.c_str());
        } else if (kind == Made::link) {
          ready = ::symlink(shared.secret().c_str(), made.c_str()) == 0;
        } else if (kind == Made::fifo) {
          ready = ::mkfifo(made.c_str(), 0666) == 0;
        } else {
          const int fd = ::open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
          ready = fd >= 0 && ::close(fd) == 0;
        }
        if (ready && ::lchown(made.c_str(), kNobody, kNobody) == 0) ::rename(made.c_str(), list.c_str());
        std::this_thread::sleep_for(std::chrono::microseconds(300));
      }
    });
    Surroundings surroundings;
    surroundings.wrapper = every_open_slowed();
    for (int run = 0; run < 10; ++run) {
      const Outcome outcome = run_teldir(shared.board.path, {}, surroundings);
      EXPECT_TRUE(outcome.status == 0 || outcome.status == 1) << "run " << run << ": " << outcome.status;
      EXPECT_EQ(outcome.err.find("No such file or directory"), std::string::npos)
          << "run " << run << ": " << outcome.err;
      EXPECT_EQ(outcome.err.find("No such device or address"), std::string::npos)
          << "run " << run << ": " << outcome.err;
    }
    EXPECT_EQ(read_file(shared.secret()), kSecret);
    done = true;
    swapper.join();
  }
}

}  // namespace
}  // namespace teldir::testing
