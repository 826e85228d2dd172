#pragma once

#include <string>

namespace teldir::phonelist {

// Where the bytes of the list go, and how they take the place of the old
// list. A regular file (or a missing one) is replaced in one step: the new
// list is written to a new file in the same directory, flushed to disk and
// renamed over the old name, so that no reader, no second run and no killed
// run ever sees a mixed list. Anything else (a FIFO, a device) is written
// directly.
struct Replacement {
  std::string name;       // as the run names the list in failures
  std::string path;       // where the list ends up: the name, or where its links lead
  std::string directory;  // of `path`, where the new file is made
  bool direct = false;    // written directly, not replaced
  bool unnamed = false;   // the new file has no name until it is put in place
  std::string temporary;  // the new file's name, when it has one
  int fd = -1;
};

// Opens where the list called `name` goes, before anything is written. A
// symbolic link is followed only when it belongs to the user running the
// program or to the owner of its directory; an existing list must be
// writable by that user. The new file keeps an existing list's permission
// bits, and its owner and group where the process may set them.
void open_replacement(Replacement& replacement, const std::string& name);

// Flushes what was written to disk, puts it in place of the old list and
// closes the file. Each step is taken even when one before it failed.
void put_in_place(Replacement& replacement);

}  // namespace teldir::phonelist
