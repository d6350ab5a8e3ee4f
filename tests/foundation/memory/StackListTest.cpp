/*
 * Exercises a list that keeps its items in an array supplied by the caller: appending, inserting
 * at an index, and throwing once the given capacity is reached.
 */
#include "foundation/memory/StackList.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/ThrownText.h"

namespace velmora {
namespace {

using VelmoraTest::ThrownText;

std::vector<const char*> Items(const TStackList<const char*>& list) {
  return std::vector<const char*>(list.begin(), list.end());
}

TEST(StackListTest, InsertsWithinTheStorageAndRefusesWhenFull) {
  const char* a = "a";
  const char* b = "b";
  const char* c = "c";
  // One slot more than the first list may use, so a write past its capacity of 2 would show in
  // storage[2].
  const char* storage[3] = {nullptr, nullptr, nullptr};
  TStackList<const char*> list(storage, 2);
  list.Append(a).Append(b);
  EXPECT_EQ(Items(list), (std::vector<const char*>{a, b}));
  EXPECT_EQ(ThrownText([&] { list.Append(c); }), "Fatal error in a stack based list. Out of memory");
  EXPECT_EQ(ThrownText([&] { list.Insert(c, 0); }), "Fatal error in a stack based list. Out of memory");
  // Unchanged, and nothing written past the capacity.
  EXPECT_EQ(Items(list), (std::vector<const char*>{a, b}));
  EXPECT_EQ(storage[2], nullptr);

  // Reuses the array, yet starts empty whatever the slots still hold. Inserting at 0 shifts both
  // items: a, b becomes c, a, b.
  TStackList<const char*> roomy(storage, 3);
  roomy.Append(a).Append(b).Insert(c, 0);
  EXPECT_EQ(Items(roomy), (std::vector<const char*>{c, a, b}));
  TStackList<const char*> middle(storage, 3);
  middle.Append(a).Append(b).Insert(c, 1);
  EXPECT_EQ(Items(middle), (std::vector<const char*>{a, c, b}));
}

}  // namespace
}  // namespace velmora
