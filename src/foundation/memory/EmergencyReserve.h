#pragma once

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace velmora {

// The area behind the emergency reserve: a run of blocks, each a 32-bit
// header followed by its bytes. A positive header is a free block of that
// many bytes, a negative one a used block of minus that many; the next
// header follows at offset + 4 + |header|. The first header starts as the
// area's full size, so it claims 4 bytes beyond the area that the allocation
// rule never hands out to a caller. Free blocks are merged with the free
// blocks behind them by the allocations that walk over them.
//
// Every byte of the area but the first header is 0xFC before the first
// block is handed out (filled then, see FillArea).
//
// One instance serves the process (see Memory.h); tests make their own over
// storage of their own.
class TEmergencyReserve {
 public:
  static constexpr int32_t kAreaSize = 4194304;
  // Storage an instance needs, 16-byte aligned: the area starts 12 bytes in
  // so that the bytes of every block are 16-byte aligned, and a tail covers
  // the 4 bytes the first header claims beyond the area.
  static constexpr size_t kStorageSize = 12 + kAreaSize + 4;

  // Runs once, on the first allocation from this reserve, under its lock.
  using TFirstUseHandler = void (*)();

  constexpr TEmergencyReserve(uint8_t* storage, TFirstUseHandler onFirstUse)
      : mpArea(storage + 12), mOnFirstUse(onFirstUse) {}
  TEmergencyReserve(const TEmergencyReserve&) = delete;
  TEmergencyReserve& operator=(const TEmergencyReserve&) = delete;

  // Lays out the area (once) and keeps the cushion, a heap block from
  // malloc that the first use gives back.
  void Init(void* cushion);
  // Frees the cushion if it is still held.
  void Shutdown();

  // A block of at least size bytes, 16-byte aligned; null for 0 or when
  // nothing fits. The request is rounded so that the blocks behind it stay
  // aligned too.
  void* Alloc(size_t size);
  // The block walk itself for an exact request of bytes: first fit over the
  // merged free blocks; a free block needs request + 4 bytes to be taken.
  // Requests that are not 12 modulo 16 leave later blocks unaligned.
  void* AllocBlock(int32_t request);
  // Marks the block free again; blocks already free are left alone.
  void Free(void* block);
  // A new block of the new size with the smaller of both sizes copied, the
  // old one freed; null (old block kept) when nothing fits. Size 0 frees.
  void* Realloc(void* block, size_t size);

  bool Contains(const void* block) const {
    const uint8_t* p = static_cast<const uint8_t*>(block);
    return p >= mpArea && p < mpArea + kAreaSize;
  }
  bool Warned() const { return mWarned.load(std::memory_order_acquire); }
  bool HoldsCushion();

  // For checks of the layout: the header at an offset of the area, and the
  // offset of the header in front of a block.
  int32_t HeaderAt(int32_t offset) const;
  int32_t HeaderOffsetOf(const void* block) const;

 private:
  class TLock;

  void LayOutArea();
  void FillArea();
  int32_t ReadHeader(int32_t offset) const;
  void WriteHeader(int32_t offset, int32_t header);

  uint8_t* mpArea;
  TFirstUseHandler mOnFirstUse;
  void* mpCushion = nullptr;
  bool mLaidOut = false;
  bool mFilled = false;
  std::atomic<bool> mWarned{false};
  // Recursive like the critical section it stands for: the first-use
  // handler may allocate again.
  pthread_mutex_t mMutex = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
};

}  // namespace velmora
