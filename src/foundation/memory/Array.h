#pragma once

#include <algorithm>
#include <cstdint>

#include "foundation/memory/Allocators.h"

namespace velmora {

// A block of size elements, all in use, whose size is set as a whole. Element
// types with construction are default-constructed when the block is made;
// plain ones are undefined until written.
template <typename T, typename TAllocator = TDefaultArrayAllocator<T>>
class TArray {
 public:
  TArray() noexcept = default;
  explicit TArray(int size) { SetSize(size); }
  TArray(const TArray& other) { CopyFrom(other); }
  TArray(TArray&& other) noexcept : mpData(other.mpData), mSize(other.mSize) {
    other.mpData = nullptr;
    other.mSize = 0;
  }
  ~TArray() { Empty(); }

  TArray& operator=(const TArray& other) {
    if (this != &other) CopyFrom(other);
    return *this;
  }
  TArray& operator=(TArray&& other) noexcept {
    if (this != &other) {
      Empty();
      std::swap(mpData, other.mpData);
      std::swap(mSize, other.mSize);
    }
    return *this;
  }

  int Size() const { return mSize; }
  bool IsEmpty() const { return mSize == 0; }
  T* Data() { return mpData; }
  const T* Data() const { return mpData; }
  T& operator[](int index) { return mpData[index]; }
  const T& operator[](int index) const { return mpData[index]; }
  T* begin() { return mpData; }
  T* end() { return mpData + mSize; }
  const T* begin() const { return mpData; }
  const T* end() const { return mpData + mSize; }

  // A new block of size elements; the old contents are dropped. The same
  // size keeps block and contents.
  void SetSize(int size) {
    if (size == mSize) return;
    // The old block goes first so that a large buffer is not held twice.
    Empty();
    if (size > 0) {
      mpData = TAllocator::Allocate(size);
      mSize = size;
    }
  }

  // A block of exactly size elements that starts with the old contents.
  void Reallocate(int size) {
    if (size == mSize) return;
    TArray grown;
    grown.SetSize(size);
    std::copy(mpData, mpData + std::min(size, mSize), grown.mpData);
    *this = std::move(grown);
  }
  // Grows to at least size elements, keeping the contents.
  void EnsureSize(int size) {
    if (mSize < size) Reallocate(size);
  }

  // Destroys the elements, frees the block, size 0.
  void Empty() {
    TAllocator::Free(mpData, mSize);
    mpData = nullptr;
    mSize = 0;
  }

  void Fill(const T& value) { std::fill(mpData, mpData + mSize, value); }

 private:
  void CopyFrom(const TArray& other) {
    if (mSize != other.mSize) {
      TArray fresh;
      fresh.SetSize(other.mSize);
      *this = std::move(fresh);
    }
    std::copy(other.mpData, other.mpData + other.mSize, mpData);
  }

  T* mpData = nullptr;
  int32_t mSize = 0;
};

}  // namespace velmora
