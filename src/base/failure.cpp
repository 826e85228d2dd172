/*
 * Throws the caller's text unchanged as a Failure, adding no system cause.
 */
#include "base/failure.h"

namespace teldir::base {

void fail(const std::string& what) { throw Failure(what); }

}  // namespace teldir::base
