/*
 * Checks how the fixed-size array manages its block: when it is kept, replaced or released, and
 * what happens to the elements. A recording heap shows the order, tags and sizes of the heap
 * calls, a failing heap forces the fallback to the emergency reserve, and counted objects show
 * when references are dropped.
 */
#include "foundation/memory/Array.h"

#include <gtest/gtest.h>

#include "foundation/memory/ReferenceCountable.h"
#include "foundation/text/String.h"
#include "foundation/memory/AliveCounted.h"
#include "foundation/memory/TestHeaps.h"

namespace velmora {

namespace {

TEST(Array, SetSizeKeepsTheBlockOnlyForTheSameSize) {
  TArray<int> array(4);
  for (int i = 0; i < 4; ++i) array[i] = i + 10;
  const int* block = array.Data();
  array.SetSize(4);
  EXPECT_EQ(array.Data(), block);
  EXPECT_EQ(array[3], 13);

  // Recording starts after the first allocation, so the resize below accounts for both records: a
  // free, then a request for six ints. With the old block gone first, its contents cannot be
  // carried over.
  TRecordingHeapScope heap;
  array.SetSize(6);
  EXPECT_EQ(array.Size(), 6);
  const auto& records = TRecordingHeapScope::Records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].mCall, "free") << "the old block goes first";
  EXPECT_EQ(records[1].mTag, "TDefaultArrayAllocator<int>");
  EXPECT_EQ(records[1].mSize, 6 * sizeof(int));

  array.SetSize(0);
  EXPECT_EQ(array.Data(), nullptr);
  EXPECT_EQ(array.Size(), 0);
  TArray<int> none(0);
  EXPECT_EQ(none.Data(), nullptr);
}

TEST(Array, ReallocateAndEnsureSizeKeepTheContents) {
  TArray<char> bytes(3);
  bytes[0] = 'a';
  bytes[1] = 'b';
  bytes[2] = 'c';
  // EnsureSize only grows: asking for 2 leaves the size at 3. Reallocate takes the size as given
  // and cuts the array to its first elements.
  bytes.EnsureSize(2);
  EXPECT_EQ(bytes.Size(), 3);
  bytes.EnsureSize(5);
  EXPECT_EQ(bytes.Size(), 5);
  EXPECT_EQ(bytes[2], 'c');
  bytes.Reallocate(2);
  EXPECT_EQ(bytes.Size(), 2);
  EXPECT_EQ(bytes[1], 'b');
}

TEST(Array, CopiesAreDeep) {
  TArray<TString> strings(2);
  EXPECT_TRUE(strings[0].IsEmpty());
  strings[0] = u"x";
  strings[1] = u"y";
  TArray<TString> copy(strings);
  copy[0] = u"changed";
  EXPECT_EQ(strings[0], u"x");
  copy = strings;
  EXPECT_EQ(copy[0], u"x");
  // Self-assignment must not release the elements before they are read.
  copy = *&copy;
  EXPECT_EQ(copy.Size(), 2);

  TArray<TString> other;
  other = strings;
  EXPECT_EQ(other[1], u"y");
  TArray<TString> moved(std::move(other));
  EXPECT_EQ(other.Size(), 0);
  EXPECT_EQ(moved[1], u"y");

  // Resizing a string array gives empty strings.
  moved.SetSize(3);
  for (const TString& s : moved) EXPECT_TRUE(s.IsEmpty());
  moved.Fill(u"f");
  EXPECT_EQ(moved[2], u"f");
}

TEST(Array, EmptyReleasesTheElements) {
  int alive = 0;
  // Both slots refer to one object, so the count is 1, and it falls to 0 only when Empty has
  // dropped both references.
  TArray<TPtr<TAliveCounted>> pointers(2);
  pointers[0] = new TAliveCounted(&alive);
  pointers[1] = pointers[0];
  EXPECT_EQ(alive, 1);
  pointers.Empty();
  EXPECT_EQ(alive, 0);
  EXPECT_EQ(pointers.Size(), 0);
}

template <int Alignment>
void CheckAlignedArrays() {
  using TAligned = TArray<float, TAlignedAllocator<float, Alignment>>;
  TRecordingHeapScope heap;
  // Sizes 1 and 3 take 4 and 12 bytes, less than either alignment tested, so the alignment cannot
  // come from the size.
  for (int size : {1, 3, 64, 1000}) {
    TAligned array(size);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(array.Data()) % Alignment, 0u) << size;
    array.Fill(0.5f);
    EXPECT_EQ(array[size - 1], 0.5f);
  }
  const auto& records = TRecordingHeapScope::Records();
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records[0].mCall, "aligned");
  // The extra parentheses keep the comma between the template arguments from splitting the macro's
  // arguments.
  EXPECT_EQ(records[0].mTag, (TAlignedAllocator<float, Alignment>::Tag()));
}

TEST(Array, AlignedAllocatorAlignsAndTags) {
  CheckAlignedArrays<16>();
  CheckAlignedArrays<32>();
  EXPECT_STREQ((TAlignedAllocator<float, 32>::Tag()), "TAlignedAllocator<float, 32>");
  EXPECT_STREQ(TAlignedAllocator<double>::Tag(), "TAlignedAllocator<double>");

  // Aligned blocks of the reserve when the heap fails.
  TFailingHeapScope failing;
  // The reserve's own tests promise 16-byte alignment only, so a 32-byte boundary has to be
  // arranged on top of that. The array is destroyed before the failing scope ends, so its block is
  // also returned while the heap still fails.
  TArray<double, TAlignedAllocator<double, 32>> fallback(100);
  EXPECT_TRUE(IsEmergencyReserveBlock(fallback.Data()));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(fallback.Data()) % 32, 0u);
}

}  // namespace

}  // namespace velmora
