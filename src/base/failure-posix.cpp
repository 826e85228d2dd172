/*
 * Throws a Failure whose text ends in errno's description.
 */
#include <cerrno>
#include <cstring>

#include "base/failure.h"

namespace teldir::base {

void fail_system(std::string_view what) {
  // Saved first, since building the message may allocate and change errno.
  const int error = errno;
  std::string message(what);
  message += ": ";
  message += std::strerror(error);
  throw Failure(message);
}

}  // namespace teldir::base
