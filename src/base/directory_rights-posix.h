#pragma once

namespace teldir::base {

// Before any name in `directory` (the board's) is used: root in another
// account's directory (on a FUSE file system, that of the account that
// mounted it) becomes that account for good; root in its own that another
// account may write refuses. True when the rights changed.
bool take_directory_rights(int directory);

}  // namespace teldir::base
