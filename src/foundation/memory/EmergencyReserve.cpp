#include "foundation/memory/EmergencyReserve.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace velmora {

class TEmergencyReserve::TLock {
 public:
  explicit TLock(pthread_mutex_t& mutex) : mMutex(mutex) { pthread_mutex_lock(&mMutex); }
  ~TLock() { pthread_mutex_unlock(&mMutex); }
  TLock(const TLock&) = delete;
  TLock& operator=(const TLock&) = delete;

 private:
  pthread_mutex_t& mMutex;
};

// Copied bytewise: requests that are not multiples of 4 leave headers at
// unaligned offsets.
int32_t TEmergencyReserve::ReadHeader(int32_t offset) const {
  int32_t header;
  std::memcpy(&header, mpArea + offset, sizeof header);
  return header;
}

void TEmergencyReserve::WriteHeader(int32_t offset, int32_t header) {
  std::memcpy(mpArea + offset, &header, sizeof header);
}

void TEmergencyReserve::LayOutArea() {
  if (mLaidOut) return;
  WriteHeader(0, kAreaSize);
  mLaidOut = true;
}

// The area's pages stay untouched until the reserve is first used: a
// process that never runs short keeps its 4 MiB out of its resident
// memory. The static storage was charged when the module was mapped, so
// filling it then asks nothing of the heap.
void TEmergencyReserve::FillArea() {
  if (mFilled) return;
  std::memset(mpArea + 4, 0xFC, kAreaSize - 4);
  mFilled = true;
}

void TEmergencyReserve::Init(void* cushion) {
  TLock lock(mMutex);
  LayOutArea();
  if (!cushion) return;
  if (mWarned.load(std::memory_order_relaxed) || mpCushion) {
    std::free(cushion);
    return;
  }
  mpCushion = cushion;
}

void TEmergencyReserve::Shutdown() {
  TLock lock(mMutex);
  std::free(mpCushion);
  mpCushion = nullptr;
}

bool TEmergencyReserve::HoldsCushion() {
  TLock lock(mMutex);
  return mpCushion != nullptr;
}

void* TEmergencyReserve::Alloc(size_t size) {
  if (size == 0) return nullptr;
  // Larger than the area: nothing can fit, but it still counts as a use.
  if (size > static_cast<size_t>(kAreaSize)) return AllocBlock(kAreaSize);
  // Header plus bytes a multiple of 16 keeps every later block aligned.
  const size_t rounded = ((size + 4 + 15) & ~size_t(15)) - 4;
  return AllocBlock(static_cast<int32_t>(rounded));
}

void* TEmergencyReserve::AllocBlock(int32_t request) {
  if (request <= 0) return nullptr;
  TLock lock(mMutex);
  LayOutArea();
  FillArea();

  if (!mWarned.load(std::memory_order_relaxed)) {
    mWarned.store(true, std::memory_order_release);
    std::free(mpCushion);
    mpCushion = nullptr;
    if (mOnFirstUse) mOnFirstUse();
  }

  const int64_t needed = int64_t(request) + 4;
  int32_t offset = 0;
  while (offset < kAreaSize) {
    int32_t header = ReadHeader(offset);
    if (header > 0) {
      for (int32_t next = offset + 4 + header; next < kAreaSize; next = offset + 4 + header) {
        const int32_t following = ReadHeader(next);
        if (following <= 0) break;
        header += following + 4;
      }
      WriteHeader(offset, header);
      if (header >= needed) {
        if (header > needed) {
          WriteHeader(offset + 4 + request, header - request - 4);
          WriteHeader(offset, -request);
        } else {
          WriteHeader(offset, -header);
        }
        return mpArea + offset + 4;
      }
    }
    offset += (header < 0 ? -header : header) + 4;
  }
  return nullptr;
}

void TEmergencyReserve::Free(void* block) {
  if (!block) return;
  TLock lock(mMutex);
  const int32_t offset = HeaderOffsetOf(block);
  const int32_t header = ReadHeader(offset);
  if (header < 0) WriteHeader(offset, -header);
}

void* TEmergencyReserve::Realloc(void* block, size_t size) {
  if (size == 0) {
    Free(block);
    return nullptr;
  }
  void* grown = Alloc(size);
  if (!grown) return nullptr;
  const int32_t oldSize = -HeaderAt(HeaderOffsetOf(block));
  std::memcpy(grown, block, std::min(static_cast<size_t>(oldSize), size));
  Free(block);
  return grown;
}

int32_t TEmergencyReserve::HeaderAt(int32_t offset) const { return ReadHeader(offset); }

int32_t TEmergencyReserve::HeaderOffsetOf(const void* block) const {
  return static_cast<int32_t>(static_cast<const uint8_t*>(block) - mpArea) - 4;
}

}  // namespace velmora
