// Times two commands side by side: teldir over a board, and cat over the
// same user file as the floor of any process that reads it. The two run
// alternately, each with standard output on /dev/null (not a terminal);
// prints the median wall time and the peak memory of each, and the ratios.
//
//   alternate RUNS BOARD_DIRECTORY TELDIR

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Sample {
  double milliseconds;
  long peak_kib;
};

Sample run_once(const std::vector<std::string>& command, const std::string& directory) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    if (::chdir(directory.c_str()) != 0) ::_exit(126);
    std::vector<char*> argv;
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  ::wait4(child, &status, 0, &usage);
  const auto stop = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s ended with status %d\n", command[0].c_str(), status);
    std::exit(1);
  }
  return {std::chrono::duration<double, std::milli>(stop - start).count(), usage.ru_maxrss};
}

template <typename T>
T median(std::vector<T> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: alternate RUNS BOARD_DIRECTORY TELDIR\n");
    return 2;
  }
  const int runs = std::atoi(argv[1]);
  const std::string directory = argv[2];
  const std::vector<std::string> teldir = {argv[3]};
  const std::vector<std::string> cat = {"/bin/cat", "USERS.BBS"};
  std::vector<double> teldir_ms, cat_ms;
  std::vector<long> teldir_kib, cat_kib;
  for (int i = 0; i < 20; ++i) {  // warm-up
    run_once(teldir, directory);
    run_once(cat, directory);
  }
  for (int i = 0; i < runs; ++i) {
    const Sample a = run_once(teldir, directory);
    const Sample b = run_once(cat, directory);
    teldir_ms.push_back(a.milliseconds);
    teldir_kib.push_back(a.peak_kib);
    cat_ms.push_back(b.milliseconds);
    cat_kib.push_back(b.peak_kib);
  }
  const double a_ms = median(teldir_ms), b_ms = median(cat_ms);
  const long a_kib = *std::max_element(teldir_kib.begin(), teldir_kib.end());
  const long b_kib = *std::max_element(cat_kib.begin(), cat_kib.end());
  std::printf("%-24s %12s %14s\n", "command", "median wall", "peak memory");
  std::printf("%-24s %9.3f ms %10ld KiB\n", "teldir >/dev/null", a_ms, a_kib);
  std::printf("%-24s %9.3f ms %10ld KiB\n", "cat USERS.BBS >/dev/null", b_ms, b_kib);
  std::printf("ratio teldir/cat: wall %.2f (goal <= 1.50), memory %.2f (goal <= 1.00)\n", a_ms / b_ms,
              static_cast<double>(a_kib) / static_cast<double>(b_kib));
  return 0;
}
