/*
 * Builds and throws the failure exception, reading errno before any string work can change it.
 */
#include "base/failure.h"

#include <cerrno>
#include <cstring>

namespace teldir::base {

void fail(const std::string& what) { throw Failure(what); }

void fail_system(std::string_view what) {
  const int error = errno;
  std::string message(what);
  message += ": ";
  message += std::strerror(error);
  throw Failure(message);
}

}  // namespace teldir::base
