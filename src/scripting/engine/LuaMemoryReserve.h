#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "scripting/engine/ScriptingEngine.h"

namespace velmora {

// Memory for an interpreter reserved up front, off the audio thread, so that
// scripts called on the audio thread take nothing from the heap. Blocks come
// in power-of-two sizes from free lists, then from the untouched rest; an
// exhausted reserve refuses, which Lua reports as its memory error. One
// interpreter at a time uses it, without a lock.
class TLuaMemoryReserve {
 public:
  explicit TLuaMemoryReserve(size_t bytes);
  ~TLuaMemoryReserve();
  TLuaMemoryReserve(const TLuaMemoryReserve&) = delete;
  TLuaMemoryReserve& operator=(const TLuaMemoryReserve&) = delete;

  // For the engine's constructor.
  TScriptingEngine::TAllocator Allocator() { return {&LuaAllocate, this}; }

  size_t BytesInUse() const { return mBytesInUse; }
  // Whether a block was ever refused: freed blocks stay in their size
  // classes, so such a reserve may refuse again with room to spare.
  bool WasExhausted() const { return mExhausted; }

 private:
  static constexpr int kClassCount = 28;  // 16 bytes to 1 GiB

  static void* LuaAllocate(void* context, void* block, size_t oldSize, size_t newSize);
  void* Allocate(size_t size);
  void Free(void* block);

  std::unique_ptr<std::byte[]> mpMemory;
  size_t mSize;
  size_t mUsed = 0;
  size_t mBytesInUse = 0;
  bool mExhausted = false;
  void* mFreeLists[kClassCount] = {};
};

// Holds the reserve of a TReservedScriptingEngine: a base made before the
// interpreter and destroyed after it.
class TLuaMemoryReserveHolder {
 protected:
  explicit TLuaMemoryReserveHolder(size_t bytes) : mReserve(bytes) {}
  TLuaMemoryReserve mReserve;
};

// An engine whose interpreter takes all its memory from a reserve of its
// own, so that its calls on the audio thread never reach the heap.
class TReservedScriptingEngine : private TLuaMemoryReserveHolder, public TScriptingEngine {
 public:
  explicit TReservedScriptingEngine(size_t bytes)
      : TLuaMemoryReserveHolder(bytes), TScriptingEngine(mReserve.Allocator()) {}

  const TLuaMemoryReserve& Reserve() const { return mReserve; }
};

}  // namespace velmora
