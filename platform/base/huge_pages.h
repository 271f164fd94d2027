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

// Address space of length bytes (a multiple of kHugePageSize) starting on a huge-page
// boundary, reserved only: nothing in it can be read or written, and it does not count
// against the system's memory, until parts of it are committed. Null when refused.
void* ReserveHugePageRange(size_t length);

// Makes part of a reserved range (huge-page aligned, a multiple of kHugePageSize) zeroed,
// writable memory advised to use huge pages, as MapHugePages gives; false when the system
// has no memory for it.
bool CommitHugePages(void* start, size_t length);
// CommitHugePages without the advice: small pages, each zeroed and resident only once it
// is first touched.
bool CommitSmallPages(void* start, size_t length);

}  // namespace platform
