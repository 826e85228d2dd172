#pragma once

namespace teldir::base {

// Gives `to` exactly the extended attributes of `from` that this process
// can see, an access ACL and a security label among them: those `from`
// lacks are removed, the others set where they differ. False when one
// cannot be read, set or removed; `to` may then hold some of them.
bool copy_extended_attributes(int from, int to);

}  // namespace teldir::base
