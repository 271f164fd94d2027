// Memory mapped straight from the kernel on huge-page boundaries and advised to use huge
// pages: a large block that is filled at once then costs a handful of page faults instead
// of one per small page, and it arrives zero-filled.
#pragma once
#include <cstddef>

namespace platform {

inline constexpr size_t kHugePageSize = size_t{2} << 20;

// Zeroed memory of length bytes, a multiple of kHugePageSize, starting on a huge-page
// boundary; null when the system has no memory for it. Released with munmap. Huge pages
// are only a hint: without them the block is still zeroed memory on small pages.
void* MapHugePages(size_t length);

}  // namespace platform
