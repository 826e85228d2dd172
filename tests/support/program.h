#pragma once

#include <string>
#include <vector>

namespace teldir::testing {

// A directory of its own for one test, removed with everything in it.
struct ScratchDir {
  ScratchDir();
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
  bool close_stdout = false;
  std::string stdout_path;  // standard output to this file instead of a pipe
  bool stdout_read_only = false;  // ... opened for reading only
  bool new_session = false;       // run without a controlling terminal
  bool unprivileged = false;  // run as nobody when the tests run as root
  int file_size_limit = -1;   // RLIMIT_FSIZE in bytes, when not -1
};

// Whether runs with `unprivileged` set are possible here; when not, says
// why in `reason`.
bool can_run_unprivileged(std::string& reason);

// Runs the built teldir in `directory` and waits for it; standard output is
// a pipe unless `surroundings` says otherwise.
Outcome run_teldir(const std::string& directory, const std::vector<std::string>& arguments = {},
                   const Surroundings& surroundings = Surroundings{});

// The path of the built program.
std::string teldir_path();

}  // namespace teldir::testing
