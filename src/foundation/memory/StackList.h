#pragma once

#include <type_traits>

namespace velmora {

// Raises the failure of an insertion into a full TStackList; defined with
// the exceptions, like ThrowOutOfMemoryException.
[[noreturn]] void ThrowStackListFull();

// A list of small plain items (pointers, mostly) in storage its owner
// provides, often on the stack, so that it never allocates: usable where
// allocating is not allowed. Inserting into a full list throws and leaves
// the list unchanged.
template <typename T>
class TStackList {
  static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= sizeof(void*));

 public:
  TStackList(T* storage, int capacity) : mCapacity(capacity), mpItems(storage) {}
  TStackList(const TStackList&) = delete;
  TStackList& operator=(const TStackList&) = delete;

  int Capacity() const { return mCapacity; }
  int Count() const { return mCount; }
  bool IsEmpty() const { return mCount == 0; }
  T& operator[](int index) { return mpItems[index]; }
  const T& operator[](int index) const { return mpItems[index]; }
  T* begin() { return mpItems; }
  T* end() { return mpItems + mCount; }
  const T* begin() const { return mpItems; }
  const T* end() const { return mpItems + mCount; }

  // `index` must lie in [0, Count()].
  TStackList& Insert(const T& item, int index) {
    if (mCapacity < mCount + 1) ThrowStackListFull();
    for (int i = mCount; i > index; --i) mpItems[i] = mpItems[i - 1];
    mpItems[index] = item;
    ++mCount;
    return *this;
  }
  TStackList& Append(const T& item) { return Insert(item, mCount); }

 private:
  int mCapacity;
  T* mpItems;
  int mCount = 0;
};

}  // namespace velmora
