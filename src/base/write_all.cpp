#include "base/write_all.h"

namespace teldir::base {

void write_all(int fd, std::string_view bytes, std::string_view what) { write_until(fd, bytes, what, false); }

void write_output(int fd, std::string_view bytes, std::string_view what) { write_until(fd, bytes, what, true); }

}  // namespace teldir::base
