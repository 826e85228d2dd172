/*
 * Runs the program in forked children and gathers what they print and how they end, with helpers
 * for scratch files and directories. A child arranges its descriptors, limits, signals and user,
 * then lets become_teldir execute the program; a step that fails is told through the pipe of a
 * SetupReport. The parent calls await_setup right after the fork, so a failed set-up surfaces as a
 * FixtureFailure and not as a puzzling result. After that, run_teldir drains both output pipes and
 * reaps the child, while start_teldir returns the process id and leaves the reaping to wait_for.
 * Program paths come from one static object, which may have made copies for root.
 */
#include "support/program.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace teldir::testing {
namespace {

// The status of a child whose set-up failed before it became teldir.
constexpr int kFixtureStatus = 99;

}  // namespace

ScratchDir::ScratchDir(const std::string& parent) {
  const std::filesystem::path base =
      parent.empty() ? std::filesystem::temp_directory_path() : std::filesystem::path(parent);
  // mkdtemp replaces the X's in place, so the pattern must be a writable string and holds the real
  // name afterwards.
  std::string pattern = (base / "teldir-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw FixtureFailure("mkdtemp failed");
  path = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  // A test may have taken permissions off the directory, and entries cannot be removed from one
  // that its owner may not write or search. Errors are dropped here, as a destructor must not
  // throw.
  std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path, ignored);
}

// A file that cannot be opened gives an empty string, just as an empty file does.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The string starts at full length and is cut to the count that arrived: a 10-byte file read with
// length 64 gives 10 bytes, a missing one gives none.
std::string read_file_head(const std::string& path, std::size_t length) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes(length, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(length));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw FixtureFailure("cannot write " + path);
}

// Does not follow a symbolic link at the end of the path, so a dangling link counts as existing.
bool file_exists(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

namespace {

// Whether every account may run `program`: it and each directory above it
// let others search or run them.
bool every_account_reaches(const std::filesystem::path& program) {
  std::error_code failed;
  // An absolute path without links is needed: the loop then climbs the directories that really
  // lead to the file and is sure to arrive at the root.
  const std::filesystem::path full = std::filesystem::canonical(program, failed);
  if (failed) return false;
  for (std::filesystem::path step = full;; step = step.parent_path()) {
    struct stat status {};
    // The same bit means "run" on a file and "search" on a directory, so one test serves every
    // step.
    if (::stat(step.c_str(), &status) != 0 || (status.st_mode & S_IXOTH) == 0) return false;
    // The root is its own parent, so without this return the loop would not end.
    if (step == step.root_path()) return true;
  }
}

// The programs the tests run, where every account may run them. Tests that
// run them as another account are run by root, often from a clone under
// /root or in a mktemp -d directory, which nobody else may enter: root's
// test processes then run copies in a directory of their own that every
// account may search, removed when the process ends.
class ReachablePrograms {
 public:
  ReachablePrograms() {
    // The environment variable wins over the compiled-in path of the same name; set but empty
    // counts as unset.
    const char* chosen = std::getenv("TELDIR_BINARY");
    teldir_ = chosen != nullptr && *chosen != '\0' ? chosen : TELDIR_BINARY;
    short_of_memory_ = TELDIR_SHORT_OF_MEMORY;
    // Only root can switch to another account, so for other users the programs stay where they
    // were built.
    if (::geteuid() != 0) return;
    teldir_ = reachable(teldir_);
    short_of_memory_ = reachable(short_of_memory_);
  }
  ~ReachablePrograms() {
    // A forked child that leaves through exit runs this destructor too; comparing process ids
    // keeps it from removing the directory its parent still uses.
    if (copies_.empty() || ::getpid() != maker_) return;
    std::error_code ignored;
    std::filesystem::remove_all(copies_, ignored);
  }
  ReachablePrograms(const ReachablePrograms&) = delete;
  ReachablePrograms& operator=(const ReachablePrograms&) = delete;

  const std::string& teldir() const { return teldir_; }
  const std::string& short_of_memory() const { return short_of_memory_; }

 private:
  // `program` itself, or a copy where every account may run it; `program`
  // itself when no copy can be made, for the tests to find out.
  std::string reachable(const std::string& program) {
    std::error_code failed;
    if (every_account_reaches(program) || !std::filesystem::exists(program, failed)) return program;
    // Both programs share one directory, made when the first copy is needed. mkdtemp gives it mode
    // 0700, hence the chmod before others can enter.
    if (copies_.empty()) {
      std::string pattern = (std::filesystem::temp_directory_path(failed) / "teldir-programs-XXXXXX").string();
      if (failed || ::mkdtemp(pattern.data()) == nullptr || ::chmod(pattern.c_str(), 0755) != 0) return program;
      copies_ = pattern;
      maker_ = ::getpid();
    }
    const std::filesystem::path copy = copies_ / std::filesystem::path(program).filename();
    // copy_file refuses to overwrite, so the programs need different file names for both to be
    // copied.
    std::filesystem::copy_file(program, copy, failed);
    if (failed || ::chmod(copy.c_str(), 0755) != 0) return program;
    return copy.string();
  }

  std::string teldir_;
  std::string short_of_memory_;
  std::filesystem::path copies_;
  // The process that made `copies_`; 0 while there is no directory.
  pid_t maker_ = 0;
};

// Made before any test forks, so that no child makes copies of its own.
const ReachablePrograms programs;

}  // namespace

std::string teldir_path() { return programs.teldir(); }

// Splits at white space and knows no quoting: "env A=1 wine" gives three words, and a word cannot
// contain a space.
std::vector<std::string> launcher() {
  std::vector<std::string> words;
  const char* command = std::getenv("TELDIR_LAUNCHER");
  std::istringstream split(command != nullptr ? command : "");
  for (std::string word; split >> word;) words.push_back(word);
  return words;
}

std::string short_of_memory_path() { return programs.short_of_memory(); }

namespace {

// Reads both pipes side by side, because a child blocked on a full error pipe would never finish
// the output pipe, and the other way round. It takes ownership of both descriptors and returns
// once each has reached its end, which needs every process holding a writing end to have closed
// it. A negative descriptor is left out of the count, and poll ignores it.
void drain(int out_fd, int err_fd, Outcome& outcome) {
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  int open_count = (out_fd >= 0) + (err_fd >= 0);
  if (out_fd < 0) fds[0].fd = -1;
  while (open_count > 0) {
    // After a failed poll, such as one interrupted by a signal, revents tells nothing, so the wait
    // starts again.
    if (::poll(fds, 2, -1) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      // A hang-up counts as well as data: read then hands over what is still buffered, and 0 only
      // after that.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
      if (got <= 0) {
        ::close(fds[i].fd);
        // poll skips a slot with -1, so the other pipe can go on alone.
        fds[i].fd = -1;
        --open_count;
      } else {
        (i == 0 ? outcome.out : outcome.err).append(buffer, static_cast<std::size_t>(got));
      }
    }
  }
}

}  // namespace

SetupReport::SetupReport() {
  int ends[2];
  // O_CLOEXEC makes success silent: a working exec closes the child's writing end with nothing
  // written, and the reader meets end of file.
  if (::pipe2(ends, O_CLOEXEC) != 0) throw FixtureFailure("pipe2 failed");
  read_fd = ends[0];
  write_fd = ends[1];
}

SetupReport::~SetupReport() {
  if (read_fd >= 0) ::close(read_fd);
  // await_setup leaves -1 here after closing the end itself, which prevents a second close.
  if (write_fd >= 0) ::close(write_fd);
}

// The step is evaluated as the argument, so errno still belongs to it when the message is built.
// Leaving through _exit keeps the child from flushing stdio buffers or running static destructors
// copied from the test.
void require_in_child(const SetupReport& report, bool done, const char* what) {
  if (done) return;
  const std::string reason = std::string(what) + ": " + std::strerror(errno);
  [[maybe_unused]] const ssize_t ignored = ::write(report.write_fd, reason.data(), reason.size());
  ::_exit(kFixtureStatus);
}

// Builds one command line from wrapper, launcher, program and arguments, in that order: wrapper
// "strace -qq" and launcher "wine" give "strace -qq wine teldir.exe" and the arguments. The
// directory is entered before the exec, so a relative program path is taken from there. Names are
// unset after others are set, so a name in both lists ends up unset.
void become_teldir(const SetupReport& report, const Launch& launch) {
  if (!launch.directory.empty()) {
    require_in_child(report, ::chdir(launch.directory.c_str()) == 0, "cannot enter the test directory");
  }
  for (const auto& [name, value] : launch.environment) {
    require_in_child(report, ::setenv(name.c_str(), value.c_str(), 1) == 0, "setenv failed");
  }
  for (const std::string& name : launch.unset)
    require_in_child(report, ::unsetenv(name.c_str()) == 0, "unsetenv failed");
  std::vector<std::string> words = launch.wrapper;
  // A program named by the launch is executed without the launcher, which belongs to the default
  // one.
  if (launch.program.empty()) {
    const std::vector<std::string> start = launcher();
    words.insert(words.end(), start.begin(), start.end());
  }
  words.push_back(launch.program.empty() ? teldir_path() : launch.program);
  words.insert(words.end(), launch.arguments.begin(), launch.arguments.end());
  // The pointers lead into `words`, which must not change from here to the exec.
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  ::execvp(argv[0], argv.data());
  // Reached only when execvp has failed. With a wrapper this covers the start of the wrapper
  // alone, since the pipe is closed by the time it starts the program.
  require_in_child(report, false, "cannot execute teldir");
  ::_exit(kFixtureStatus);
}

// The parent's own writing end has to close first, or the read below would never meet end of file.
// From then on the pipe gives either nothing, when the exec worked, or the text of the failed
// step.
void await_setup(SetupReport& report, int child) {
  ::close(std::exchange(report.write_fd, -1));
  std::string reason;
  char buffer[256];
  for (;;) {
    const ssize_t got = ::read(report.read_fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    reason.append(buffer, static_cast<std::size_t>(got));
  }
  if (reason.empty()) return;
  // The child is reaped here on failure, so callers that catch the exception need not wait for it.
  int status = 0;
  ::waitpid(child, &status, 0);
  throw FixtureFailure("test set-up failed in the child: " + reason);
}

Outcome run_teldir(const std::string& directory, const std::vector<std::string>& arguments,
                   const Surroundings& surroundings) {
  int out_pipe[2];
  int err_pipe[2];
  if (::pipe(out_pipe) != 0 || ::pipe(err_pipe) != 0) throw FixtureFailure("pipe failed");
  SetupReport report;
  const pid_t child = ::fork();
  if (child < 0) throw FixtureFailure("fork failed");
  if (child == 0) {
    // Once standard output and error are in place the pipe's own descriptors close, so that the
    // program's end also ends the pipes that drain reads.
    require_in_child(report, ::dup2(out_pipe[1], STDOUT_FILENO) >= 0, "dup2 of standard output failed");
    require_in_child(report, ::dup2(err_pipe[1], STDERR_FILENO) >= 0, "dup2 of standard error failed");
    ::close(out_pipe[0]);
    ::close(out_pipe[1]);
    ::close(err_pipe[0]);
    ::close(err_pipe[1]);
    const int null_input = ::open("/dev/null", O_RDONLY);
    require_in_child(report, null_input >= 0 && ::dup2(null_input, STDIN_FILENO) >= 0, "no /dev/null for input");
    if (!surroundings.stdout_path.empty()) {
      // Opened read-only, the path must exist already, and the program's writes to it fail;
      // O_NOCTTY keeps a terminal from becoming the controlling one. Otherwise the file is created
      // or emptied.
      const int flags = surroundings.stdout_read_only ? O_RDONLY | O_NOCTTY : O_WRONLY | O_CREAT | O_TRUNC;
      const int file = ::open(surroundings.stdout_path.c_str(), flags, 0644);
      require_in_child(report, file >= 0 && ::dup2(file, STDOUT_FILENO) >= 0, "cannot open the standard output file");
    }
    if (surroundings.close_stdout) ::close(STDOUT_FILENO);
    // With both ends closed after the dup2, standard output is a pipe without a reader: a write
    // raises SIGPIPE, or fails with EPIPE where that is ignored.
    if (surroundings.stdout_reader_gone) {
      int gone[2];
      require_in_child(report, ::pipe(gone) == 0 && ::dup2(gone[1], STDOUT_FILENO) >= 0, "no pipe for standard output");
      ::close(gone[0]);
      ::close(gone[1]);
    }
    // setsid fails for the leader of a process group, which a freshly forked child is not.
    if (surroundings.new_session) require_in_child(report, ::setsid() >= 0, "setsid failed");
    if (surroundings.file_size_limit >= 0) {
      const rlimit limit{static_cast<rlim_t>(surroundings.file_size_limit),
                         static_cast<rlim_t>(surroundings.file_size_limit)};
      // SIGXFSZ keeps its default action, as under a shell's ulimit -f.
      require_in_child(report, ::setrlimit(RLIMIT_FSIZE, &limit) == 0, "setrlimit failed");
    }
    // Blocking comes before raising, or the signals would act on this child at once. Both the mask
    // and the pending signals survive the exec, so the program starts with them waiting.
    if (!surroundings.waiting_signals.empty()) {
      sigset_t waiting;
      sigemptyset(&waiting);
      for (const int signal_number : surroundings.waiting_signals) sigaddset(&waiting, signal_number);
      require_in_child(report, ::sigprocmask(SIG_BLOCK, &waiting, nullptr) == 0, "sigprocmask failed");
      for (const int signal_number : surroundings.waiting_signals) ::raise(signal_number);
    }
    // Groups and group id go first, since setuid gives up the right to change them. Coming after
    // the steps above, the switch lets output files be opened with the test's own rights, while
    // the directory is entered and the program executed as nobody.
    if (surroundings.unprivileged && ::geteuid() == 0) {
      constexpr uid_t kNobody = 65534;
      require_in_child(report, ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0,
                       "cannot switch to the user nobody");
    }
    Launch launch{directory,           arguments, {{"LC_ALL", surroundings.locale}}, {}, surroundings.wrapper,
                  surroundings.program};
    // Variables are set in list order and overwrite, so an LC_ALL given here replaces the one from
    // `locale`, and a LOCPATH from `locpath` replaces one given here.
    launch.environment.insert(launch.environment.end(), surroundings.environment.begin(),
                              surroundings.environment.end());
    if (!surroundings.locpath.empty()) launch.environment.emplace_back("LOCPATH", surroundings.locpath);
    become_teldir(report, launch);
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  try {
    await_setup(report, child);
  } catch (const FixtureFailure&) {
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    throw;
  }
  Outcome outcome;
  // Draining comes before waiting: a child with more output than a pipe holds would otherwise
  // block while the parent waits for its exit.
  drain(out_pipe[0], err_pipe[0], outcome);
  outcome.status = wait_for(child);
  return outcome;
}

// Standard error stays that of the test. The caller has to reap the returned process, for instance
// with wait_for.
int start_teldir(const std::string& directory, const std::vector<std::string>& arguments,
                 const std::vector<std::string>& wrapper) {
  SetupReport report;
  const pid_t child = ::fork();
  if (child < 0) throw FixtureFailure("fork failed");
  if (child == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    require_in_child(report, null >= 0, "no /dev/null");
    require_in_child(report, ::dup2(null, STDIN_FILENO) >= 0 && ::dup2(null, STDOUT_FILENO) >= 0,
                     "dup2 of /dev/null failed");
    Launch launch{directory, arguments, {}, {}, wrapper, {}};
    become_teldir(report, launch);
  }
  await_setup(report, child);
  return child;
}

int wait_for(int child) {
  int status = 0;
  ::waitpid(child, &status, 0);
  // Exit status 3 gives 3; an end by SIGKILL, signal 9, gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Success needs strace to be found, to accept both a forced return value and a delay, and to be
// allowed to trace, so one probe settles all of these.
bool strace_can_inject(std::string& reason) {
  const char* probe =
      "strace -qq -o /dev/null -e trace=getppid -e inject=getppid:retval=0 -e inject=getppid:delay_enter=1 true "
      ">/dev/null 2>&1";
  if (::system(probe) == 0) return true;
  reason = "strace is missing or may not trace here";
  return false;
}

// Returns only the front of a command; become_teldir appends the program and its arguments.
// Sending the trace to /dev/null keeps it out of the standard error that tests compare.
std::vector<std::string> traced(const std::vector<std::string>& options) {
  std::vector<std::string> command;
#ifdef TELDIR_SANITIZED
  command = {"env", "ASAN_OPTIONS=detect_leaks=0"};
#endif
  command.insert(command.end(), {"strace", "-qq", "-o", "/dev/null"});
  command.insert(command.end(), options.begin(), options.end());
  return command;
}

bool can_run_unprivileged(std::string& reason) {
  if (::geteuid() != 0) return true;  // permission bits already apply
  ScratchDir dir;
  // mkdtemp leaves the directory to its owner alone, and the child enters it only after it has
  // become nobody.
  std::filesystem::permissions(dir.path, std::filesystem::perms::all);
  Surroundings surroundings;
  surroundings.unprivileged = true;
  try {
    // A real run is the test: it shows at once whether the switch of user, the directory and the
    // program all work for nobody.
    if (run_teldir(dir.path, {"/?"}, surroundings).status == 0) return true;
    reason = "the user nobody cannot run " + teldir_path();
  } catch (const FixtureFailure& failure) {
    reason = failure.what();
  }
  return false;
}

}  // namespace teldir::testing
