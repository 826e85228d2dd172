#include "base/populate.h"

#include <cstdint>

#include <sys/mman.h>
#include <unistd.h>

namespace teldir::base {

void populate_for_writing(void* start, std::size_t size) noexcept {
#ifdef MADV_POPULATE_WRITE
  // Whole pages only: the partial ones at either end are left to fault.
  const auto page = static_cast<std::size_t>(::getpagesize());
  const std::size_t into_page = reinterpret_cast<std::uintptr_t>(start) & (page - 1);
  const std::size_t to_whole_page = into_page == 0 ? 0 : page - into_page;
  if (size <= to_whole_page) return;
  const std::size_t whole_pages = (size - to_whole_page) & ~(page - 1);
  if (whole_pages > 0) ::madvise(static_cast<char*>(start) + to_whole_page, whole_pages, MADV_POPULATE_WRITE);
#else
  static_cast<void>(start);
  static_cast<void>(size);
#endif
}

}  // namespace teldir::base
