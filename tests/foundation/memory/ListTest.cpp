/*
 * Checks the growable list: its growth rule, the order of elements under insertion and removal,
 * the lifetime of what its slots hold, copying and moving, searching and sorting. Several tests
 * look past the count into the raw slots, because the list keeps spare capacity and must not hold
 * on to removed elements there. Others pass the list parts of itself, where growing or shifting
 * moves the source. Sorting is compared with the standard library and, by counting comparisons,
 * with the algorithm expected for the length.
 */
#include "foundation/memory/List.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "foundation/memory/ReferenceCountable.h"
#include "foundation/text/Exceptions.h"
#include "foundation/text/String.h"
#include "foundation/memory/AliveCounted.h"
#include "foundation/memory/TestHeaps.h"

namespace velmora {

namespace {

// 100 bytes is the size from which the list grows by one element at a time.
struct TLarge {
  char mBytes[100];
};

// Below 100 bytes an empty list gets 1 slot and counts up to 9 gain 2. From 10 the factor is 1.5,
// from 100 it is 1.25, from 1000 it is 1.15 and from 10000 it is 1.05, rounded down: 99 gives 148
// and 9999 gives 11498. From 100 bytes on, one slot is added whatever the count.
TEST(ListGrowth, CapacityRuleTable) {
  struct TCase {
    size_t mElementSize;
    int mCount;
    int mGrown;
  } const cases[] = {
      {4, 0, 1},        {4, 1, 3},          {4, 9, 11},       {4, 10, 15},
      {4, 11, 16},      {4, 99, 148},       {4, 100, 125},    {4, 121, 151},
      {4, 999, 1248},   {4, 1000, 1150},    {4, 9999, 11498}, {4, 10000, 10500},
      {4, 123457, 129629}, {99, 10, 15},    {100, 0, 1},      {100, 10, 11},
      {100, 10000, 10001}, {4096, 5, 6},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(ComputeGrownCapacity(c.mElementSize, c.mCount), c.mGrown)
        << c.mElementSize << " bytes, count " << c.mCount;
}

TEST(ListGrowth, AppendingWalksTheGrowthSequence) {
  TList<int> list;
  std::vector<int> capacities;
  for (int i = 0; i < 152; ++i) {
    list.Append(i);
    if (capacities.empty() || capacities.back() != list.Capacity()) capacities.push_back(list.Capacity());
  }
  // Each step applies the rule to a full list: 81 gives 121, 121 gives 151, and the 152nd element
  // forces 188.
  EXPECT_EQ(capacities, (std::vector<int>{1, 3, 5, 7, 9, 11, 16, 24, 36, 54, 81, 121, 151, 188}));
  for (int i = 0; i < 152; ++i) ASSERT_EQ(list[i], i);

  TList<TLarge> large;
  for (int i = 1; i <= 5; ++i) {
    large.Append(TLarge{});
    EXPECT_EQ(large.Capacity(), i);
  }
}

TEST(ListGrowth, FailedGrowthLeavesTheListAsItWas) {
  TList<int> list;
  list.Append(7);
  {
    // The scope ends before the checks, so the list is read and destroyed on the normal heap. For
    // the list to survive, Reserve must obtain the new block before it gives up the old one.
    TFailingHeapScope heap;
    // 4 MiB: too large for the reserve.
    EXPECT_THROW(list.Reserve(1 << 20), TOutOfMemoryException);
  }
  EXPECT_EQ(list.Capacity(), 1);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list[0], 7);
}

TEST(ListGrowth, BlocksAreTaggedWithTheAllocatorsName) {
  TRecordingHeapScope heap;
  TList<int> list;
  list.Append(1);
  TList<TString> strings;
  strings.Reserve(4);
  // Neither list had a block to free, so the first two records are their first allocations.
  const auto& records = TRecordingHeapScope::Records();
  ASSERT_GE(records.size(), 2u);
  EXPECT_EQ(records[0].mTag, "TDefaultArrayAllocator<int>");
  EXPECT_EQ(records[1].mTag, "TDefaultArrayAllocator<TString>");
  EXPECT_EQ(records[1].mSize, 4 * sizeof(TString));
}

TEST(List, InsertAndRemoveKeepTheOrder) {
  TList<int> list;
  struct TStep {
    enum { kInsert, kRemoveAt, kRemoveFirst, kRemoveLast, kRemoveValue } mOp;
    int mValue;
    int mIndex;
    std::vector<int> mAfter;
  } const steps[] = {
      {TStep::kInsert, 1, 0, {1}},
      {TStep::kInsert, 3, 1, {1, 3}},
      {TStep::kInsert, 2, 1, {1, 2, 3}},
      {TStep::kInsert, 0, 0, {0, 1, 2, 3}},
      {TStep::kInsert, 4, 4, {0, 1, 2, 3, 4}},
      {TStep::kRemoveAt, 0, 2, {0, 1, 3, 4}},
      {TStep::kRemoveFirst, 0, 0, {1, 3, 4}},
      {TStep::kRemoveLast, 0, 0, {1, 3}},
      {TStep::kRemoveValue, 3, 0, {1}},
      {TStep::kRemoveValue, 9, 0, {1}},
  };
  for (const TStep& step : steps) {
    switch (step.mOp) {
      case TStep::kInsert: list.Insert(step.mValue, step.mIndex); break;
      case TStep::kRemoveAt: list.RemoveAt(step.mIndex); break;
      case TStep::kRemoveFirst: list.RemoveFirst(); break;
      case TStep::kRemoveLast: list.RemoveLast(); break;
      // 9 is not in the list: Remove must return false and change nothing.
      case TStep::kRemoveValue: EXPECT_EQ(list.Remove(step.mValue), step.mValue != 9); break;
    }
    EXPECT_EQ(std::vector<int>(list.begin(), list.end()), step.mAfter);
  }
  // The five insertions took the capacity from 1 to 3 and then to 5.
  EXPECT_EQ(list.Capacity(), 5) << "removal never shrinks";
}

TEST(List, InsertingAnElementOfTheListItselfWhileGrowing) {
  // Both insertions below pass an element of the list itself. The value must outlast the growth
  // from 1 to 3 slots in the first and the shift within those slots in the second.
  TList<TString> list = TList<TString>::ConstructWithElement(u"first");
  EXPECT_EQ(list.Capacity(), 1);
  list.Insert(list[0], 1);  // grows: the source slot moves
  list.Insert(list[1], 0);  // shifts: the source slot moves
  ASSERT_EQ(list.Count(), 3);
  for (const TString& s : list) EXPECT_EQ(s, u"first");
}

TEST(List, RemovedSlotsDropTheirReferenceAtOnce) {
  int alive = 0;
  TList<TPtr<TAliveCounted>> list;
  list.Append(new TAliveCounted(&alive));
  list.Append(new TAliveCounted(&alive));
  EXPECT_EQ(alive, 2);
  list.RemoveAt(0);
  EXPECT_EQ(alive, 1);
  // RemoveAt moved the second object down to slot 0. Had slot 1 kept its old reference, the object
  // would outlive this call and the count would stay at 1.
  list.RemoveLast();
  EXPECT_EQ(alive, 0);
  EXPECT_EQ(list.Capacity(), 3);
  // Slots beyond the count hold default values.
  EXPECT_TRUE(list.Data()[0].IsNull());
  EXPECT_TRUE(list.Data()[2].IsNull());
}

TEST(List, ClearCountKeepsStorageAndSlotsUntilReleased) {
  int alive = 0;
  TList<TPtr<TAliveCounted>> list;
  for (int i = 0; i < 3; ++i) list.Append(new TAliveCounted(&alive));
  // Only the count is reset; the three objects stay referenced from their slots, which are now
  // beyond it.
  list.ClearCount();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Capacity(), 3);
  EXPECT_EQ(alive, 3);
  list.Append(new TAliveCounted(&alive));  // reuses slot 0
  // One object was created and the one it replaced in slot 0 was released, so the total is
  // unchanged.
  EXPECT_EQ(alive, 3);
  list.ReleaseAll();
  EXPECT_EQ(alive, 0);
  EXPECT_EQ(list.Capacity(), 0);
  EXPECT_EQ(list.Data(), nullptr);
  list.ClearCount();  // no storage: nothing to do
  EXPECT_EQ(list.Count(), 0);
}

TEST(List, CopyMoveAndAssign) {
  TList<TString> source;
  for (const char16_t* s : {u"a", u"b", u"c"}) source.Append(s);

  TList<TString> copy(source);
  EXPECT_EQ(copy, source);
  copy[1] = u"x";
  EXPECT_EQ(source[1], u"b");
  EXPECT_TRUE(copy.Differs(source));

  // Assigning a shorter list resets the slots it no longer uses.
  TList<TString> target(source);
  TList<TString> shorter = TList<TString>::ConstructWithElement(u"z");
  target = shorter;
  ASSERT_EQ(target.Count(), 1);
  // The assignment reuses the existing block of three slots, which is why the two left over must
  // be cleared.
  EXPECT_EQ(target.Capacity(), 3);
  EXPECT_TRUE(target.Data()[1].IsEmpty());
  EXPECT_TRUE(target.Data()[2].IsEmpty());

  target = *&target;
  EXPECT_EQ(target.Count(), 1);

  TList<TString> moved(std::move(copy));
  EXPECT_EQ(moved.Count(), 3);
  // Moving hands over the block, so the source is left with neither elements nor capacity.
  EXPECT_EQ(copy.Count(), 0);
  EXPECT_EQ(copy.Capacity(), 0);
  moved = std::move(source);
  EXPECT_EQ(moved[1], u"b");
  EXPECT_EQ(source.Count(), 0);
}

TEST(List, InsertingWholeLists) {
  TList<int> list;
  list.Append(1);
  list.Append(4);
  TList<int> middle;
  middle.Append(2);
  middle.Append(3);
  list.InsertListAt(middle, 1);
  list.AppendList(middle);
  EXPECT_EQ(std::vector<int>(list.begin(), list.end()), (std::vector<int>{1, 2, 3, 4, 2, 3}));
  // The source is the list being extended. Its six elements must be copied once, even if growing
  // moves them, and the loop must not chase the rising count.
  list.AppendList(list);
  EXPECT_EQ(list.Count(), 12);
  EXPECT_EQ(list[11], 3);
  EXPECT_EQ(list[6], 1);
  // The source range lies inside the list and is shifted by the insertion. The values 2 and 3 must
  // be those from before the shift.
  list.InsertRange(list.Data() + 1, 2, 0);
  EXPECT_EQ(list[0], 2);
  EXPECT_EQ(list[1], 3);
  EXPECT_EQ(list[2], 1);
}

TEST(List, Searches) {
  TList<int> sorted;
  for (int v : {-5, 0, 3, 3, 8, 13, 21}) sorted.Append(v);
  struct TCase {
    int mValue;
    bool mPresent;
  } const cases[] = {{-5, true}, {21, true}, {8, true}, {3, true}, {4, false}, {-6, false}, {22, false}};
  for (const TCase& c : cases) {
    // The list must be in ascending order for this search. With duplicates such as 3 it may return
    // either index, so the test compares the value found, while IndexOf must give the first one.
    const int index = sorted.IndexOfSorted(c.mValue);
    if (c.mPresent) {
      ASSERT_NE(index, -1) << c.mValue;
      EXPECT_EQ(sorted[index], c.mValue);
    } else {
      EXPECT_EQ(index, -1) << c.mValue;
    }
    EXPECT_EQ(sorted.Contains(c.mValue), c.mPresent);
  }
  EXPECT_EQ(sorted.IndexOf(3), 2);
  EXPECT_EQ(TList<int>().IndexOfSorted(1), -1);

  TList<TString> strings;
  strings.Append(u"x");
  strings.Append(u"y");
  EXPECT_TRUE(strings.Remove(u"x"));
  EXPECT_FALSE(strings.Remove(u"x"));
  EXPECT_EQ(strings.Count(), 1);
}

TEST(ListSort, SortsLikeTheStandardLibrary) {
  // A fixed seed keeps a failure repeatable.
  std::mt19937 random(1234);
  // The lengths gather around 32, the longest range that insertion sort handles alone, and also
  // cover empty and single-element lists.
  for (int count : {0, 1, 2, 31, 32, 33, 34, 100, 1000, 5000}) {
    for (int pattern = 0; pattern < 5; ++pattern) {
      SCOPED_TRACE(::testing::Message() << count << " elements, pattern " << pattern);
      TList<int> list;
      for (int i = 0; i < count; ++i) {
        // The patterns are random, rising, falling, all equal, and a rising run interleaved with a
        // falling one.
        switch (pattern) {
          case 0: list.Append(static_cast<int>(random() % 1000)); break;
          case 1: list.Append(i); break;
          case 2: list.Append(count - i); break;
          case 3: list.Append(7); break;
          case 4: list.Append(i % 2 ? i : count - i); break;
        }
      }
      std::vector<int> expected(list.begin(), list.end());
      std::sort(expected.begin(), expected.end());
      list.Sort();
      EXPECT_EQ(std::vector<int>(list.begin(), list.end()), expected);
    }
  }
}

// Insertion sort on sorted input compares each neighbour pair once; the
// partitioning of longer ranges costs more.
TEST(ListSort, RangesUpToThirtyTwoUseInsertionSortOnly) {
  for (int count : {32, 33}) {
    TList<int> list;
    for (int i = 0; i < count; ++i) list.Append(i);
    int comparisons = 0;
    list.Sort([&](int a, int b) {
      ++comparisons;
      return a < b;
    });
    // Insertion sort would need 32 comparisons for 33 sorted elements, so a higher count shows
    // that the range was partitioned.
    if (count == 32)
      EXPECT_EQ(comparisons, 31);
    else
      EXPECT_GT(comparisons, 32);
  }
}

TEST(ListSort, HeapSortTakesOverWhenTheBudgetIsUsedUp) {
  std::mt19937 random(99);
  std::vector<int> values(500);
  for (int& v : values) v = static_cast<int>(random() % 100);
  std::vector<int> expected(values);
  std::sort(expected.begin(), expected.end());
  // The last argument is the partitioning budget. At 0, and with 500 elements being too many for
  // insertion sort, heap sort has to do the work from the start.
  IntroSortRange(values.data(), static_cast<int>(values.size()), [](int a, int b) { return a < b; }, 0);
  EXPECT_EQ(values, expected);
}

TEST(ListSort, StringsSortByCodeUnit) {
  TList<TString> list;
  for (const char16_t* s : {u"b", u"a", u"B", u"\u00e9", u"", u"ab", u"a"}) list.Append(s);
  list.Sort();
  const char16_t* expected[] = {u"", u"B", u"a", u"a", u"ab", u"b", u"\u00e9"};
  ASSERT_EQ(list.Count(), 7);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(list[i], expected[i]) << i;
}

TEST(Pair, MembersInOrderAndEquality) {
  TList<TPair<TString, int>> table;
  table.Append({u"one", 1});
  table.Append({u"two", 2});
  EXPECT_EQ(table.IndexOf({u"two", 2}), 1);
  // Both members take part in equality, so a matching first member alone is not found.
  EXPECT_EQ(table.IndexOf({u"two", 3}), -1);
  EXPECT_EQ(table[0].mFirst, u"one");
  EXPECT_EQ(table[0].mSecond, 1);
}

}  // namespace

}  // namespace velmora
