#pragma once

#include <atomic>
#include <cstdint>

#include "foundation/text/String.h"

// The counted buffer behind TString; only the text code sees it.
class TString::TStringBuffer {
 public:
  // A buffer holding the first `length` units of the text (null for none)
  // and a terminator, with room for at least length + 1 units. Allocation
  // failures raise TOutOfMemoryException; nothing leaks.
  static TStringBuffer* Create(const char16_t* text, int length, int capacity);

  void AddReference() { mCount.fetch_add(1, std::memory_order_relaxed); }
  void ReleaseReference() {
    if (mCount.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }
  int64_t ReferenceCount() const { return mCount.load(std::memory_order_acquire); }

  char16_t* mpChars;
  int32_t mCapacity;

 private:
  TStringBuffer(char16_t* chars, int32_t capacity) : mpChars(chars), mCapacity(capacity) {}
  ~TStringBuffer();

  std::atomic<int64_t> mCount{0};
};
