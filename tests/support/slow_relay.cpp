// A slow line for tests: runs a command on a pseudo-terminal of its own
// and passes what it writes on to standard output at a few bytes a second;
// the window size of standard output goes on to the command as it changes.
// Ends with the command's status once all it wrote is passed on.
//
//   teldir_slow_relay BYTES_PER_SECOND COMMAND [ARGUMENT...]

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>

#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t g_resized = 0;

void on_resize(int) { g_resized = 1; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const int rate = std::max(1, std::atoi(argv[1]));
  winsize size{};
  ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size);
  int master = -1;
  const pid_t child = ::forkpty(&master, nullptr, nullptr, &size);
  if (child < 0) return 2;
  if (child == 0) {
    ::execvp(argv[2], argv + 2);
    ::_exit(127);
  }
  struct sigaction action {};
  action.sa_handler = on_resize;
  ::sigaction(SIGWINCH, &action, nullptr);
  // The bytes as the command sent them: no carriage return added.
  termios before{};
  const bool settings_taken = ::tcgetattr(STDOUT_FILENO, &before) == 0;
  if (settings_taken) {
    termios raw = before;
    raw.c_oflag &= static_cast<tcflag_t>(~OPOST);
    ::tcsetattr(STDOUT_FILENO, TCSANOW, &raw);
  }
  using Clock = std::chrono::steady_clock;
  const auto interval = std::chrono::microseconds(1'000'000 / rate);
  std::string pending;
  bool command_open = true;
  auto next = Clock::now();
  while (command_open || !pending.empty()) {
    if (g_resized != 0) {
      g_resized = 0;
      ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size);
      ::ioctl(master, TIOCSWINSZ, &size);
    }
    pollfd ready{command_open ? master : -1, POLLIN, 0};
    ::poll(&ready, 1, pending.empty() ? 100 : 1);
    if (command_open && (ready.revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      char buffer[4096];
      const ssize_t got = ::read(master, buffer, sizeof buffer);
      if (got > 0) {
        pending.append(buffer, static_cast<std::size_t>(got));
      } else {
        command_open = false;
      }
    }
    const auto now = Clock::now();
    if (pending.empty() || now < next) continue;
    if (::write(STDOUT_FILENO, pending.data(), 1) == 1) pending.erase(0, 1);
    next = std::max(next + interval, now - interval);
  }
  if (settings_taken) ::tcsetattr(STDOUT_FILENO, TCSADRAIN, &before);
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
