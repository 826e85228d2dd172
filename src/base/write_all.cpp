/*
 * Maps the three public writers onto write_until: they differ in whether a flag can stop them and
 * whether a lost reader is marked.
 */
#include "base/write_all.h"

namespace teldir::base {

// Without a flag the result can only be true, so it is dropped.
void write_all(int fd, std::string_view bytes, std::string_view what) { write_until(fd, bytes, what, nullptr, false); }

void write_output(int fd, std::string_view bytes, std::string_view what) {
  write_until(fd, bytes, what, nullptr, true);
}

bool write_all_unless(int fd, std::string_view bytes, std::string_view what,
                      const volatile std::sig_atomic_t& give_up) {
  return write_until(fd, bytes, what, &give_up, false);
}

}  // namespace teldir::base
