#pragma once

#include <csignal>
#include <string>
#include <utility>
#include <vector>

namespace teldir::testing {

// Keys typed on the terminal during a run: once `after_ms` have passed since
// the program started, or once a row of the screen shows `when_shown`.
struct TypedKeys {
  std::string bytes;
  int after_ms = -1;
  std::string when_shown;
};

inline TypedKeys typed_after(std::string bytes, int after_ms) {
  TypedKeys keys;
  keys.bytes = std::move(bytes);
  keys.after_ms = after_ms;
  return keys;
}

inline TypedKeys typed_when_shown(std::string bytes, std::string text) {
  TypedKeys keys;
  keys.bytes = std::move(bytes);
  keys.when_shown = std::move(text);
  return keys;
}

// A run of the built teldir on a pseudo-terminal, shown by a real terminal
// emulator (libvterm) of a chosen size. Between the test and the program
// stands a small job-control shell, as at a real prompt: it starts the
// program in a process group of its own in the foreground, takes the
// terminal back when the program stops or ends, and reports what it finds
// then.
struct TerminalRun {
  std::vector<std::string> arguments;
  std::string directory;
  int rows = 25;
  int columns = 80;
  // The window size the program is told, when not the emulator's.
  int window_rows = 0;
  int window_columns = 0;
  std::string locale = "C.UTF-8";
  std::string locpath;         // LOCPATH, when not empty
  std::string term = "xterm";  // empty: TERM unset
  // The emulator decodes UTF-8; when false it is an 8-bit terminal on which
  // the bytes 0x80-0x9F are C1 controls.
  bool utf8 = true;
  // What the emulator is fed before the program starts: earlier screen
  // contents and the cursor's place.
  std::string before;
  // Keys typed before the program starts, left unread by the shell.
  std::string typed_ahead;
  std::vector<TypedKeys> keys;
  // Sent to the program this long after it started, or once a row of the
  // screen shows `signal_when_shown`, when not 0.
  int signal = 0;
  int signal_after_ms = 0;
  std::string signal_when_shown;
  // What the shell writes on the terminal while the program is stopped,
  // just before it lets the program go on.
  std::string shown_when_stopped;
  // How long the shell keeps the program stopped; what reaches its input
  // meanwhile is the stop's `input`.
  int stopped_for_ms = 0;
  // The program is started in the background (`teldir &`), or sent there
  // when it stopped (`bg`); `tostop` stops background jobs that write
  // (stty tostop).
  bool background = false;
  bool background_after_stop = false;
  bool tostop = false;
  // How long after the program ended the shell looks at what is left in
  // its input (`left_input`).
  int left_input_after_ms = 0;
  // Signals the program is started with ignored, as by nohup.
  std::vector<int> ignored_signals;
  // RLIMIT_AS of the program in bytes, when not 0.
  long address_limit = 0;
  std::string program;               // another build of the program to run, when not empty
  std::vector<std::string> wrapper;  // a command that runs it, such as strace and its options
  std::vector<std::pair<std::string, std::string>> environment;  // set for the run
};

// What the shell found while the program was stopped.
struct StopSeen {
  std::vector<std::string> rows;
  bool cursor_visible = false;
  bool settings_restored = false;  // the terminal's settings were those from before the run
  std::string input;               // what reached the shell's input while the program was stopped
  std::size_t output_at = 0;       // how much of the output had come when it stopped
};

struct TerminalScreen {
  int status = -1;                // exit status, or 128 + signal
  std::vector<std::string> rows;  // UTF-8, trailing blanks removed
  std::vector<std::string> scrolled_off;
  bool cursor_visible = true;
  int cursor_row = 0;  // from 1
  int cursor_column = 0;
  std::string output;              // every byte the program sent to the terminal
  std::string replies;             // every byte the terminal sent back, answering what it was asked
  std::string title;               // the window title, when one was set
  std::string left_input;          // what the shell found in its input after the run
  bool settings_restored = false;  // after the run, the terminal's settings were those from before it
  std::vector<StopSeen> stops;
  long max_rss_kb = 0;
  double seconds = 0;
};

TerminalScreen run_on_terminal(const TerminalRun& run);

}  // namespace teldir::testing
