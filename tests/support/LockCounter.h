#pragma once

#include <cstdint>

namespace velmora {

// Counts the mutex locks (pthread_mutex_lock and pthread_mutex_trylock) that
// code of this test binary takes, per thread. Every lock of the project
// (TCriticalSection, std::mutex) goes through these two.
namespace LockCounter {
// The locks the calling thread has taken so far.
uint64_t ThreadCount();
}  // namespace LockCounter

}  // namespace velmora
