#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <utility>

#include "foundation/memory/Allocators.h"

namespace velmora {

// Capacity a list grows to when an insertion finds it full. Large elements
// grow one slot at a time; small ones geometrically, by a factor that falls
// as the list gets longer. Products are taken in float and truncated.
inline int ComputeGrownCapacity(size_t elementSize, int count) {
  if (elementSize >= 100) return count + 1;
  const float n = static_cast<float>(count);
  if (count >= 10000) return static_cast<int>(n * 1.05f);
  if (count >= 1000) return static_cast<int>(n * 1.15f);
  if (count >= 100) return static_cast<int>(n * 1.25f);
  if (count >= 10) return static_cast<int>(n * 1.5f);
  if (count >= 1) return count + 2;
  return 1;
}

// ---- sorting: introsort with insertion sort below 33 elements and heap
// sort once the depth budget is used up; not stable

template <typename T, typename TLess>
void InsertionSortRange(T* items, int count, TLess less) {
  for (int i = 1; i < count; ++i) {
    if (!less(items[i], items[i - 1])) continue;
    T moving(std::move(items[i]));
    int j = i;
    do {
      items[j] = std::move(items[j - 1]);
      --j;
    } while (j > 0 && less(moving, items[j - 1]));
    items[j] = std::move(moving);
  }
}

// Hoare partition around the median of the first, middle and last element;
// returns the split: [0, split) <= pivot <= [split, count), both non-empty.
template <typename T, typename TLess>
int PartitionRange(T* items, int count, TLess less) {
  using std::swap;
  const int mid = (count - 1) / 2;
  if (less(items[mid], items[0])) swap(items[mid], items[0]);
  if (less(items[count - 1], items[mid])) {
    swap(items[count - 1], items[mid]);
    if (less(items[mid], items[0])) swap(items[mid], items[0]);
  }
  const T pivot(items[mid]);
  int i = -1;
  int j = count;
  for (;;) {
    do ++i; while (less(items[i], pivot));
    do --j; while (less(pivot, items[j]));
    if (i >= j) return j + 1;
    swap(items[i], items[j]);
  }
}

// budget < 0 starts with the element count.
template <typename T, typename TLess>
void IntroSortRange(T* items, int count, TLess less, int budget = -1) {
  if (budget < 0) budget = count;
  while (count > 32) {
    if (budget <= 0) {
      std::make_heap(items, items + count, less);
      std::sort_heap(items, items + count, less);
      return;
    }
    budget = budget / 2 + budget / 4;
    const int split = PartitionRange(items, count, less);
    // Recurse into the smaller side, loop on the larger one.
    if (split < count - split) {
      IntroSortRange(items, split, less, budget);
      items += split;
      count -= split;
    } else {
      IntroSortRange(items + split, count - split, less, budget);
      count = split;
    }
  }
  InsertionSortRange(items, count, less);
}

// The growable list {capacity, count, data}. For element types with
// construction every slot of the capacity holds a constructed element and
// the slots from count up hold default values; for plain types they are
// undefined. Element addresses change when the list grows. Indices outside
// [0, count) ([0, count] for insertion) are the caller's fault.
template <typename T, typename TAllocator = TDefaultArrayAllocator<T>>
class TList {
 public:
  TList() noexcept = default;
  TList(const TList& other) { CopyFrom(other.mpData, other.mCount); }
  TList(TList&& other) noexcept
      : mCapacity(other.mCapacity), mCount(other.mCount), mpData(other.mpData) {
    other.mCapacity = other.mCount = 0;
    other.mpData = nullptr;
  }
  ~TList() { ReleaseAll(); }

  // A list holding one copy of the element, capacity 1.
  static TList ConstructWithElement(const T& element) {
    TList list;
    list.Reserve(1);
    list.mpData[0] = element;
    list.mCount = 1;
    return list;
  }

  TList& operator=(const TList& other) {
    if (this != &other) CopyFrom(other.mpData, other.mCount);
    return *this;
  }
  TList& operator=(TList&& other) noexcept {
    if (this != &other) {
      ReleaseAll();
      std::swap(mCapacity, other.mCapacity);
      std::swap(mCount, other.mCount);
      std::swap(mpData, other.mpData);
    }
    return *this;
  }
  void Assign(const TList& other) { *this = other; }

  // ---- access

  int Count() const { return mCount; }
  int Capacity() const { return mCapacity; }
  bool IsEmpty() const { return mCount == 0; }
  T* Data() { return mpData; }
  const T* Data() const { return mpData; }

  T& operator[](int index) { return mpData[index]; }
  const T& operator[](int index) const { return mpData[index]; }
  T& First() { return mpData[0]; }
  const T& First() const { return mpData[0]; }
  T& Last() { return mpData[mCount - 1]; }
  const T& Last() const { return mpData[mCount - 1]; }

  T* begin() { return mpData; }
  T* end() { return mpData + mCount; }
  const T* begin() const { return mpData; }
  const T* end() const { return mpData + mCount; }

  // ---- insertion

  // Inserts a copy at index (count appends). The element may live in this
  // list.
  void Insert(const T& element, int index) {
    T copy(element);
    if (mCapacity < mCount + 1) Reserve(ComputeGrownCapacity(sizeof(T), mCount));
    ShiftUp(index, 1);
    mpData[index] = std::move(copy);
    ++mCount;
  }
  void Append(const T& element) { Insert(element, mCount); }

  // Inserts count elements starting at items (which may point into this
  // list) at index, growing at most once.
  void InsertRange(const T* items, int count, int index) {
    if (count <= 0) return;
    if (std::less<const T*>()(items, mpData + mCapacity) &&
        std::less<const T*>()(mpData, items + count)) {
      TList copy;
      copy.CopyFrom(items, count);
      InsertRange(copy.mpData, count, index);
      return;
    }
    if (mCapacity < mCount + count)
      Reserve(std::max(mCount + count, ComputeGrownCapacity(sizeof(T), mCount)));
    ShiftUp(index, count);
    std::copy(items, items + count, mpData + index);
    mCount += count;
  }
  void InsertListAt(const TList& list, int index) { InsertRange(list.mpData, list.mCount, index); }
  void AppendList(const TList& list) { InsertRange(list.mpData, list.mCount, mCount); }

  // ---- removal; the capacity never shrinks

  // A removed element with construction is reset in its slot at once, so a
  // string or pointer drops its reference.
  void RemoveAt(int index) {
    if constexpr (kIsPlainElement<T>) {
      std::copy(mpData + index + 1, mpData + mCount, mpData + index);
    } else {
      std::move(mpData + index + 1, mpData + mCount, mpData + index);
      mpData[mCount - 1] = T();
    }
    --mCount;
  }
  void RemoveFirst() { RemoveAt(0); }
  void RemoveLast() { RemoveAt(mCount - 1); }

  // Removes the first element equal to the given one.
  bool Remove(const T& element) {
    const int index = IndexOf(element);
    if (index == -1) return false;
    RemoveAt(index);
    return true;
  }

  // Count 0; storage and the old slot contents stay for reuse.
  void ClearCount() {
    if (mpData) mCount = 0;
  }

  // Destroys every slot and frees the storage.
  void ReleaseAll() {
    TAllocator::Free(mpData, mCapacity);
    mpData = nullptr;
    mCapacity = mCount = 0;
  }

  // Capacity to at least n; the elements move to a new block.
  void Reserve(int n) {
    if (mCapacity >= n) return;
    T* block = TAllocator::Allocate(n);
    if constexpr (kIsPlainElement<T>) {
      if (mCount) CopyBytes(block, mpData, sizeof(T) * static_cast<size_t>(mCount));
    } else {
      std::move(mpData, mpData + mCount, block);
    }
    TAllocator::Free(mpData, mCapacity);
    mpData = block;
    mCapacity = n;
  }

  // ---- search and comparison

  int IndexOf(const T& element) const {
    for (int i = 0; i < mCount; ++i)
      if (mpData[i] == element) return i;
    return -1;
  }
  bool Contains(const T& element) const { return IndexOf(element) != -1; }

  // Bisection in a list sorted ascending; -1 when absent.
  int IndexOfSorted(const T& element) const {
    int low = 0;
    int high = mCount - 1;
    while (low <= high) {
      const int mid = low + (high - low) / 2;
      if (mpData[mid] < element)
        low = mid + 1;
      else if (element < mpData[mid])
        high = mid - 1;
      else
        return mid;
    }
    return -1;
  }

  bool operator==(const TList& other) const {
    return mCount == other.mCount && std::equal(begin(), end(), other.begin());
  }
  bool operator!=(const TList& other) const { return !(*this == other); }
  bool Differs(const TList& other) const { return *this != other; }

  // ---- sorting (ascending, not stable)

  void Sort() { Sort([](const T& a, const T& b) { return a < b; }); }
  template <typename TLess>
  void Sort(TLess less) {
    IntroSortRange(mpData, mCount, less);
  }

 private:
  // Makes room for count elements at index by moving the tail up; the
  // capacity must suffice.
  void ShiftUp(int index, int count) {
    if constexpr (kIsPlainElement<T>) {
      MoveBytes(mpData + index + count, mpData + index,
                sizeof(T) * static_cast<size_t>(mCount - index));
    } else {
      std::move_backward(mpData + index, mpData + mCount, mpData + mCount + count);
    }
  }

  void CopyFrom(const T* items, int count) {
    if (mCapacity < count) {
      // Fresh storage first, so a failed allocation leaves the list alone.
      TList fresh;
      fresh.Reserve(count);
      std::copy(items, items + count, fresh.mpData);
      fresh.mCount = count;
      *this = std::move(fresh);
      return;
    }
    std::copy(items, items + count, mpData);
    if constexpr (!kIsPlainElement<T>) {
      for (int i = count; i < mCount; ++i) mpData[i] = T();
    }
    mCount = count;
  }

  int32_t mCapacity = 0;
  int32_t mCount = 0;
  T* mpData = nullptr;
};

// Two public members in this order; lists of pairs are the small maps and
// tables of the system.
template <typename TFirst, typename TSecond>
struct TPair {
  TFirst mFirst{};
  TSecond mSecond{};

  bool operator==(const TPair& other) const {
    return mFirst == other.mFirst && mSecond == other.mSecond;
  }
  bool operator!=(const TPair& other) const { return !(*this == other); }
};

}  // namespace velmora
