#pragma once

namespace teldir::base {

// The rights a run takes in `directory`, the board's directory opened for
// reading, before it opens, makes or removes any name there. Root, in a
// directory of another account's, gives up root for good and becomes that
// account: its user, its primary group and its groups (of a user no account
// lists, the directory's group alone). Root, in a directory of its own that
// another account may write, refuses to run there. Any other run keeps its
// rights. True when they changed.
bool take_directory_rights(int directory);

}  // namespace teldir::base
