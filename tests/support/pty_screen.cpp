/*
 * Runs the program as a job on a pseudo-terminal and returns what a user would have seen, with its
 * raw output, its end and the input it left. The test forks a small shell onto the terminal, and
 * the shell forks the program into a process group of its own. Output read from the master side
 * feeds a libvterm emulator, whose answers go back as input, while Session types keys and sends
 * signals when they fall due. One pipe carries single-letter commands to the shell, 'G' to start
 * and 'C' to go on after a stop; another brings back ShellReport records. The shell forks the
 * program only after 'G', so await_setup has to come after that command.
 */
#include "support/pty_screen.h"

#include "support/program.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <vterm.h>

namespace teldir::testing {
namespace {

using Clock = std::chrono::steady_clock;

// A run that takes longer than this is killed: the test fails, not hangs.
constexpr auto kLongestRun = std::chrono::seconds(20);

// Handed to the libvterm callbacks as their user pointer, so it must stay in place while the
// emulator lives. `screen` belongs to `vt` and goes with it; `result` is borrowed.
struct PtyEmulator {
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  int master = -1;
  TerminalScreen* result = nullptr;
};

// Takes points up to 0xFFFF in one to three bytes: U+00E9 becomes C3 A9, and U+2500 becomes E2 94
// 80.
void append_utf8(std::string& out, std::uint32_t point) {
  if (point < 0x80) {
    out += static_cast<char>(point);
  } else if (point < 0x800) {
    out += static_cast<char>(0xC0 | (point >> 6));
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (point >> 12));
    out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  }
}

// Only blanks at the end go; those in front stay, so text keeps its column.
std::string trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// A cell never written holds 0 and counts as a blank, which keeps the gaps between words. Only the
// first code point of a cell is taken, so combining marks are left out.
std::string cells_text(const VTermScreenCell* cells, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) append_utf8(text, cells[i].chars[0] == 0 ? ' ' : cells[i].chars[0]);
  return trimmed(text);
}

// What reached the terminal: kept, and shown on the emulator.
void take_output(PtyEmulator& emulator, const char* bytes, std::size_t length) {
  emulator.result->output.append(bytes, length);
  vterm_input_write(emulator.vt, bytes, length);
}

// Called with what the terminal itself answers, such as a cursor position report. Written to the
// master, it reaches the program as if typed.
void on_output(const char* bytes, size_t length, void* user) {
  auto* emulator = static_cast<PtyEmulator*>(user);
  emulator->result->replies.append(bytes, length);
  [[maybe_unused]] const ssize_t ignored = ::write(emulator->master, bytes, length);
}

// The window title and the icon name share one field, and the later one stays. Returning 1 tells
// libvterm that the property was handled.
int on_property(VTermProp property, VTermValue* value, void* user) {
  auto* emulator = static_cast<PtyEmulator*>(user);
  if (property == VTERM_PROP_CURSORVISIBLE) emulator->result->cursor_visible = value->boolean != 0;
  if (property == VTERM_PROP_TITLE || property == VTERM_PROP_ICONNAME) {
    emulator->result->title = value->string == nullptr ? "" : value->string;
  }
  return 1;
}

// Rows arrive as they leave the top of the screen, so the list runs from the oldest to the newest.
int on_scroll_off(int columns, const VTermScreenCell* cells, void* user) {
  static_cast<PtyEmulator*>(user)->result->scrolled_off.push_back(cells_text(cells, columns));
  return 1;
}

std::string screen_row_text(VTermScreen* screen, int row, int columns) {
  std::vector<VTermScreenCell> cells(static_cast<std::size_t>(columns));
  for (int column = 0; column < columns; ++column) {
    vterm_screen_get_cell(screen, VTermPos{row, column}, &cells[static_cast<std::size_t>(column)]);
  }
  return cells_text(cells.data(), columns);
}

// Searches each row by itself, after trimming: text that wraps onto the next row is not found, nor
// are blanks expected at the end of a row.
bool screen_shows(const PtyEmulator& emulator, const TerminalRun& run, const std::string& text) {
  for (int row = 0; row < run.rows; ++row) {
    if (screen_row_text(emulator.screen, row, run.columns).find(text) != std::string::npos) return true;
  }
  return false;
}

// What the shell tells the test, each in one write.
struct ShellReport {
  char kind = 0;  // 'P': the program started; 'S': it stopped; 'I': its input then; 'E': it ended
  int pid = 0;
  int status = 0;  // as wait gives it
  int settings_restored = 0;
  long max_rss_kb = 0;
  // How many bytes of `left` count; they may include zeros, and no terminator follows.
  int left_size = 0;
  char left[256] = {};
};

// Compares the input, output and local flags and the two values that govern raw reads; other
// control characters and the line speed are not looked at.
bool same_settings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag && a.c_cc[VMIN] == b.c_cc[VMIN] &&
         a.c_cc[VTIME] == b.c_cc[VTIME];
}

// The record crosses as raw memory between two processes of the same build. It is far smaller than
// PIPE_BUF, 4096 on Linux, so it arrives undivided and one read takes one record.
void send_report(int fd, const ShellReport& report) {
  [[maybe_unused]] const ssize_t ignored = ::write(fd, &report, sizeof report);
}

// Gives 0 when the test has closed its end. That matches no command, so the shell exits and does
// not outlive the test.
char next_command(int fd) {
  char command = 0;
  while (::read(fd, &command, 1) < 0 && errno == EINTR) {
  }
  return command;
}

// What is left in the terminal's input queue, read without waiting.
int read_left_input(const termios& settings, char* into, int room) {
  termios raw = settings;
  // In canonical mode read would hold back a line without its newline. With ICANON off and both
  // VMIN and VTIME at 0 it returns at once with what is there. The terminal is left in this state,
  // so a caller that goes on must restore it.
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  int size = 0;
  for (ssize_t got;
       size < room && (got = ::read(STDIN_FILENO, into + size, static_cast<std::size_t>(room - size))) > 0;) {
    size += static_cast<int>(got);
  }
  return size;
}

// The shell, in the child that holds the pseudo-terminal: waits for the
// word to start, runs the program in the foreground and reports on it.
[[noreturn]] void run_shell(const TerminalRun& run, const SetupReport& setup, int commands, int reports) {
  termios before{};
  ::tcgetattr(STDIN_FILENO, &before);
  // TOSTOP makes background writes to the terminal raise SIGTTOU. It goes into `before` as well,
  // so the later comparison is with the settings the program really found.
  if (run.tostop) {
    before.c_lflag |= TOSTOP;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &before);
  }
  ::signal(SIGTTOU, SIG_IGN);  // to take the terminal back from the background
  // Inherited by the program, so a run ended by a signal leaves no core file.
  const rlimit no_core{0, 0};
  ::setrlimit(RLIMIT_CORE, &no_core);
  if (next_command(commands) != 'G') ::_exit(1);
  const pid_t program = ::fork();
  if (program < 0) ::_exit(1);
  if (program == 0) {
    ::setpgid(0, 0);
    // SIGTTOU is still ignored here: the new group is in the background until this call succeeds,
    // and the default action would stop the child. The default comes back only afterwards, for the
    // program.
    if (!run.background) ::tcsetpgrp(STDIN_FILENO, ::getpid());
    ::signal(SIGTTOU, SIG_DFL);
    ::close(commands);
    ::close(reports);
    // An ignored signal stays ignored across exec, unlike one with a handler.
    for (const int signal_number : run.ignored_signals) ::signal(signal_number, SIG_IGN);
    if (run.address_limit > 0) {
      const rlimit limit{static_cast<rlim_t>(run.address_limit), static_cast<rlim_t>(run.address_limit)};
      require_in_child(setup, ::setrlimit(RLIMIT_AS, &limit) == 0, "setrlimit failed");
    }
    Launch launch{run.directory, run.arguments, {{"LC_ALL", run.locale}}, {}, run.wrapper, run.program};
    // An empty `term` takes TERM out of the environment, which is not the same as setting it to
    // nothing.
    if (run.term.empty()) {
      launch.unset.emplace_back("TERM");
    } else {
      launch.environment.emplace_back("TERM", run.term);
    }
    launch.environment.insert(launch.environment.end(), run.environment.begin(), run.environment.end());
    if (!run.locpath.empty()) launch.environment.emplace_back("LOCPATH", run.locpath);
    become_teldir(setup, launch);
  }
  ::setpgid(program, program);
  // Shell and child both set the group and the foreground, since either may run first. The shell's
  // copy of the report pipe closes next; while it was open, await_setup would not see the exec
  // succeed.
  if (!run.background) ::tcsetpgrp(STDIN_FILENO, program);
  ::close(setup.write_fd);
  ShellReport started;
  started.kind = 'P';
  started.pid = program;
  send_report(reports, started);
  for (;;) {
    int status = 0;
    rusage usage{};
    // WUNTRACED makes the call return for a stop as well as for the end, and the loop goes round
    // once for each stop.
    if (::wait4(program, &status, WUNTRACED, &usage) < 0) {
      if (errno == EINTR) continue;
      ::_exit(1);
    }
    ::tcsetpgrp(STDIN_FILENO, ::getpgrp());
    // The settings are read before the shell changes them, so they are what the program left
    // behind at its stop or end.
    termios now{};
    ::tcgetattr(STDIN_FILENO, &now);
    ShellReport report;
    report.settings_restored = same_settings(now, before) ? 1 : 0;
    if (WIFSTOPPED(status)) {
      report.kind = 'S';
      send_report(reports, report);
      // The test answers only after it has recorded the screen and the time for the stop has
      // passed.
      if (next_command(commands) != 'C') ::_exit(1);
      ShellReport input;
      input.kind = 'I';
      // Read after the pause, so keys typed while the program was stopped are included. Afterwards
      // the settings go back to what the program left, undoing the raw mode.
      input.left_size = read_left_input(now, input.left, static_cast<int>(sizeof input.left));
      ::tcsetattr(STDIN_FILENO, TCSANOW, &now);
      send_report(reports, input);
      [[maybe_unused]] const ssize_t ignored =
          ::write(STDOUT_FILENO, run.shown_when_stopped.data(), run.shown_when_stopped.size());
      // The terminal changes hands before SIGCONT, so the program wakes in the foreground unless
      // the run wants it behind. The signal goes to the whole group, which reaches a wrapper and
      // its child alike.
      if (!run.background && !run.background_after_stop) ::tcsetpgrp(STDIN_FILENO, program);
      ::kill(-program, SIGCONT);
      continue;
    }
    report.kind = 'E';
    report.status = status;
    report.max_rss_kb = usage.ru_maxrss;
    // Gives bytes still on their way to the terminal time to arrive before the queue is read; 50
    // ms becomes 50000 microseconds.
    if (run.left_input_after_ms > 0) ::usleep(static_cast<useconds_t>(run.left_input_after_ms) * 1000);
    report.left_size = read_left_input(now, report.left, static_cast<int>(sizeof report.left));
    send_report(reports, report);
    ::_exit(0);
  }
}

// Types keys before the program starts, and waits until the terminal has
// taken them in: its echo shows that they are in the input queue.
void type_ahead(PtyEmulator& emulator, const std::string& keys) {
  if (keys.empty()) return;
  [[maybe_unused]] const ssize_t ignored = ::write(emulator.master, keys.data(), keys.size());
  std::size_t echoed = 0;
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  // Counts bytes that come back, for at most five seconds. The shell is still waiting for 'G', so
  // what arrives is echo; it becomes part of the recorded output too.
  while (echoed < keys.size() && Clock::now() < deadline) {
    pollfd ready{emulator.master, POLLIN, 0};
    if (::poll(&ready, 1, 10) <= 0) continue;
    char buffer[256];
    const ssize_t got = ::read(emulator.master, buffer, sizeof buffer);
    if (got <= 0) break;
    take_output(emulator, buffer, static_cast<std::size_t>(got));
    echoed += static_cast<std::size_t>(got);
  }
}

// O_CLOEXEC keeps these ends out of the program, where an inherited one could hold a pipe open.
void make_pipe(int ends[2]) {
  if (::pipe2(ends, O_CLOEXEC) != 0) throw FixtureFailure("pipe2 failed");
}

int status_of(int wait_status) {
  return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
}

// The test's side: the emulator fed with all the program writes, the keys
// and signals of the run sent at their moments, and the shell's reports.
class Session {
 public:
  Session(const TerminalRun& run, TerminalScreen& result, PtyEmulator& emulator, int reports, int commands)
      : run_(run), result_(result), emulator_(emulator), reports_(reports), commands_(commands) {
    // One flag for each entry, so a key sequence is typed once even if its text stays on the
    // screen.
    sent_.assign(run.keys.size(), false);
  }

  // Goes on until the terminal is at its end and the last report is in, whichever comes first. A
  // finished source is given to poll as -1, which it ignores. The 5 ms limit keeps timed keys and
  // signals going while the program is silent.
  void go() {
    started_ = Clock::now();
    bool ended = false;
    bool master_open = true;
    while (master_open || !ended) {
      pollfd ready[2] = {{master_open ? emulator_.master : -1, POLLIN, 0}, {ended ? -1 : reports_, POLLIN, 0}};
      ::poll(ready, 2, 5);
      if ((ready[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) master_open = read_screen();
      if ((ready[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) ended = take_report();
      act_on_time();
    }
  }

 private:
  bool read_screen() {
    char buffer[4096];
    const ssize_t got = ::read(emulator_.master, buffer, sizeof buffer);
    // Once the terminal side is closed everywhere, Linux fails the read with EIO instead of
    // returning 0; both mean the end.
    if (got <= 0) return false;
    take_output(emulator_, buffer, static_cast<std::size_t>(got));
    // The screen is searched after each chunk of up to 4096 bytes, so text drawn and erased within
    // one chunk triggers nothing.
    for (std::size_t i = 0; i < run_.keys.size(); ++i) {
      const TypedKeys& keys = run_.keys[i];
      if (!sent_[i] && !keys.when_shown.empty() && screen_shows(emulator_, run_, keys.when_shown)) type(i);
    }

    return true;
  }

  // Reads until the terminal has been quiet for 20 ms or is at its end.
  void drain_screen() {
    for (pollfd ready{emulator_.master, POLLIN, 0}; ::poll(&ready, 1, 20) > 0 && read_screen();) {
    }
  }

  void type(std::size_t i) {
    sent_[i] = true;
    const std::string& bytes = run_.keys[i].bytes;
    [[maybe_unused]] const ssize_t ignored = ::write(emulator_.master, bytes.data(), bytes.size());
  }

  void act_on_time() {
    const auto elapsed = Clock::now() - started_;
    for (std::size_t i = 0; i < run_.keys.size(); ++i) {
      const TypedKeys& keys = run_.keys[i];
      if (!sent_[i] && keys.after_ms >= 0 && elapsed >= std::chrono::milliseconds(keys.after_ms)) type(i);
    }
    // A text to wait for takes the place of the delay: with `signal_when_shown` set,
    // `signal_after_ms` is not consulted.
    const bool signal_due = run_.signal_when_shown.empty() ? elapsed >= std::chrono::milliseconds(run_.signal_after_ms)
                                                           : screen_shows(emulator_, run_, run_.signal_when_shown);
    // The process id is known only from the 'P' report, so a signal due earlier waits for it. It
    // goes to that one process, not to its group.
    if (program_ > 0 && !signalled_ && run_.signal != 0 && signal_due) {
      ::kill(program_, run_.signal);
      signalled_ = true;
    }
    // Clearing the flag first means one 'C' for each stop; a second would be taken as the answer
    // to a later one.
    if (stopped_ && Clock::now() >= go_on_at_) {
      stopped_ = false;
      [[maybe_unused]] const ssize_t ignored = ::write(commands_, "C", 1);
    }
    if (program_ > 0 && !killed_ && elapsed >= kLongestRun) {
      ::kill(program_, SIGKILL);
      killed_ = true;
    }
  }

  // True once the program has ended.
  bool take_report() {
    ShellReport report;
    const ssize_t got = ::read(reports_, &report, sizeof report);
    // End of file or a partial record means that the shell left without its final report, so the
    // run has no result to give.
    if (got != static_cast<ssize_t>(sizeof report)) throw FixtureFailure("the shell of the terminal run went away");
    if (report.kind == 'P') {
      program_ = report.pid;
    } else if (report.kind == 'S') {
      // Output and reports travel by different ways, and a report may overtake the last bytes
      // written before the stop. They are read first, so that the recorded screen is complete.
      drain_screen();
      StopSeen seen;
      for (int row = 0; row < run_.rows; ++row)
        seen.rows.push_back(screen_row_text(emulator_.screen, row, run_.columns));
      seen.cursor_visible = result_.cursor_visible;
      seen.settings_restored = report.settings_restored != 0;
      // Marks the place in `output`: with 120 bytes seen so far, whatever follows the stop starts
      // at index 120.
      seen.output_at = result_.output.size();
      result_.stops.push_back(seen);
      go_on_at_ = Clock::now() + std::chrono::milliseconds(run_.stopped_for_ms);
      stopped_ = true;
    } else if (report.kind == 'I') {
      // An 'I' always follows the 'S' of the same stop, so there is an entry to complete.
      result_.stops.back().input.assign(report.left, static_cast<std::size_t>(report.left_size));
    } else if (report.kind == 'E') {
      result_.status = status_of(report.status);
      result_.settings_restored = report.settings_restored != 0;
      result_.max_rss_kb = report.max_rss_kb;
      result_.left_input.assign(report.left, static_cast<std::size_t>(report.left_size));
      return true;
    }
    return false;
  }

  const TerminalRun& run_;
  TerminalScreen& result_;
  PtyEmulator& emulator_;
  int reports_;
  int commands_;
  std::vector<bool> sent_;
  Clock::time_point started_;
  pid_t program_ = 0;
  bool signalled_ = false;
  bool killed_ = false;
  bool stopped_ = false;  // the shell waits to let the program go on
  Clock::time_point go_on_at_{};
};

// Ends the test that asked for a terminal run as skipped: GoogleTest takes
// this exception as the end of a test whose result it has already.
[[noreturn]] void skip_test(const std::string& reason) {
  // GTEST_SKIP returns from the function it stands in. Inside a lambda it leaves only that, and
  // control goes on to the throw.
  [&] { GTEST_SKIP() << reason; }();
  throw ::testing::AssertionException(
      ::testing::TestPartResult(::testing::TestPartResult::kSkip, __FILE__, __LINE__, reason.c_str()));
}

}  // namespace

TerminalScreen run_on_terminal(const TerminalRun& run) {
  TerminalScreen result;
  PtyEmulator emulator;
  emulator.result = &result;
  emulator.vt = vterm_new(run.rows, run.columns);
  vterm_set_utf8(emulator.vt, run.utf8 ? 1 : 0);
  emulator.screen = vterm_obtain_screen(emulator.vt);
  VTermScreenCallbacks callbacks{};
  callbacks.settermprop = on_property;
  callbacks.sb_pushline = on_scroll_off;
  // libvterm keeps the pointers, not copies, so `callbacks` and `emulator` must live until
  // vterm_free.
  vterm_screen_set_callbacks(emulator.screen, &callbacks, &emulator);
  vterm_screen_reset(emulator.screen, 1);
  vterm_output_set_callback(emulator.vt, on_output, &emulator);
  // Fed straight to the emulator, these bytes appear on the screen but not in `output`.
  vterm_input_write(emulator.vt, run.before.data(), run.before.size());

  winsize size{};
  // The size told to the program can differ from the emulator's: with 25 rows and `window_rows` 0
  // it is told 25, with `window_rows` 50 it is told 50.
  size.ws_row = static_cast<unsigned short>(run.window_rows > 0 ? run.window_rows : run.rows);
  size.ws_col = static_cast<unsigned short>(run.window_columns > 0 ? run.window_columns : run.columns);
  int commands[2];
  int reports[2];
  make_pipe(commands);
  make_pipe(reports);
  SetupReport setup;
  const pid_t shell = ::forkpty(&emulator.master, nullptr, nullptr, &size);
  if (shell < 0) {
    // The message is put together before the descriptors close, as closing could change errno.
    const std::string reason =
        std::string("no pseudo-terminal can be opened here (forkpty: ") + std::strerror(errno) + ")";
    for (const int fd : {commands[0], commands[1], reports[0], reports[1]}) ::close(fd);
    vterm_free(emulator.vt);
    skip_test(reason);
  }
  if (shell == 0) {
    ::close(commands[1]);
    ::close(reports[0]);
    run_shell(run, setup, commands[0], reports[1]);
  }
  ::close(commands[0]);
  ::close(reports[1]);
  const auto started = Clock::now();
  type_ahead(emulator, run.typed_ahead);
  // Keys typed ahead are in the queue by now, so the program finds them there when it starts.
  [[maybe_unused]] const ssize_t ignored = ::write(commands[1], "G", 1);
  try {
    await_setup(setup, shell);
    Session(run, result, emulator, reports[0], commands[1]).go();
  } catch (const FixtureFailure&) {
    ::close(commands[1]);
    ::close(reports[0]);
    ::close(emulator.master);
    vterm_free(emulator.vt);
    wait_for(shell);
    throw;
  }
  ::close(commands[1]);
  ::close(reports[0]);
  wait_for(shell);
  // Covers the typing ahead, the whole session and the reaping of the shell, including any pause
  // before the left input was read.
  result.seconds = std::chrono::duration<double>(Clock::now() - started).count();
  ::close(emulator.master);

  // Rows and cursor are read while the emulator still exists. libvterm counts from 0 and the
  // result from 1, so the top left corner is row 1, column 1.
  for (int row = 0; row < run.rows; ++row) result.rows.push_back(screen_row_text(emulator.screen, row, run.columns));
  VTermPos cursor{};
  vterm_state_get_cursorpos(vterm_obtain_state(emulator.vt), &cursor);
  result.cursor_row = cursor.row + 1;
  result.cursor_column = cursor.col + 1;
  vterm_free(emulator.vt);
  return result;
}

}  // namespace teldir::testing
