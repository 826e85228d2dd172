#include "base/directory_rights.h"

namespace teldir::base {

// Windows has no root to give up: a run has the rights of the account that
// runs it, which for a scheduled run is the board's own.
bool take_directory_rights(int) { return false; }

}  // namespace teldir::base
