#pragma once

#include <cstddef>

namespace velmora {

// Writes every page of the range back with its own bytes, so that the
// kernel maps them in on this thread and not at their first use. No other
// thread may touch the range meanwhile; poisoned bytes are fine.
void TouchPages(void* begin, size_t count);

// Maps every page of the range in on this thread without reading or
// writing a byte of it, so another thread may use the range meanwhile.
// False when the kernel cannot (before Linux 5.14): nothing was mapped.
bool PopulatePages(void* begin, size_t count);

// The same for reading only, for code and read-only mappings of files
// (where a write would copy each page).
bool PopulateReadPages(const void* begin, size_t count);

// Drops from the process's resident memory the pages of the relocation
// table of the program or module that holds this code (MADV_DONTNEED: the
// mapping stays, and a later read brings them back from the file): the
// loader reads the table once, at the load. Only whole pages of a segment
// mapped without write permission. The number of bytes dropped.
size_t ReleaseRelocationPages();

// Asks the kernel to back the range's whole 2 MiB stretches with huge
// pages, before the range is first touched: a large block then maps in with
// a few faults instead of one per page. Smaller ranges are left alone.
void AdviseHugePages(void* begin, size_t count);

}  // namespace velmora
