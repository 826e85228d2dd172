#include "base/populate.h"

#include <cstdint>

#include <sys/mman.h>
#include <unistd.h>

namespace teldir::base {

void populate_for_writing(void* start, std::size_t size) noexcept {
#ifdef MADV_POPULATE_WRITE
  // Whole pages only: the partial ones at either end are left to fault.
  const auto page = static_cast<std::uintptr_t>(::getpagesize());
  const auto from = (reinterpret_cast<std::uintptr_t>(start) + page - 1) & ~(page - 1);
  const auto to = (reinterpret_cast<std::uintptr_t>(start) + size) & ~(page - 1);
  if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#else
  static_cast<void>(start);
  static_cast<void>(size);
#endif
}

}  // namespace teldir::base
