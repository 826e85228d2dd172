// Times commands over boards in one paired run, and takes the memory each
// costs the system. The first command is the reference (the floor program);
// cat over the first command's USERS.BBS is added as the floor of any
// process that reads it.
//
// Wall time: each round runs every command once, each with standard output
// on /dev/null, in an order drawn anew from a fixed seed (which command a
// run follows moves its time). A command's ratio is the median of its
// ratios to the reference within each round, where both ran close together
// and the machine's wandering load weighs on both alike; the ratio of the
// medians is printed beside it.
//
// Memory: separate runs, each held by ptrace as it exits, while its pages
// are still mapped: the anonymous memory of /proc/PID/smaps_rollup (what the
// run costs the system beyond the page cache), and the resident size.
//
//   alternate RUNS NAME DIRECTORY STATUS PROGRAM [NAME DIRECTORY STATUS PROGRAM]...
//
// STATUS is the exit status each run of PROGRAM in DIRECTORY must end with.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kWarmUpRounds = 20;
constexpr int kMemoryRuns = 25;
constexpr unsigned kOrderSeed = 19;

struct Command {
  std::string name;
  std::string directory;
  int status = 0;
  std::vector<std::string> words;
  std::vector<double> milliseconds;
  std::vector<long> anonymous_kib;
  std::vector<long> resident_kib;
};

[[noreturn]] void become(const Command& command, bool traced) {
  const int null = ::open("/dev/null", O_RDWR);
  ::dup2(null, STDIN_FILENO);
  ::dup2(null, STDOUT_FILENO);
  ::dup2(null, STDERR_FILENO);
  if (::chdir(command.directory.c_str()) != 0) ::_exit(126);
  if (traced && ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(125);
  std::vector<char*> argv;
  for (const std::string& word : command.words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  ::execv(argv[0], argv.data());
  ::_exit(127);
}

void check_status(const Command& command, int status) {
  if (!WIFEXITED(status) || WEXITSTATUS(status) != command.status) {
    std::fprintf(stderr, "alternate: %s ended with wait status %#x, not exit status %d\n", command.name.c_str(), status,
                 command.status);
    std::exit(1);
  }
}

double run_timed(const Command& command) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child == 0) become(command, false);
  int status = 0;
  ::waitpid(child, &status, 0);
  const auto stop = std::chrono::steady_clock::now();
  check_status(command, status);
  return std::chrono::duration<double, std::milli>(stop - start).count();
}

// A field of /proc/PID/smaps_rollup, in KiB.
long rollup_kib(pid_t pid, const char* field) {
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  const std::string wanted = std::string(field) + ":";
  for (std::string line; std::getline(rollup, line);) {
    if (line.starts_with(wanted)) return std::atol(line.c_str() + wanted.size());
  }
  std::fprintf(stderr, "alternate: no %s in /proc/%d/smaps_rollup\n", field, static_cast<int>(pid));
  std::exit(1);
}

// One run held as it exits: its anonymous memory and resident size then.
void run_held_at_exit(Command& command) {
  const pid_t child = ::fork();
  if (child == 0) become(command, true);
  int status = 0;
  ::waitpid(child, &status, 0);  // stopped at its exec
  if (!WIFSTOPPED(status) || ::ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL) != 0) {
    std::fprintf(stderr, "alternate: cannot trace %s\n", command.name.c_str());
    std::exit(1);
  }
  long signal = 0;
  for (;;) {
    ::ptrace(PTRACE_CONT, child, nullptr, signal);
    ::waitpid(child, &status, 0);
    if (!WIFSTOPPED(status)) break;
    signal = 0;
    if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
      command.anonymous_kib.push_back(rollup_kib(child, "Anonymous"));
      command.resident_kib.push_back(rollup_kib(child, "Rss"));
    } else {
      signal = WSTOPSIG(status);
    }
  }
  check_status(command, status);
}

template <typename T>
T median(std::vector<T> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double paired_ratio(const Command& a, const Command& b) {
  std::vector<double> ratios;
  for (std::size_t round = 0; round < a.milliseconds.size(); ++round) {
    ratios.push_back(a.milliseconds[round] / b.milliseconds[round]);
  }
  return median(ratios);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6 || (argc - 2) % 4 != 0) {
    std::fprintf(stderr, "usage: alternate RUNS NAME DIRECTORY STATUS PROGRAM [NAME DIRECTORY STATUS PROGRAM]...\n");
    return 2;
  }
  const int runs = std::atoi(argv[1]);
  if (runs < 1) {
    std::fprintf(stderr, "alternate: RUNS must be at least 1\n");
    return 2;
  }
  std::vector<Command> commands;
  for (int i = 2; i < argc; i += 4) {
    commands.push_back(Command{argv[i], argv[i + 1], std::atoi(argv[i + 2]), {argv[i + 3]}, {}, {}, {}});
  }
  commands.push_back(Command{"cat", commands[0].directory, 0, {"/bin/cat", "USERS.BBS"}, {}, {}, {}});

  for (int round = 0; round < kWarmUpRounds; ++round) {
    for (const Command& command : commands) run_timed(command);
  }
  std::mt19937 draw(kOrderSeed);
  std::vector<std::size_t> order(commands.size());
  std::iota(order.begin(), order.end(), 0);
  for (int round = 0; round < runs; ++round) {
    std::shuffle(order.begin(), order.end(), draw);
    for (const std::size_t turn : order) commands[turn].milliseconds.push_back(run_timed(commands[turn]));
  }
  for (int run = 0; run < kMemoryRuns; ++run) {
    for (Command& command : commands) run_held_at_exit(command);
  }

  const Command& floor = commands[0];
  const auto floor_anonymous = static_cast<double>(median(floor.anonymous_kib));
  std::printf("%d rounds, output on /dev/null; memory: the median of %d runs held at their exit\n", runs, kMemoryRuns);
  std::printf("%-16s %10s %11s %10s %14s %10s %12s\n", "command", "wall ms", "wall ratio", "(medians)", "anonymous KiB",
              "anon ratio", "resident KiB");
  for (const Command& command : commands) {
    const long anonymous = median(command.anonymous_kib);
    std::printf("%-16s %10.3f %11.3f %10.3f %14ld %10.2f %12ld\n", command.name.c_str(), median(command.milliseconds),
                paired_ratio(command, floor), median(command.milliseconds) / median(floor.milliseconds), anonymous,
                static_cast<double>(anonymous) / floor_anonymous, median(command.resident_kib));
  }
  return 0;
}
