#pragma once

#include <csignal>
#include <string_view>

namespace teldir::screen {

// What the screen asks of the system about the output it draws on: a
// terminal on POSIX, a console on Windows. The drawing itself is
// terminal.cpp's, the same on both.

// `fd` takes the run's escape sequences: a terminal that does not say it is
// dumb (TERM=dumb); on Windows a console whose virtual-terminal mode, with
// no wrap of its own at a row's end, can be set (an older one cannot).
bool takes_cursor_movement(int fd);

// The window's size as the system tells it, without asking the terminal;
// 0 for what it does not tell.
struct WindowSize {
  int rows = 0;
  int columns = 0;
};
WindowSize window_size(int fd);

// Takes `fd`'s device for a drawn run, with what the ending handlers need
// to give it back: a description of the terminal of its own that never
// blocks (POSIX); the console's modes, saved and set for the escape
// sequences (Windows). False when it cannot be taken.
bool take_device(int fd);
// From an ending handler too: writes `bytes`, ASCII, to the device taken,
// without waiting, and only where the run may write; nothing when none is.
void write_to_taken_device(std::string_view bytes) noexcept;
// From an ending handler too: the console's modes as they were (nothing on
// POSIX, which changes none).
void give_back_device_modes() noexcept;
// The run is done with the device taken: its modes given back, its own
// description closed.
void let_go_device() noexcept;

// A run in the terminal's background writes only where background jobs
// may (no stty tostop); a terminal that is not the run's own has no
// foreground. Always on Windows. Safe in a signal handler.
bool may_write(int fd);

// The run is in the terminal's foreground, or the terminal is not the
// run's own; always on Windows. In the background the shell may write at
// any time, so nothing above the cursor is known to be the run's.
bool in_foreground(int fd);

// Writes a frame of the output's text as base::write_all_unless does; on a
// Windows console as UTF-16, from the UTF-8 the frame is in, so that the
// console's code page is never changed.
bool write_frame_unless(int fd, std::string_view bytes, const volatile std::sig_atomic_t& give_up);

// Waits until the device has taken what was written (tcdrain).
void wait_until_taken(int fd);

// How a plain line ends: LF, or CR LF as Windows text does.
std::string_view plain_line_end();

// Writes the plain lines of a transcript as base::write_output does; on a
// Windows console as UTF-16, as frames are.
void write_plain_text(int fd, std::string_view text);

}  // namespace teldir::screen
