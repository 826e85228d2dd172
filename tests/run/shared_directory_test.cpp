// Runs as root in a board directory of another account's, or in one of
// root's that others may write, and runs of a sysop's own in the board
// account's directory: nothing that another account plants there, or swaps
// while the run goes on, turns the run against a file that account could
// not touch. End to end on the built program.

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <future>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/accounts.h"
#include "support/program.h"
#include "tools/board_writer.h"

namespace teldir::testing {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;
constexpr uid_t kUnlisted = 4242;
const std::string kSecret = "root:$6$only the owner may read this\n";

void give(const std::string& path, uid_t user, gid_t group) {
  if (::lchown(path.c_str(), user, group) != 0) throw FixtureFailure("lchown failed: " + path);
}

void set_mode(const std::string& path, mode_t mode) {
  if (::chmod(path.c_str(), mode) != 0) throw FixtureFailure("chmod failed: " + path);
}

std::set<std::string> names_in(const std::string& directory) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) names.insert(entry.path().filename().string());
  return names;
}

struct stat status_of(const std::string& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) throw FixtureFailure("lstat failed: " + path);
  return status;
}

// A board directory of the board's account that every account may write,
// and a file of the sysop's (nobody's) alone elsewhere: the sysop's own
// run there must never be led to it.
struct SharedBoard {
  explicit SharedBoard(const TestAccount& board_account) : account(board_account) {
    give(board.path, account.user, account.group);
    set_mode(board.path, 0777);
    write_file(secret(), kSecret);
    set_mode(secret(), 0600);
    give(secret(), kNobody, kNobody);
    give(private_dir.path, kNobody, kNobody);
    set_mode(private_dir.path, 0711);
  }
  std::string secret() const { return private_dir.file("secret"); }

  // A symbolic link `name` to `target`, as the board's account would plant it.
  void plant_link(const std::string& target, const std::string& name) const {
    fs::create_symlink(target, board.file(name));
    give(board.file(name), account.user, account.group);
  }

  TestAccount account;
  ScratchDir board;
  ScratchDir private_dir;
};

// A hard link of `from` (a link itself, not followed) under `to`, as the
// board's account makes one where the kernel lets anyone link any file.
void hard_link(const std::string& from, const std::string& to) {
  if (::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0) != 0) throw FixtureFailure("linkat failed: " + to);
}

// The sysop's run, as nobody.
Surroundings as_sysop() {
  Surroundings surroundings;
  surroundings.unprivileged = true;
  return surroundings;
}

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

// The run's own dangling link is no way to make a file either: only a
// missing USERS.BBS itself is created.
TEST(SharedDirectory, AMissingUserFileIsNeverCreatedThroughALink) {
  ScratchDir board;
  fs::create_directory(board.file("elsewhere"));
  fs::create_symlink("elsewhere/made", board.file("USERS.BBS"));
  const Outcome outcome = run_teldir(board.path);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, "teldir: USERS.BBS: No such file or directory\n");
  EXPECT_FALSE(file_exists(board.file("elsewhere/made")));
}

// The board's account keeps swapping USERS.TXT between a FIFO and a link
// to the sysop's file, while each open of the sysop's run there is slowed
// down: whatever the run saw when it looked, it must never write through
// the link.
TEST(SharedDirectory, ASwapBetweenLookingAndOpeningNeverRedirectsTheList) {
  std::string reason;
  const TestAccount account = board_account(reason);
  if (account.name.empty()) GTEST_SKIP() << reason;
  if (!strace_can_inject(reason)) GTEST_SKIP() << reason;
  SharedBoard shared(account);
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
      if (ready && ::lchown(made.c_str(), account.user, account.group) == 0) ::rename(made.c_str(), list.c_str());
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
  });
  std::vector<std::string> slowed = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  const std::vector<std::string> strace = every_open_slowed();
  slowed.insert(slowed.end(), strace.begin(), strace.end());
  for (int run = 0; run < 16; ++run) {
    const pid_t child = start_teldir(shared.board.path, {}, slowed);
    const int status = wait_for(child);
    EXPECT_TRUE(status == 0 || status == 1) << "run " << run << ": " << status;
    if (read_file(shared.secret()) != kSecret) {
      ADD_FAILURE() << "run " << run << " wrote the list into the sysop's file";
      break;
    }
  }
  done = true;
  swapper.join();
}

// The sysop's own link leads through a directory name that the board's
// account made a link: that link is refused like one standing in the
// board's directory.
TEST(SharedDirectory, AnotherAccountsLinkInsideTheRunsOwnLinkIsNeverFollowed) {
  std::string reason;
  const TestAccount account = board_account(reason);
  if (account.name.empty()) GTEST_SKIP() << reason;
  for (const std::string name : {"USERS.TXT", "USERS.BBS"}) {
    SCOPED_TRACE(name);
    SharedBoard shared(account);
    ScratchDir sysops_board;
    ScratchDir roots;
    set_mode(roots.path, 0755);
    give(sysops_board.path, kNobody, kNobody);
    if (name != "USERS.BBS") {
      write_file(sysops_board.file("USERS.BBS"), tools::user_file(tools::numbered_users(3)));
      give(sysops_board.file("USERS.BBS"), kNobody, kNobody);
    }
    const std::string private_users = shared.private_dir.file("USERS.BBS");
    write_file(private_users, tools::user_file({{"Sysop Only", "", "0000", "", 1}}));
    set_mode(private_users, 0600);
    give(private_users, kNobody, kNobody);
    fs::create_symlink(roots.file("through/" + name), sysops_board.file(name));
    give(sysops_board.file(name), kNobody, kNobody);  // the sysop's own
    fs::create_symlink(shared.private_dir.path, roots.file("through"));
    give(roots.file("through"), account.user, account.group);  // the account's, where root let it make one
    const Outcome outcome = run_teldir(sysops_board.path, {}, as_sysop());
    EXPECT_EQ(outcome.status, 1);
    // The sysop's own directory is passed; what the run would make or read in it is not the account's.
    EXPECT_EQ(outcome.err, name == "USERS.TXT" ? "teldir: USERS.TXT: missing, and a file made where a link of user "
                                                 "'teldir-board' leads would not be its own; not made\n"
                                               : "teldir: USERS.BBS: a link of user 'teldir-board' to a file of user "
                                                 "'nobody'; not followed\n");
    EXPECT_FALSE(file_exists(shared.private_dir.file("USERS.TXT")));
    const std::string list =
        file_exists(sysops_board.file("USERS.TXT")) ? read_file(sysops_board.file("USERS.TXT")) : "";
    EXPECT_EQ(list.find("Sysop Only"), std::string::npos);
  }
}

// The board account's directory and links lead a sysop's own run there
// only to the account's files: never to the sysop's, which the account
// could not read or write, and no file of the sysop's is made there.
TEST(SharedDirectory, TheBoardsAccountLeadsASysopsRunOnlyToItsOwnFiles) {
  std::string reason;
  const TestAccount account = board_account(reason);
  if (account.name.empty()) GTEST_SKIP() << reason;
  enum class Way { link_to_sysops, hard_link_of_sysops, link_to_accounts, missing_list };
  struct Case {
    const char* name;
    const char* planted;  // the name the account plants
    Way way;
    const char* refusal;  // or nothing, when the run goes on
  };
  const Case cases[] = {
      {"the user file, the account's link to the sysop's file", "USERS.BBS", Way::link_to_sysops,
       "USERS.BBS: a directory of user 'teldir-board' holding a file of user 'nobody'; not followed"},
      {"the list, the account's link to the sysop's file", "USERS.TXT", Way::link_to_sysops,
       "USERS.TXT: a directory of user 'teldir-board' holding a file of user 'nobody'; not followed"},
      {"the user file, a hard link of the sysop's file", "USERS.BBS", Way::hard_link_of_sysops,
       "USERS.BBS: a directory of user 'teldir-board' holding a file of user 'nobody'; not followed"},
      {"the list, a hard link of the sysop's file", "USERS.TXT", Way::hard_link_of_sysops,
       "USERS.TXT: a directory of user 'teldir-board' holding a file of user 'nobody'; not followed"},
      {"the list, missing", "USERS.TXT", Way::missing_list,
       "USERS.TXT: missing, and a file made where a directory of user 'teldir-board' leads would not be its own; "
       "not made"},
      {"the list, the account's link to its own file", "USERS.TXT", Way::link_to_accounts, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SharedBoard shared(account);
    ScratchDir elsewhere;
    set_mode(elsewhere.path, 0755);
    const std::string target = elsewhere.file("target");
    const bool users = std::string(c.planted) == "USERS.BBS";
    write_file(target, users ? tools::user_file({{"Sysop Only", "", "0000", "", 1}}) : kSecret);
    const bool accounts = c.way == Way::link_to_accounts;
    set_mode(target, accounts ? 0666 : 0600);
    give(target, accounts ? account.user : kNobody, accounts ? account.group : kNobody);
    const std::string before = read_file(target);
    for (const char* name : {"USERS.BBS", "USERS.TXT"}) {
      if (name == std::string(c.planted) || (c.way == Way::missing_list && name == std::string("USERS.TXT"))) continue;
      write_file(shared.board.file(name), name == std::string("USERS.BBS") ? tools::user_file(tools::numbered_users(3))
                                                                           : std::string("the account's old list\r\n"));
      set_mode(shared.board.file(name), 0666);
      give(shared.board.file(name), account.user, account.group);
    }
    if (c.way == Way::hard_link_of_sysops) {
      hard_link(target, shared.board.file(c.planted));
    } else if (c.way != Way::missing_list) {
      shared.plant_link(target, c.planted);
    }
    for (int run = 1; run <= (c.refusal == nullptr ? 2 : 1); ++run) {
      SCOPED_TRACE(run);
      const Outcome outcome = run_teldir(shared.board.path, {}, as_sysop());
      if (c.refusal != nullptr) {
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.err, "teldir: " + std::string(c.refusal) + "\n");
        EXPECT_EQ(read_file(target), before);
        if (users) {
          EXPECT_EQ(read_file(shared.board.file("USERS.TXT")).find("Sysop Only"), std::string::npos);
        }
        if (c.way == Way::missing_list) {
          EXPECT_FALSE(file_exists(shared.board.file("USERS.TXT")));
        }
      } else {
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_NE(read_file(target).find("Gesamt Userzahl      : 3\r\n"), std::string::npos);
        EXPECT_EQ(status_of(target).st_uid, account.user);
      }
    }
  }
}

// Another user fills the board directory with names, many of them of the
// form a killed run leaves behind: a run as root needs no more memory for
// them than for an empty directory.
TEST(SharedDirectory, ADirectoryFullOfNamesCostsARunNoMoreMemory) {
#ifdef TELDIR_SANITIZED
  GTEST_SKIP() << "the sanitizers' runtime reserves far more address space than the limit";
#else
  std::string reason;
  const TestAccount account = board_account(reason);
  if (account.name.empty()) GTEST_SKIP() << reason;
  SharedBoard shared(account);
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
  std::string reason;
  const TestAccount account = board_account(reason);
  if (account.name.empty()) GTEST_SKIP() << reason;
  SharedBoard shared(account);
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
  give(leftover, account.user, account.group);
  const timespec long_ago[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, leftover.c_str(), long_ago, 0), 0);
  EXPECT_EQ(run_teldir(shared.board.path).status, 0);
  EXPECT_FALSE(file_exists(leftover));
}

// A run another run cannot see as a process (one in another PID namespace,
// or on another host sharing the directory) keeps its new file's name
// until it has put the list in place: held up at the rename, or just after
// its new file was written.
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
      {"held as its new file is given the old list's mode", {}, "fchmod"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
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

// Another user keeps changing what USERS.TXT is while every open of the
// run is slowed: a name that is gone, or has become a FIFO, by the time it
// is opened is looked at again, and the run ends on what it finds then,
// never on the bare error of an open that met something else.
TEST(SharedDirectory, ANameChangedBetweenLookingAndOpeningIsLookedAtAgain) {
  std::string reason;
  const TestAccount account = board_account(reason);
  if (account.name.empty()) GTEST_SKIP() << reason;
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
    SharedBoard shared(account);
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
        if (ready && ::lchown(made.c_str(), account.user, account.group) == 0) ::rename(made.c_str(), list.c_str());
        std::this_thread::sleep_for(std::chrono::microseconds(300));
      }
    });
    Surroundings surroundings = as_sysop();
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

// Files of root's alone, and root's own links to them, in a directory of
// root's that all may search, as /etc/alternatives and /usr/bin stand.
struct RootsFiles {
  RootsFiles() {
    set_mode(dir.path, 0755);
    write_file(program(), kProgram);
    set_mode(program(), 0755);
    write_file(secret(), kSecret);
    set_mode(secret(), 0600);
    fs::create_symlink(program(), dir.file("program-link"));
    fs::create_symlink(secret(), dir.file("secret-link"));
    if (::mkfifo(fifo().c_str(), 0600) != 0) throw FixtureFailure("mkfifo failed");
  }
  std::string program() const { return dir.file("program"); }
  std::string secret() const { return dir.file("secret"); }
  std::string fifo() const { return dir.file("fifo"); }
  // What they are; the same after a run, or the run touched them.
  std::string state() const {
    return read_file(program()) + std::to_string(status_of(program()).st_mode) + read_file(secret()) +
           std::to_string(status_of(secret()).st_mode) + std::to_string(status_of(fifo()).st_mode);
  }

  static constexpr const char* kProgram = "#!/bin/sh\n: root's program\n";
  ScratchDir dir;
};

// A run as root in the board account's directory has the account's rights:
// what the account links there leads the run only where the account itself
// could read or write.
TEST(SharedDirectory, ARunAsRootInTheBoardAccountsDirectoryHasTheAccountsRights) {
  std::string reason;
  const TestAccount account = board_account(reason);
  if (account.name.empty()) GTEST_SKIP() << reason;
  enum class Planted { list_to_roots_program, users_to_roots_secret, list_to_roots_fifo, users_orphaned };
  struct Case {
    const char* name;
    Planted planted;
    const char* cause;
  };
  const Case cases[] = {
      {"the list, a hard link of root's link to root's program", Planted::list_to_roots_program,
       "USERS.TXT: belongs to root, and 'teldir-board' may not write it"},
      {"the user file, a hard link of root's link to root's private file", Planted::users_to_roots_secret,
       "USERS.BBS: belongs to root, and 'teldir-board' may not read it"},
      {"the list, a hard link of root's FIFO", Planted::list_to_roots_fifo,
       "USERS.TXT: belongs to root, and 'teldir-board' may not write it"},
      {"the user file, a hard link left the only name of root's file", Planted::users_orphaned,
       "USERS.BBS: belongs to root, and 'teldir-board' may not read it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RootsFiles roots;
    ScratchDir board;
    set_mode(board.path, 0755);
    if (c.planted == Planted::list_to_roots_program || c.planted == Planted::list_to_roots_fifo) {
      write_file(board.file("USERS.BBS"), tools::user_file(tools::numbered_users(3)));
      give(board.file("USERS.BBS"), account.user, account.group);
    }
    switch (c.planted) {
      case Planted::list_to_roots_program:
        hard_link(roots.dir.file("program-link"), board.file("USERS.TXT"));
        break;
      case Planted::users_to_roots_secret:
        hard_link(roots.dir.file("secret-link"), board.file("USERS.BBS"));
        break;
      case Planted::list_to_roots_fifo:
        hard_link(roots.fifo(), board.file("USERS.TXT"));
        break;
      case Planted::users_orphaned:
        hard_link(roots.secret(), board.file("USERS.BBS"));
        // Root replaces its file by a rename, as the password tools do.
        write_file(roots.dir.file("secret.new"), kSecret);
        set_mode(roots.dir.file("secret.new"), 0600);
        fs::rename(roots.dir.file("secret.new"), roots.secret());
        break;
    }
    give(board.path, account.user, account.group);
    const std::string before = roots.state();
    // A reader of root's FIFO, which must get nothing.
    const int reader = ::open(roots.fifo().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const Outcome outcome = run_teldir(board.path);
    char got[64];
    const ssize_t read_from_fifo = ::read(reader, got, sizeof got);
    ::close(reader);
    EXPECT_LE(read_from_fifo, 0) << "root's FIFO was written to";
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, "teldir: " + std::string(c.cause) + "\n");
    EXPECT_EQ(roots.state(), before);
    if (c.planted == Planted::users_to_roots_secret || c.planted == Planted::users_orphaned) {
      EXPECT_EQ(read_file(board.file("USERS.TXT")).find("root:"), std::string::npos);
      EXPECT_EQ(status_of(board.file("USERS.TXT")).st_uid, account.user);
    }
  }
}

// Root, in a directory of its own that another account may write, does
// nothing there: the names in it may be that account's, planted.
TEST(SharedDirectory, ARunAsRootRefusesADirectoryOfRootsThatAnotherAccountMayWrite) {
  std::string reason;
  const TestAccount account = board_account(reason);
  if (account.name.empty()) GTEST_SKIP() << reason;
  struct Case {
    const char* name;
    mode_t mode;
    const char* acl;     // given with setfacl -m, when not empty
    const char* writer;  // who the refusal says may write, or nothing when the run goes on
  };
  const Case cases[] = {
      {"sticky, and every account may write", 01777, "", "every account may write"},
      {"its group may write", 0775, "", "group 'teldir-web' may write"},
      {"an ACL entry lets the board's account write", 0755, "u:teldir-board:rwx",
       "an ACL entry lets another account write"},
      {"an ACL entry lets a group write", 0755, "g:teldir-web:rwx", "an ACL entry lets another account write"},
      {"an ACL entry lets the board's account read only", 0755, "u:teldir-board:r-x", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir board;
    if (::chown(board.path.c_str(), 0, web_group()) != 0) throw FixtureFailure("chown failed");
    set_mode(board.path, c.mode);
    if (*c.acl != '\0' &&
        std::system(("setfacl -m '" + std::string(c.acl) + "' '" + board.path + "' 2>/dev/null").c_str()) != 0) {
      GTEST_SKIP() << "this file system takes no ACL";
    }
    // The board account's link to its file, and a third account's file
    // named as a killed run's new file of it, an hour old.
    write_file(board.file("USERS.BBS"), tools::user_file(tools::numbered_users(3)));
    write_file(board.file("notes"), "the account's notes\n");
    for (const char* name : {"USERS.BBS", "notes"}) give(board.file(name), account.user, account.group);
    fs::create_symlink("notes", board.file("USERS.TXT"));
    give(board.file("USERS.TXT"), account.user, account.group);
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    const std::string third = board.file(".notes.teldir-" + std::to_string(gone) + "-0");
    write_file(third, "a third account's file\n");
    give(third, kUnlisted, kUnlisted);
    const timespec long_ago[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, third.c_str(), long_ago, 0), 0);
    const std::set<std::string> names = names_in(board.path);
    const Outcome outcome = run_teldir(board.path);
    if (c.writer == nullptr) {
      EXPECT_EQ(outcome.status, 0) << outcome.err;
      EXPECT_NE(read_file(board.file("notes")).find("Gesamt Userzahl      : 3\r\n"), std::string::npos);
      continue;
    }
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err,
              "teldir: .: " + std::string(c.writer) + " this directory; run teldir as the board's account\n");
    EXPECT_EQ(names_in(board.path), names);
    EXPECT_EQ(read_file(board.file("notes")), "the account's notes\n");
  }
}

// A board directory of root's alone beside a directory of root's that a
// group may write, where a member of the group renames root's files.
struct BesideASharedDirectory {
  explicit BesideASharedDirectory(const TestAccount& group_member) : member(group_member) {
    set_mode(top.path, 0755);
    fs::create_directory(board);
    set_mode(board, 0700);
    fs::create_directory(shared);
    give(shared, 0, web_group());
    set_mode(shared, 02775);
  }
  // The member renames `from` in the shared directory to `to`.
  void rename_as_member(const std::string& from, const std::string& to) const {
    std::string command;
    for (const std::string& word : as_account(member)) command += word + " ";
    command += "mv '" + shared + "/" + from + "' '" + shared + "/" + to + "'";
    if (std::system(command.c_str()) != 0) throw FixtureFailure("the group's member may not rename root's file there");
  }

  TestAccount member;
  ScratchDir top;
  std::string board = top.file("board");
  std::string shared = top.file("shared");
};

// The board's user file is root's link into the shared directory, where the
// member renamed a private file of root's to the link's target. The run as
// root reads nowhere others may write, wherever on the way it lies.
TEST(SharedDirectory, ARunAsRootReadsNothingFromADirectoryOthersMayWriteOnTheWay) {
  std::string reason;
  const TestAccount member = board_account(reason);
  if (member.name.empty()) GTEST_SKIP() << reason;
  const BesideASharedDirectory place(member);
  write_file(place.shared + "/secret", tools::user_file({{"Root Secret", "", "0000", "", 1}}));
  set_mode(place.shared + "/secret", 0600);
  fs::create_symlink("../shared/USERS.BBS", place.board + "/USERS.BBS");
  place.rename_as_member("secret", "USERS.BBS");
  const Outcome outcome = run_teldir(place.board);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err,
            "teldir: ../shared: group 'teldir-web' may write this directory; run teldir as the board's account\n");
  const std::string list = file_exists(place.board + "/USERS.TXT") ? read_file(place.board + "/USERS.TXT") : "";
  EXPECT_EQ(list.find("Root Secret"), std::string::npos) << "root's file is in the list";
}

// The list is root's link into the shared directory, which keeps every name
// (chattr +a), so that the list could only be written in place: the member
// renamed a file of root's to the list's name before. The run as root
// writes nothing into it.
TEST(SharedDirectory, ARunAsRootWritesNoListInPlaceInADirectoryOthersMayWrite) {
  std::string reason;
  const TestAccount member = board_account(reason);
  if (member.name.empty()) GTEST_SKIP() << reason;
  const BesideASharedDirectory place(member);
  write_file(place.shared + "/notes", "root's own notes\n");
  place.rename_as_member("notes", "USERS.TXT");
  if (std::system(("chattr +a '" + place.shared + "' 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "this file system keeps no append-only flag";
  }
  struct Unflag {
    std::string path;
    ~Unflag() {
      if (std::system(("chattr -a '" + path + "'").c_str()) != 0) ADD_FAILURE() << "chattr -a failed: " << path;
    }
  } unflag{place.shared};
  write_file(place.board + "/USERS.BBS", tools::user_file(tools::numbered_users(3)));
  fs::create_symlink("../shared/USERS.TXT", place.board + "/USERS.TXT");
  const Outcome outcome = run_teldir(place.board);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err,
            "teldir: USERS.TXT: on its way a directory of root's that others may write; not written in place\n");
  EXPECT_EQ(read_file(place.shared + "/USERS.TXT"), "root's own notes\n");
}

// The board's account, allowed to mount FUSE file systems for others,
// shows its directory through bindfs with every name as root's: a run as
// root there has the account's rights all the same, so the account's links
// lead it neither to root's private file nor into a directory of root's.
TEST(SharedDirectory, OwnersAFuseMountOfAnotherAccountShowsSayNothing) {
  std::string reason;
  const TestAccount account = board_account(reason);
  if (account.name.empty()) GTEST_SKIP() << reason;
  if (std::system("command -v bindfs fusermount3 >/dev/null") != 0) GTEST_SKIP() << "bindfs or fusermount3 is missing";
  if (std::system("unshare -m true 2>/dev/null") != 0) GTEST_SKIP() << "unshare cannot make a mount namespace here";
  struct Case {
    const char* name;
    const char* planted;  // the account's link, to root's
    const char* cause;
  };
  const Case cases[] = {
      {"the user file, a link to root's private file", "USERS.BBS", "USERS.BBS: Permission denied"},
      {"the list, a link to a missing file in root's own directory", "USERS.TXT", "USERS.TXT: Permission denied"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir top;
    set_mode(top.path, 0755);
    const std::string shown = top.file("shown");
    const std::string board = top.file("board");
    const std::string roots = top.file("roots");
    for (const std::string& made : {shown, board, roots}) fs::create_directory(made);
    give(shown, account.user, account.group);
    give(board, account.user, account.group);
    set_mode(roots, 0700);
    write_file(roots + "/secret", tools::user_file({{"Root Secret", "", "0000", "", 1}}));
    set_mode(roots + "/secret", 0600);
    const bool users = std::string(c.planted) == "USERS.BBS";
    if (users) {
      fs::create_symlink(roots + "/secret", board + "/USERS.BBS");
      write_file(board + "/USERS.TXT", "the old list\r\n");
      set_mode(board + "/USERS.TXT", 0666);  // shown as root's: written in place
    } else {
      write_file(board + "/USERS.BBS", tools::user_file(tools::numbered_users(3)));
      fs::create_symlink(roots + "/made", board + "/USERS.TXT");
    }
    for (const auto& entry : fs::directory_iterator(board)) give(entry.path().string(), account.user, account.group);
    // A mount namespace of the run's own, with a fuse.conf that lets users
    // mount for others, and a /dev/fuse the account may open.
    write_file(top.file("fuse.conf"), "user_allow_other\n");
    if (::mknod(top.file("fuse").c_str(), S_IFCHR | 0666, ::makedev(10, 229)) != 0) {
      GTEST_SKIP() << "no device node for /dev/fuse can be made here";
    }
    set_mode(top.file("fuse"), 0666);
    std::string account_runs;
    for (const std::string& word : as_account(account)) account_runs += word + " ";
    const std::string script =
        "mount --make-rprivate / && mount --bind fuse.conf /etc/fuse.conf && mount --bind fuse /dev/fuse && " +
        account_runs + "bindfs -o allow_other --force-user=root --force-group=root board shown || " +
        "{ echo 'cannot mount bindfs' >&2; exit 125; }; cd shown && \"$@\"; status=$?; cd .. && umount shown; " +
        "exit $status";
    Surroundings surroundings;
    surroundings.wrapper = {"unshare", "-m", "sh", "-c", script, "sh"};
    const Outcome outcome = run_teldir(top.path, {}, surroundings);
    if (outcome.status == 125) GTEST_SKIP() << outcome.err;
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, "teldir: " + std::string(c.cause) + "\n");
    EXPECT_FALSE(file_exists(roots + "/made")) << "a file was made in root's directory";
    const std::string list = users && file_exists(board + "/USERS.TXT") ? read_file(board + "/USERS.TXT") : "";
    EXPECT_EQ(list.find("Root Secret"), std::string::npos) << "root's file is in the list";
  }
}

// What a run as root did before keeps working, now with the account's
// rights: each run twice, the second over what the first made.
TEST(SharedDirectory, SoundBoardsKeepWorkingWithTheAccountsRights) {
  std::string reason;
  const TestAccount account = board_account(reason);
  if (account.name.empty()) GTEST_SKIP() << reason;
  enum class Board {
    accounts_own,
    roots_earlier_list,
    accounts_link_elsewhere,
    through_roots_link,
    read_through_group,
    roots_own,
    unlisted,
    root_group
  };
  struct Case {
    const char* name;
    Board board;
  };
  const Case cases[] = {
      {"a board whose files all belong to its account", Board::accounts_own},
      {"a board whose list an earlier run as root made", Board::roots_earlier_list},
      {"the account's link to its own file elsewhere", Board::accounts_link_elsewhere},
      {"the account's link through root's own link to the account's directory", Board::through_roots_link},
      {"a user file the account may read through one of its groups", Board::read_through_group},
      {"root's own link in root's own directory", Board::roots_own},
      {"a board of a user no account lists", Board::unlisted},
      {"a board of an account whose group is root's", Board::root_group},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir board;
    ScratchDir elsewhere;
    ScratchDir roots;
    set_mode(board.path, 0755);
    set_mode(elsewhere.path, 0755);
    set_mode(roots.path, 0755);
    uid_t owner = account.user;
    gid_t group = account.group;
    mode_t mode = 0640;
    std::string list = board.file("USERS.TXT");
    write_file(board.file("USERS.BBS"), tools::user_file(tools::numbered_users(3)));
    set_mode(board.file("USERS.BBS"), 0640);
    write_file(list, "the old list\r\n");
    set_mode(list, mode);
    switch (c.board) {
      case Board::accounts_own:
      case Board::roots_earlier_list:
        break;
      case Board::accounts_link_elsewhere:
      case Board::through_roots_link:
        fs::remove(list);
        list = elsewhere.file("users.txt");
        write_file(list, "the old list\r\n");
        set_mode(list, mode);
        give(list, owner, group);
        give(elsewhere.path, owner, group);
        if (c.board == Board::through_roots_link) {
          fs::create_symlink(elsewhere.path, roots.file("web"));  // root's, as /var/www -> /srv/www
          fs::create_symlink(roots.file("web/users.txt"), board.file("USERS.TXT"));
        } else {
          fs::create_symlink(list, board.file("USERS.TXT"));
        }
        break;
      case Board::read_through_group:
        give(board.file("USERS.BBS"), 0, web_group());
        break;
      case Board::roots_own:
        owner = 0;
        group = 0;
        fs::remove(list);
        list = elsewhere.file("users.txt");
        write_file(list, "the old list\r\n");
        set_mode(list, mode);
        fs::create_symlink(list, board.file("USERS.TXT"));
        break;
      case Board::unlisted:
        owner = kUnlisted;
        group = kUnlisted + 1;
        break;
      case Board::root_group:
        owner = root_group_account().user;
        group = 0;
        ASSERT_NE(owner, 0u) << "no account teldir-rootgroup";
        break;
    }
    if (c.board == Board::roots_earlier_list) {
      mode = 0644;
      set_mode(list, mode);
    } else if (c.board != Board::roots_own && c.board != Board::accounts_link_elsewhere &&
               c.board != Board::through_roots_link) {
      give(list, owner, group);
    }
    if (c.board != Board::read_through_group && c.board != Board::roots_own)
      give(board.file("USERS.BBS"), owner, group);
    if (c.board != Board::roots_own) {
      give(board.path, owner, group);
      if (fs::is_symlink(board.file("USERS.TXT"))) give(board.file("USERS.TXT"), owner, group);
    }
    for (int run = 1; run <= 2; ++run) {
      SCOPED_TRACE(run);
      const Outcome outcome = run_teldir(board.path);
      EXPECT_EQ(outcome.status, 0) << outcome.err;
      EXPECT_NE(read_file(list).find("Gesamt Userzahl      : 3\r\n"), std::string::npos);
      const struct stat made = status_of(list);
      EXPECT_EQ(made.st_uid, owner);
      EXPECT_EQ(made.st_gid, group);
      EXPECT_EQ(made.st_mode & 07777, mode);
      EXPECT_EQ(names_in(board.path), (std::set<std::string>{"USERS.BBS", "USERS.TXT"}));
    }
  }
}

// Root that cannot give up root for the account's rights, or has no
// account to take them from, does nothing in the directory.
TEST(SharedDirectory, ARunAsRootThatCannotTakeTheAccountsRightsDoesNothing) {
  std::string reason;
  const TestAccount account = board_account(reason);
  if (account.name.empty()) GTEST_SKIP() << reason;
  struct Case {
    const char* name;
    std::vector<std::string> wrapper;
    uid_t owner;
    gid_t group;
    const char* cause;
  };
  const Case cases[] = {
      {"without the right to set groups",
       {"setpriv", "--bounding-set=-setgid", "--inh-caps=-setgid"},
       account.user,
       account.group,
       ".: belongs to user 'teldir-board', whose rights this run could not take (setgroups): Operation not permitted"},
      {"without the right to set users",
       {"setpriv", "--bounding-set=-setuid", "--inh-caps=-setuid"},
       account.user,
       account.group,
       ".: belongs to user 'teldir-board', whose rights this run could not take (setresuid): Operation not permitted"},
      {"a user no account lists, in root's group",
       {},
       kUnlisted,
       0,
       ".: belongs to user 4242, which no account lists, in root's group; give the directory to the board's account"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir board;
    set_mode(board.path, 0755);
    give(board.path, c.owner, c.group);
    Surroundings surroundings;
    surroundings.wrapper = c.wrapper;
    const Outcome outcome = run_teldir(board.path, {}, surroundings);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, "teldir: " + std::string(c.cause) + "\n");
    EXPECT_TRUE(names_in(board.path).empty());
  }
}

}  // namespace
}  // namespace teldir::testing
