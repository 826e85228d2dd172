#pragma once

#include <csignal>
#include <string_view>

namespace teldir::base {

// Writes all of `bytes` to `fd`, riding out interrupted and partial writes
// (and a descriptor left non-blocking by a parent). A failure is thrown,
// named `what`.
void write_all(int fd, std::string_view bytes, std::string_view what);

// The same for standard output: a reader that has gone away (EPIPE) is a
// failure marked reader_gone, which the driver turns into the end by
// SIGPIPE of a run that otherwise ended well. Called only once the list is
// in place.
void write_output(int fd, std::string_view bytes, std::string_view what);

// The same, until a signal handler sets `stop`: the rest is then not sent,
// and false is returned. A handler that restarts no call ends a write held
// up on a slow terminal, which the loop then looks at again.
bool write_output_until(int fd, std::string_view bytes, std::string_view what, const volatile std::sig_atomic_t& stop);

// Writes "teldir: ", `cause` and a line end to standard error in one write
// that needs no memory: the one place a failure's cause is told. A failure
// to tell it has nowhere left to go.
void write_error_line(std::string_view cause) noexcept;

// The system's half of the three above: writes until all of `bytes` is
// out (true), or until `stop` is set, where there is one (false); a reader
// gone is marked reader_gone where `ends_without_reader`.
bool write_until(int fd, std::string_view bytes, std::string_view what, bool ends_without_reader,
                 const volatile std::sig_atomic_t* stop);

}  // namespace teldir::base
