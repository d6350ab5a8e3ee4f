#pragma once

#include <cstdint>

namespace velmora {

// Counts heap allocations made by this test binary: every operator new, and
// under the address sanitizer every malloc as well (through its hooks, so
// the sanitizer keeps its own allocator).
namespace AllocationCounter {
uint64_t Count();
}

}  // namespace velmora
