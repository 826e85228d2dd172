// The built program under faults and hostile input: every failure ends in
// the error path with its status, nothing blocks, nothing crashes, and the
// board's user file is never changed.

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>

#include <pty.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/controls.h"
#include "support/expected_texts.h"
#include "support/program.h"
#include "tools/board_writer.h"

namespace teldir::testing {
namespace {

using tools::numbered_users;
using tools::StoredUser;
using tools::user_file;

namespace fs = std::filesystem;

// As lines of the transcript.
const std::string kError = texts::kError + "\n";
const std::string kParameters = texts::kParameters + "\n";

// What is needed to tell that a file was not changed, without reading all
// of a large one.
std::string snapshot(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return "missing";
  std::string head = read_file_head(path, 1 << 16);
  return std::to_string(status.st_size) + "/" + std::to_string(status.st_mtim.tv_sec) + "." +
         std::to_string(status.st_mtim.tv_nsec) + "/" + head;
}

struct FaultCase {
  const char* name;
  std::function<void(ScratchDir&)> prepare;
  const char* cause;  // the line standard error gets
};

const std::string& three_users() {
  static const std::string users = user_file(numbered_users(3));
  return users;
}

void check_fault(const FaultCase& c, bool unprivileged) {
  SCOPED_TRACE(c.name);
  ScratchDir dir;
  c.prepare(dir);
  const std::string bbs = dir.file("USERS.BBS");
  const bool regular = fs::is_regular_file(fs::symlink_status(bbs));
  const std::string before = regular ? snapshot(bbs) : "";
  Surroundings surroundings;
  surroundings.unprivileged = unprivileged;
  const Outcome outcome = run_teldir(dir.path, {}, surroundings);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_TRUE(outcome.out.ends_with(kError)) << outcome.out;
  EXPECT_NE(outcome.out.find(kParameters), std::string::npos);
  EXPECT_EQ(outcome.out.find("User mit Userlevel"), std::string::npos);
  EXPECT_EQ(outcome.err, std::string("teldir: ") + c.cause + "\n");
  if (regular) {
    EXPECT_EQ(snapshot(bbs), before);
  }
}

void add_users(ScratchDir& dir) { write_file(dir.file("USERS.BBS"), three_users()); }

// A Unix socket under `path`, which no open reaches.
void make_socket(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) throw FixtureFailure("socket path too long: " + path);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int made = ::socket(AF_UNIX, SOCK_STREAM, 0);
  const bool bound = made >= 0 && ::bind(made, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  if (made >= 0) ::close(made);
  if (!bound) throw FixtureFailure("cannot make a socket at " + path);
}

TEST(Faults, EachEndsInTheErrorPathAndLeavesTheUserFileAsItWas) {
  const FaultCase cases[] = {
      {"list is a directory",
       [](ScratchDir& dir) {
         add_users(dir);
         fs::create_directory(dir.file("USERS.TXT"));
       },
       "USERS.TXT: Is a directory"},
      {"list on a full disk",
       [](ScratchDir& dir) {
         add_users(dir);
         fs::create_symlink("/dev/full", dir.file("USERS.TXT"));
       },
       "USERS.TXT: No space left on device"},
      {"list is a socket",
       [](ScratchDir& dir) {
         add_users(dir);
         make_socket(dir.file("USERS.TXT"));
       },
       "USERS.TXT: No such device or address"},
      {"user file is a directory", [](ScratchDir& dir) { fs::create_directory(dir.file("USERS.BBS")); },
       "USERS.BBS: Is a directory"},
      {"user file is a socket", [](ScratchDir& dir) { make_socket(dir.file("USERS.BBS")); },
       "USERS.BBS: No such device or address"},
      {"user file is a FIFO without a writer",
       [](ScratchDir& dir) { ASSERT_EQ(::mkfifo(dir.file("USERS.BBS").c_str(), 0644), 0); },
       "USERS.BBS: not a regular file"},
      {"user file is a character device",
       [](ScratchDir& dir) { fs::create_symlink("/dev/zero", dir.file("USERS.BBS")); },
       "USERS.BBS: not a regular file"},
      {"user file of 4 GiB",
       [](ScratchDir& dir) {
         add_users(dir);
         fs::resize_file(dir.file("USERS.BBS"), 4ULL << 30);
       },
       "USERS.BBS: 27183337 records; at most 800 are read"},
      {"list behind a link that names a directory",
       [](ScratchDir& dir) {
         add_users(dir);
         write_file(dir.file("list.txt"), "old list");
         fs::create_symlink("list.txt/", dir.file("USERS.TXT"));
       },
       "USERS.TXT: Not a directory"},
      {"user file behind a dangling link",
       [](ScratchDir& dir) { fs::create_symlink("nowhere", dir.file("USERS.BBS")); },
       "USERS.BBS: No such file or directory"},
  };
  for (const FaultCase& c : cases) check_fault(c, false);
}

// A device that has no driver behind it refuses to be opened: the cause
// is that, not a file that changed under the run.
TEST(Faults, AListThatIsADeviceWithoutADriverEndsInTheErrorPath) {
  if (::geteuid() != 0) GTEST_SKIP() << "mknod needs root";
  const FaultCase device = {"list is a device without a driver",
                            [](ScratchDir& dir) {
                              add_users(dir);
                              // Major 240 is left to local use: no driver here takes it.
                              if (::mknod(dir.file("USERS.TXT").c_str(), S_IFCHR | 0644, makedev(240, 0)) != 0) {
                                throw FixtureFailure("mknod failed");
                              }
                            },
                            "USERS.TXT: No such device or address"};
  check_fault(device, false);
}

// Permission bits do not stop root, so as root these run as the user
// nobody: over root's files, which the cause names as root's, and over
// nobody's own, as any account's run over its own files.
TEST(Faults, PermissionsDeniedToAnUnprivilegedUserEndInTheErrorPath) {
  std::string reason;
  if (!can_run_unprivileged(reason)) GTEST_SKIP() << reason;
  const auto readable_by_all = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                               fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
  struct DeniedCase {
    const char* name;
    std::function<void(ScratchDir&)> prepare;
    const char* file;    // the file the kernel denies, if not the directory
    const char* access;  // ... to this access
  };
  const DeniedCase cases[] = {
      {"list in a read-only directory",
       [&](ScratchDir& dir) {
         add_users(dir);
         fs::permissions(dir.path, readable_by_all);
       },
       nullptr, nullptr},
      {"user file without read permission",
       [](ScratchDir& dir) {
         add_users(dir);
         fs::permissions(dir.file("USERS.BBS"), fs::perms::none);
         fs::permissions(dir.path, fs::perms::all);
       },
       "USERS.BBS", "read"},
      {"write-protected list",
       [](ScratchDir& dir) {
         add_users(dir);
         write_file(dir.file("USERS.TXT"), "old list");
         fs::permissions(dir.file("USERS.TXT"), fs::perms::owner_read | fs::perms::others_read);
         fs::permissions(dir.path, fs::perms::all);
       },
       "USERS.TXT", "write"},
  };
  const bool as_root = ::geteuid() == 0;
  for (const bool callers_own : {true, false}) {
    if (!callers_own && !as_root) continue;  // only root can give a run another account's files
    for (const DeniedCase& c : cases) {
      const std::string cause =
          c.file == nullptr ? "USERS.TXT: its directory refuses a new file: Permission denied"
          : callers_own     ? std::string(c.file) + ": Permission denied"
                            : std::string(c.file) + ": belongs to root, and 'nobody' may not " + c.access + " it";
      const FaultCase fault{c.name,
                            [&](ScratchDir& dir) {
                              c.prepare(dir);
                              if (!as_root || !callers_own) return;
                              for (const char* name : {"USERS.BBS", "USERS.TXT"}) {
                                if (file_exists(dir.file(name)) && ::chown(dir.file(name).c_str(), 65534, 65534) != 0)
                                  throw FixtureFailure("cannot give the files to nobody");
                              }
                            },
                            cause.c_str()};
      SCOPED_TRACE(callers_own ? "the caller's own files" : "root's files");
      check_fault(fault, true);
    }
  }
}

TEST(Faults, WriteProtectedUserFileIsStillRead) {
  std::string reason;
  if (!can_run_unprivileged(reason)) GTEST_SKIP() << reason;
  ScratchDir dir;
  add_users(dir);
  fs::permissions(dir.file("USERS.BBS"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::permissions(dir.path, fs::perms::all);
  Surroundings surroundings;
  surroundings.unprivileged = true;
  EXPECT_EQ(run_teldir(dir.path, {}, surroundings).status, 0);
  EXPECT_NE(read_file(dir.file("USERS.TXT")).find("Gesamt Userzahl      : 3\r\n"), std::string::npos);
}

// The board's names cannot be read there: the upper-case and the
// lower-case spelling of each are looked for. Leftovers of killed runs stay
// until a run may read the directory.
TEST(Faults, ADirectoryThatMayBeSearchedButNotReadStillGetsItsList) {
  std::string reason;
  if (!can_run_unprivileged(reason)) GTEST_SKIP() << reason;
  for (const bool lower_case : {false, true}) {
    SCOPED_TRACE(lower_case ? "users.bbs, users.txt" : "USERS.BBS, USERS.TXT");
    ScratchDir dir;
    const std::string users = lower_case ? "users.bbs" : "USERS.BBS";
    const std::string list = lower_case ? "users.txt" : "USERS.TXT";
    write_file(dir.file(users), three_users());
    write_file(dir.file(list), "old list\r\n");
    fs::permissions(dir.file(list), fs::perms::all);
    fs::permissions(dir.path, fs::perms::owner_all | fs::perms::group_write | fs::perms::group_exec |
                                  fs::perms::others_write | fs::perms::others_exec);
    Surroundings surroundings;
    surroundings.unprivileged = true;
    const Outcome outcome = run_teldir(dir.path, {}, surroundings);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_NE(read_file(dir.file(list)).find("Gesamt Userzahl      : 3\r\n"), std::string::npos);
    fs::permissions(dir.path, fs::perms::owner_all);
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path)) names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{users, list}));
  }
}

// Calls of the system that fail where no file system of a board's usually
// does (a network or FUSE file system can): the user file's close, which
// tells nothing more of data that was only read, leaves the run as it
// was; a directory that cannot be read is not taken for an empty one.
TEST(Faults, FailedCallsOfTheSystemAreTakenForWhatTheyTell) {
  std::string reason;
  if (!strace_can_inject(reason)) GTEST_SKIP() << reason;
  struct Case {
    const char* name;
    const char* user_file;
    std::vector<std::string> options;  // for strace, with USERS_BBS for the user file's path
    const char* cause;                 // nothing when the run ends well
  };
  const Case cases[] = {
      {"closing the user file fails",
       "USERS.BBS",
       {"-P", "USERS_BBS", "-e", "trace=close", "-e", "inject=close:error=EIO"},
       nullptr},
      {"closing the user file is interrupted",
       "USERS.BBS",
       {"-P", "USERS_BBS", "-e", "trace=close", "-e", "inject=close:error=EINTR"},
       nullptr},
      {"reading the directory fails",
       "users.bbs",
       {"-e", "trace=getdents64", "-e", "inject=getdents64:error=EIO"},
       ".: Input/output error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    ScratchDir clean;
    for (const ScratchDir* board : {&dir, &clean}) write_file(board->file(c.user_file), three_users());
    ASSERT_EQ(run_teldir(clean.path).status, 0);
    const std::string list_name = c.user_file[0] == 'u' ? "users.txt" : "USERS.TXT";
    const std::string whole = read_file(clean.file(list_name));
    write_file(dir.file(list_name), "old list\r\n");
    std::vector<std::string> options = c.options;
    for (std::string& option : options) {
      if (option == "USERS_BBS") option = dir.file(c.user_file);
    }
    Surroundings surroundings;
    surroundings.wrapper = traced(options);
    const Outcome outcome = run_teldir(dir.path, {}, surroundings);
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path)) names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{c.user_file, list_name}));
    if (c.cause == nullptr) {
      EXPECT_EQ(outcome.status, 0) << outcome.err;
      EXPECT_EQ(read_file(dir.file(list_name)), whole);
    } else {
      EXPECT_EQ(outcome.status, 1);
      EXPECT_EQ(outcome.err, "teldir: " + std::string(c.cause) + "\n");
      EXPECT_EQ(read_file(dir.file(list_name)), "old list\r\n");
    }
  }
}

TEST(Faults, MissingUserFileIsNotCreatedWhenTheListCannotBe) {
  ScratchDir dir;
  fs::create_symlink("/dev/full", dir.file("USERS.TXT"));
  EXPECT_EQ(run_teldir(dir.path).status, 1);
  EXPECT_FALSE(file_exists(dir.file("USERS.BBS")));
}

// A file size limit (ulimit -f) ends the run like a full disk, not by its
// signal, and the old list stays as it was.
TEST(Faults, AFileSizeLimitEndsInTheErrorPathAndKeepsTheOldList) {
  ScratchDir dir;
  write_file(dir.file("USERS.BBS"), user_file(numbered_users(800)));
  ASSERT_EQ(run_teldir(dir.path).status, 0);
  const std::string old_list = read_file(dir.file("USERS.TXT")) + "and an old tail\r\n";
  write_file(dir.file("USERS.TXT"), old_list);
  for (const int limit : {40960, 100}) {
    SCOPED_TRACE(limit);
    Surroundings surroundings;
    surroundings.file_size_limit = limit;
    const Outcome outcome = run_teldir(dir.path, {}, surroundings);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(outcome.out.ends_with(kError));
    EXPECT_EQ(outcome.err, "teldir: USERS.TXT: File too large\n");
    EXPECT_EQ(read_file(dir.file("USERS.TXT")), old_list);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 2);
  }
}

// A reader of standard output that went away (teldir | true) ends the run
// as it ends the GNU tools: by SIGPIPE, without a word, once the list is in
// place; unless the caller ignores SIGPIPE, when it is a failure like the
// others. A run that failed for a cause of its own still tells it.
TEST(Faults, AReaderThatWentAwayEndsTheRunBySigpipeOnceTheListIsInPlace) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::vector<std::string> wrapper;
    int status;
    const char* err;
  };
  const Case cases[] = {
      {"a run", {}, {}, 128 + SIGPIPE, ""},
      {"the version", {"--version"}, {}, 128 + SIGPIPE, ""},
      {"a run refused", {"20-10"}, {}, 2, "teldir: lower bound 20 is above upper bound 10\n"},
      {"a run that fails",
       {"0-0"},
       {"sh", "-c", "rm USERS.BBS; exec \"$0\" \"$@\""},
       1,
       "teldir: USERS.BBS: not found; an empty one was created\n"},
      {"SIGPIPE ignored by the caller",
       {},
       {"sh", "-c", "trap '' PIPE; exec \"$0\" \"$@\""},
       1,
       "teldir: standard output: Broken pipe\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    write_file(dir.file("USERS.BBS"), user_file(numbered_users(3)));
    Surroundings surroundings;
    surroundings.stdout_reader_gone = true;
    surroundings.wrapper = c.wrapper;
    const Outcome outcome = run_teldir(dir.path, c.arguments, surroundings);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.err, c.err);
    if (c.arguments.empty()) {
      EXPECT_NE(read_file(dir.file("USERS.TXT")).find("Gesamt Userzahl      : 3\r\n"), std::string::npos);
    }
  }
}

TEST(Faults, BrokenStandardOutputStillWritesTheListAndIsReported) {
  struct Case {
    const char* name;
    bool closed;
    const char* stdout_path;
    const char* cause;
  };
  const Case cases[] = {
      {"standard output closed", true, "", "teldir: standard output: not open (closed by the caller)\n"},
      {"standard output on a full device", false, "/dev/full", "teldir: standard output: No space left on device\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    write_file(dir.file("USERS.BBS"), user_file(numbered_users(3)));
    Surroundings surroundings;
    surroundings.close_stdout = c.closed;
    surroundings.stdout_path = c.stdout_path;
    // The version alone fails alike, and writes no file.
    const Outcome version = run_teldir(dir.path, {"--version"}, surroundings);
    EXPECT_EQ(version.status, 1);
    EXPECT_EQ(version.err, c.cause);
    EXPECT_FALSE(file_exists(dir.file("USERS.TXT")));
    const Outcome outcome = run_teldir(dir.path, {}, surroundings);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, c.cause);
    const std::string list = read_file(dir.file("USERS.TXT"));
    EXPECT_NE(list.find("Gesamt Userzahl      : 3\r\n"), std::string::npos);
    EXPECT_EQ(list.find("TELDIR 1.01 Phonelist"), std::string::npos);  // no screen text in the list
  }
}

// Standard output is a terminal that takes no writes (opened for reading
// only), two rows high: every line scrolls, the banner's frame fails before
// it scrolls away, and so does the frame the error path must draw.
TEST(Faults, FailureInsideTheErrorPathEndsWithStatus255AndAReport) {
  ScratchDir dir;
  int master = -1;
  int slave = -1;
  winsize size{};
  size.ws_row = 2;
  size.ws_col = 80;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, &size), 0);
  Surroundings surroundings;
  surroundings.stdout_path = ::ttyname(slave);
  surroundings.stdout_read_only = true;
  surroundings.new_session = true;  // no controlling terminal to ask where the cursor is
  const Outcome outcome = run_teldir(dir.path, {}, surroundings);
  ::close(slave);
  ::close(master);
  EXPECT_EQ(outcome.status, 255);
  EXPECT_EQ(outcome.err.substr(0, outcome.err.find('\n') + 1), "teldir: standard output: Bad file descriptor\n");
  EXPECT_FALSE(file_exists(dir.file("USERS.TXT")));  // the run had not reached the list
}

// Each allocation of a run in turn is made to fail, one per run: every run
// ends through the error path with its cause told, never in an abort, and
// leaves the old list, the header alone or the whole new list.
TEST(Faults, MemoryRunningOutAnywhereEndsThroughTheErrorPath) {
  constexpr int kMostAllocations = 5000;
  const std::string old_list = "the old list\r\n";
  ScratchDir clean;
  write_file(clean.file("USERS.BBS"), user_file(numbered_users(3)));
  ASSERT_EQ(run_teldir(clean.path, {"1-10"}).status, 0);
  const std::string whole = read_file(clean.file("USERS.TXT"));
  const std::string header = whole.substr(0, whole.find("\r\n", whole.find("---")) + 2);
  int failing = 1;
  for (; failing <= kMostAllocations; ++failing) {
    ScratchDir dir;
    write_file(dir.file("USERS.BBS"), user_file(numbered_users(3)));
    write_file(dir.file("USERS.TXT"), old_list);
    Surroundings surroundings;
    surroundings.program = short_of_memory_path();
    surroundings.environment = {{"TELDIR_FAILING_ALLOCATION", std::to_string(failing)}};
    const Outcome outcome = run_teldir(dir.path, {"1-10"}, surroundings);
    const std::string list = read_file(dir.file("USERS.TXT"));
    EXPECT_TRUE(list == old_list || list == header || list == whole)
        << "allocation " << failing << ": a list of " << list.size() << " bytes";
    if (outcome.status == 0) break;  // the run needed fewer allocations
    ASSERT_TRUE(outcome.status == 1 || outcome.status == 255) << "allocation " << failing << ": " << outcome.status;
    EXPECT_TRUE(outcome.err.starts_with("teldir: ")) << "allocation " << failing << ": " << outcome.err;
    EXPECT_NE(outcome.err.find("out of memory"), std::string::npos) << "allocation " << failing << ": " << outcome.err;
  }
  EXPECT_GT(failing, 1);
  EXPECT_LE(failing, kMostAllocations);
}

TEST(HostileData, EveryByteValueInEveryTextFieldIsKeptInTheListAndShownAsGlyphs) {
  std::vector<StoredUser> users;
  for (int start = 0; start < 256; start += 35) {
    std::string bytes;
    for (int b = start; b < start + 35; ++b) bytes += static_cast<char>(b % 256);
    users.push_back({bytes, bytes.substr(0, 25), bytes.substr(3, 12), bytes.substr(7, 8), 1});
  }
  users.push_back({"\x1b[2J\x1b]0;title\x07\r\n\x1b[6n",
                   "\x9b"
                   "2J",
                   "\x1b"
                   "c",
                   "\r\n\r\n", 1});
  ScratchDir dir;
  const std::string stored = user_file(users, '\x1b', '\x07');
  write_file(dir.file("USERS.BBS"), stored);
  for (const char* locale : {"C", "C.UTF-8"}) {
    Surroundings surroundings;
    surroundings.locale = locale;
    const Outcome outcome = run_teldir(dir.path, {}, surroundings);
    EXPECT_EQ(outcome.status, 0) << locale;
    EXPECT_FALSE(holds_a_control(outcome.out, std::string(locale) == "C.UTF-8")) << locale;
    const std::string list = read_file(dir.file("USERS.TXT"));
    for (const StoredUser& user : users) EXPECT_NE(list.find(user.name), std::string::npos);
  }
  EXPECT_EQ(read_file(dir.file("USERS.BBS")), stored);
}

TEST(HostileData, ArgumentsNeverCrashOrReachTheScreenAsControls) {
  std::string every_byte;
  for (int b = 1; b < 256; ++b) every_byte += static_cast<char>(b);
  const std::vector<std::vector<std::string>> arguments = {
      {std::string(5000, '7')},
      {std::string(3000, ' ') + "10-20"},
      {every_byte},
      {std::string(200, '-')},
      {"1E999999999999999999999999"},
      {"1E-999999999999999999999999"},
      {"&H" + std::string(120, 'F')},
      {"&HFFFFFFFF-&H7FFFFFFF"},
      {"&O37777777777"},
      {"&O40000000000"},
      {"-&H0-&O0"},
      {"\x1b[2J", "\x07\x07"},
      {std::string(126, '1'), "1E39"},  // cut before the failing number
      {"9" + std::string(40, '9') + "E-30"},
  };
  ScratchDir dir;
  write_file(dir.file("USERS.BBS"), user_file(numbered_users(3)));
  for (const auto& argv : arguments) {
    const Outcome outcome = run_teldir(dir.path, argv);
    const std::string shown = argv[0].substr(0, 40);
    EXPECT_TRUE(outcome.status == 0 || outcome.status == 1 || outcome.status == 2) << shown;
    EXPECT_FALSE(holds_a_control(outcome.out, false)) << shown;
    if (outcome.status == 0) {
      EXPECT_EQ(outcome.err, "") << shown;
    } else {
      EXPECT_TRUE(outcome.err.starts_with("teldir: ")) << shown;
      EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << shown;  // one line
      const bool printable =
          std::all_of(outcome.err.begin(), outcome.err.end() - 1, [](char c) { return c >= 0x20 && c < 0x7F; });
      EXPECT_TRUE(printable) << shown;
    }
  }
}

}  // namespace
}  // namespace teldir::testing
