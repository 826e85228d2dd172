#pragma once

#include <csignal>
#include <string_view>

namespace teldir::screen {

// What the screen asks of the system about the output it writes to: a
// terminal on POSIX, a console on Windows. What is written, and when, is
// console.cpp's, the same on both.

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

// The run is in the foreground of the terminal `fd` is, or `fd` is no
// terminal of the run's; Windows runs nothing in the background. Safe in a
// signal handler.
bool in_foreground(int fd);
// The run may write to `fd` now: in the foreground, or where the terminal
// lets its background jobs write (not under stty tostop). Safe in a signal
// handler.
bool may_write(int fd);

// Takes `fd`'s device for a drawn run, with what its endings need to give
// it back: `give_back` runs before the process ends by a signal, and, where
// the system stops runs (Ctrl-Z), before a stop, `went_on` when it goes on.
// False when it cannot be taken.
using DeviceHandler = void (*)() noexcept;
bool take_device(int fd, DeviceHandler give_back, DeviceHandler went_on);
// From those handlers too: writes `bytes`, ASCII, to the device taken, at
// once or not at all, never waiting; false when nothing went out.
bool write_to_taken_device(std::string_view bytes) noexcept;
// The run is done with the device taken.
void let_go_device() noexcept;

// Writes all of `bytes`, as base::write_output does, until `stop` is set
// (base::write_output_until): false then, the rest unsent. On a Windows
// console as UTF-16 from the UTF-8 they are in, so that its code page is
// never changed.
bool write_text(int fd, std::string_view bytes, const volatile std::sig_atomic_t& stop);
// Waits until the terminal has taken what was written.
void wait_until_taken(int fd);

// How a plain line ends: LF, or CR LF as Windows text does.
std::string_view plain_line_end();

}  // namespace teldir::screen
