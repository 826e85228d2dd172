#pragma once

#include <cstddef>

namespace teldir::base {

// Gives the memory at `start` its pages at once, ready to be written,
// rather than one fault at a time as a read or a copy first reaches each.
// Only a hint: where the system cannot, the pages come as they are reached.
void populate_for_writing(void* start, std::size_t size) noexcept;

}  // namespace teldir::base
