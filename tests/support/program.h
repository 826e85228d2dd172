#pragma once

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace teldir::testing {

// The test's own set-up failed (in the test or in the child it started):
// the test did not get to run, so it says so rather than passing or
// failing on what it did not test.
struct FixtureFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A directory of its own for one test, in `parent` (the temporary
// directory when empty), removed with everything in it.
struct ScratchDir {
  explicit ScratchDir(const std::string& parent = {});
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  std::string path;
  std::string file(const std::string& name) const { return path + "/" + name; }
};

std::string read_file(const std::string& path);
std::string read_file_head(const std::string& path, std::size_t length);
void write_file(const std::string& path, const std::string& bytes);
bool file_exists(const std::string& path);

struct Outcome {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
};

// How a run's surroundings differ from the usual.
struct Surroundings {
  std::string locale = "C";  // LC_ALL for the run
  std::string locpath;       // LOCPATH for the run, when not empty
  bool close_stdout = false;
  bool stdout_reader_gone = false;   // standard output a pipe whose reader has gone, as in teldir | true
  std::string stdout_path;           // standard output to this file instead of a pipe
  bool stdout_read_only = false;     // ... opened for reading only
  bool new_session = false;          // run without a controlling terminal
  bool unprivileged = false;         // run as nobody when the tests run as root
  int file_size_limit = -1;          // RLIMIT_FSIZE in bytes, when not -1
  std::vector<int> waiting_signals;  // blocked, and sent, before the run begins
  std::string program;               // another build of the program to run, when not empty
  std::vector<std::string> wrapper;  // a command that runs teldir, such as strace and its options
  std::vector<std::pair<std::string, std::string>> environment;  // set for the run
};

// What a child needs to become the built teldir.
struct Launch {
  std::string directory;  // to run in, when not empty
  std::vector<std::string> arguments;
  std::vector<std::pair<std::string, std::string>> environment;  // set on top of the test's own
  std::vector<std::string> unset;                                // taken out of the environment
  std::vector<std::string> wrapper;  // a command that runs teldir, such as strace and its options
  std::string program;               // another build of the program, when not empty
};

// The channel over which a started child reports a failed set-up step: a
// pipe whose writing end closes when the child becomes teldir.
struct SetupReport {
  SetupReport();
  ~SetupReport();
  SetupReport(const SetupReport&) = delete;
  SetupReport& operator=(const SetupReport&) = delete;

  int read_fd = -1;
  int write_fd = -1;
};

// In the child: when `done` is false, reports `what` with errno and exits.
void require_in_child(const SetupReport& report, bool done, const char* what);

// In the child, after its own set-up: enters the directory, sets the
// environment and executes the built teldir. Never returns.
[[noreturn]] void become_teldir(const SetupReport& report, const Launch& launch);

// In the parent, right after the fork: waits until the child has become
// teldir, or reaps it and throws FixtureFailure with what it reported.
void await_setup(SetupReport& report, int child);

// Whether strace can make a run's calls fail, slow or signalled here; when
// not, says why in `reason`.
bool strace_can_inject(std::string& reason);

// A wrapper that runs teldir under strace with `options`, for a run that
// ends as usual (the sanitizers' leak check, which a run ended by a signal
// never reaches, cannot run traced).
std::vector<std::string> traced(const std::vector<std::string>& options);

// Whether runs with `unprivileged` set are possible here; when not, says
// why in `reason`.
bool can_run_unprivileged(std::string& reason);

// Runs the built teldir in `directory` and waits for it; standard output is
// a pipe unless `surroundings` says otherwise.
Outcome run_teldir(const std::string& directory, const std::vector<std::string>& arguments = {},
                   const Surroundings& surroundings = Surroundings{});

// Starts the built teldir in `directory` without waiting for it, with
// standard input and output on /dev/null, run by `wrapper` when it is not
// empty; returns its process.
int start_teldir(const std::string& directory, const std::vector<std::string>& arguments,
                 const std::vector<std::string>& wrapper = {});

// Waits for a started process: its exit status, or 128 + signal.
int wait_for(int child);

// The path of the program the tests run: TELDIR_BINARY from the environment
// when set (the Windows build's teldir.exe, say), else the one built here;
// for root, a copy that every account may run when the build lies where
// others cannot reach it.
std::string teldir_path();

// The command that starts it, such as wine for a Windows program: the words
// of TELDIR_LAUNCHER in the environment, none when unset.
std::vector<std::string> launcher();

// The path of the program built with one allocation made to fail.
std::string short_of_memory_path();

}  // namespace teldir::testing
