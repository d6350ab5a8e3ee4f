#pragma once

#include <cstdint>

namespace velmora {

// Counts the heap allocations of the program it is linked into, in every
// build type: each call of the C library's allocation functions (malloc,
// calloc, realloc and the aligned ones), where operator new and the
// system's allocation routines end. Sanitizer builds count through the
// sanitizer's allocation hooks, so that it keeps its own allocator; plain
// builds stand in for the C library's functions and forward to it.
namespace AllocationCounter {
// Of all threads.
uint64_t Count();
// Of the calling thread only, so that other threads' work can't disturb a
// test of the code it runs.
uint64_t ThreadCount();
}  // namespace AllocationCounter

}  // namespace velmora
