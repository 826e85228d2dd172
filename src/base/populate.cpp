#include "base/populate.h"

#include <cstdint>

#include <sys/mman.h>
#include <unistd.h>

namespace teldir::base {

void populate_for_writing(void* start, std::size_t size) noexcept {
#ifdef MADV_POPULATE_WRITE
  // A page or less is left to fault: its one or two faults cost no more
  // than the call. Otherwise every page it touches is made, those at
  // either end too, which hold the process's other memory as well: the
  // pages are made, none of their bytes is changed.
  const auto page = static_cast<std::size_t>(::getpagesize());
  if (size <= page) return;
  const std::size_t into_page = reinterpret_cast<std::uintptr_t>(start) & (page - 1);
  const std::size_t length = (into_page + size + page - 1) & ~(page - 1);
  ::madvise(static_cast<char*>(start) - into_page, length, MADV_POPULATE_WRITE);
#else
  static_cast<void>(start);
  static_cast<void>(size);
#endif
}

}  // namespace teldir::base
