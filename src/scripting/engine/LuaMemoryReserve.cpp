/*
 * Serves Lua's allocation calls from one fixed piece of memory. LuaAllocate is the callback handed
 * to Lua; it gets blocks from Allocate, which reuses a freed block of the size class or cuts a new
 * one, and returns them through Free. The class in the header before each payload tells Free which
 * list a block belongs to.
 */
#include "scripting/engine/LuaMemoryReserve.h"

#include <cstring>

namespace velmora {

namespace {

// Each block starts with its size class; the payload follows 16-aligned.
constexpr size_t kLuaBlockHeader = 16;
constexpr size_t kLuaSmallestBlock = 16;

// Rounds up to a power of two: 16 bytes give class 0, 17 give class 1 (32 bytes), 100 give class 3
// (128 bytes).
int LuaSizeClass(size_t size) {
  int sizeClass = 0;
  for (size_t capacity = kLuaSmallestBlock; capacity < size; capacity <<= 1) {
    ++sizeClass;
  }
  return sizeClass;
}

size_t LuaClassCapacity(int sizeClass) { return kLuaSmallestBlock << sizeClass; }

int& LuaBlockClass(void* payload) {
  return *reinterpret_cast<int*>(static_cast<std::byte*>(payload) - kLuaBlockHeader);
}

}  // namespace

TLuaMemoryReserve::TLuaMemoryReserve(size_t bytes)
    : mpMemory(new std::byte[bytes + kLuaBlockHeader]), mSize(bytes) {}

TLuaMemoryReserve::~TLuaMemoryReserve() = default;

void* TLuaMemoryReserve::LuaAllocate(void* context, void* block, size_t oldSize, size_t newSize) {
  auto* reserve = static_cast<TLuaMemoryReserve*>(context);
  if (newSize == 0) {
    reserve->Free(block);
    return nullptr;
  }
  if (block && newSize <= LuaClassCapacity(LuaBlockClass(block))) {
    // Shrinking never fails, as Lua expects; the block keeps its class.
    return block;
  }
  void* grown = reserve->Allocate(newSize);
  if (grown && block) {
    std::memcpy(grown, block, oldSize < newSize ? oldSize : newSize);
    reserve->Free(block);
  }
  return grown;
}

void* TLuaMemoryReserve::Allocate(size_t size) {
  const int sizeClass = LuaSizeClass(size);
  if (sizeClass >= kClassCount) {
    mExhausted = true;
    return nullptr;
  }
  void* payload = mFreeLists[sizeClass];
  if (payload) {
    // A free block's first bytes hold the pointer to the next free one, which becomes the new list
    // head. The header still holds the class from the first cut.
    std::memcpy(&mFreeLists[sizeClass], payload, sizeof(void*));
  } else {
    const size_t needed = kLuaBlockHeader + LuaClassCapacity(sizeClass);
    // mUsed never exceeds mSize, so this subtraction cannot wrap.
    if (mSize - mUsed < needed) {
      mExhausted = true;
      return nullptr;
    }
    // The memory is 16-aligned by new[]; every block is a multiple of 16.
    payload = mpMemory.get() + mUsed + kLuaBlockHeader;
    mUsed += needed;
    LuaBlockClass(payload) = sizeClass;
  }
  mBytesInUse += LuaClassCapacity(sizeClass);
  return payload;
}

void TLuaMemoryReserve::Free(void* block) {
  if (!block) {
    return;
  }
  const int sizeClass = LuaBlockClass(block);
  mBytesInUse -= LuaClassCapacity(sizeClass);
  std::memcpy(block, &mFreeLists[sizeClass], sizeof(void*));
  mFreeLists[sizeClass] = block;
}

}  // namespace velmora
