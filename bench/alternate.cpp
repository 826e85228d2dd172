// Times teldir over a board against two floors: the floor program, which
// does the same input and output and nothing else, and cat over the same
// user file, the floor of any process that reads it. Each round runs the
// three once, each with standard output on /dev/null (not a terminal), in
// an order drawn anew from a fixed seed: which command a run follows moves
// its time, and in an order that only moved on by one each round, each
// command followed the same other one in two rounds of three, which moved
// the ratio by up to two per cent. Prints the median wall time and the
// peak memory of each, and teldir's ratios to both: the median of the
// ratios within a round, and the ratio of the medians.
//
//   alternate RUNS BOARD_DIRECTORY TELDIR FLOOR

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kWarmUpRounds = 20;
constexpr unsigned kOrderSeed = 19;

struct Sample {
  double milliseconds;
  long peak_kib;
};

struct Command {
  std::string name;
  std::vector<std::string> words;
  std::vector<double> milliseconds;
  std::vector<long> peak_kib;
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
    argv.reserve(command.size() + 1);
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

double median_ms(const Command& command) { return median(command.milliseconds); }

long peak_kib(const Command& command) { return *std::max_element(command.peak_kib.begin(), command.peak_kib.end()); }

// The wall ratio of the runs of one round, where the two ran close
// together, taken over the rounds: the machine's load, which wanders, then
// weighs on both sides of each ratio alike.
double paired_ratio(const Command& a, const Command& b) {
  std::vector<double> ratios;
  for (std::size_t round = 0; round < a.milliseconds.size(); ++round) {
    ratios.push_back(a.milliseconds[round] / b.milliseconds[round]);
  }
  return median(ratios);
}

void print_ratio(const Command& a, const Command& b, double wall_goal, double memory_goal) {
  std::printf("ratio %s/%s: wall %.2f (goal <= %.2f; of the medians %.2f), memory %.2f (goal <= %.2f)\n",
              a.name.c_str(), b.name.c_str(), paired_ratio(a, b), wall_goal, median_ms(a) / median_ms(b),
              static_cast<double>(peak_kib(a)) / static_cast<double>(peak_kib(b)), memory_goal);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: alternate RUNS BOARD_DIRECTORY TELDIR FLOOR\n");
    return 2;
  }
  const int runs = std::atoi(argv[1]);
  if (runs < 1) {
    std::fprintf(stderr, "alternate: RUNS must be at least 1\n");
    return 2;
  }
  const std::string directory = argv[2];
  std::array<Command, 3> commands = {Command{"teldir", {argv[3]}, {}, {}}, Command{"floor", {argv[4]}, {}, {}},
                                     Command{"cat", {"/bin/cat", "USERS.BBS"}, {}, {}}};
  for (int round = 0; round < kWarmUpRounds; ++round) {
    for (const Command& command : commands) run_once(command.words, directory);
  }
  std::mt19937 draw(kOrderSeed);
  std::array<std::size_t, 3> order{};
  std::iota(order.begin(), order.end(), 0);
  for (int round = 0; round < runs; ++round) {
    std::shuffle(order.begin(), order.end(), draw);
    for (const std::size_t turn : order) {
      Command& command = commands[turn];
      const Sample sample = run_once(command.words, directory);
      command.milliseconds.push_back(sample.milliseconds);
      command.peak_kib.push_back(sample.peak_kib);
    }
  }
  std::printf("%-8s %14s %14s   (%d runs each, output on /dev/null)\n", "command", "median wall", "peak memory", runs);
  for (const Command& command : commands) {
    std::printf("%-8s %11.3f ms %10ld KiB\n", command.name.c_str(), median_ms(command), peak_kib(command));
  }
  print_ratio(commands[0], commands[1], 1.05, 1.20);
  print_ratio(commands[0], commands[2], 1.50, 1.00);
  return 0;
}
