/*
 * Gives callers three ways into write_until: only the two for output mark a reader that has gone,
 * and only the last can be stopped early.
 */
#include "base/write_all.h"

namespace teldir::base {

void write_all(int fd, std::string_view bytes, std::string_view what) { write_until(fd, bytes, what, false, nullptr); }

void write_output(int fd, std::string_view bytes, std::string_view what) {
  write_until(fd, bytes, what, true, nullptr);
}

bool write_output_until(int fd, std::string_view bytes, std::string_view what, const volatile std::sig_atomic_t& stop) {
  return write_until(fd, bytes, what, true, &stop);
}

}  // namespace teldir::base
