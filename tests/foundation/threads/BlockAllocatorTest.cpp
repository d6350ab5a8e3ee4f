#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/memory/TestHeaps.h"
#include "foundation/threads/BlockAllocator.h"

namespace velmora {

namespace {

struct TTwelveBytes {
  int32_t mValues[3];
};

TEST(BlockAllocator, TheSeventeenthObjectStartsABlockThatIsReusedWhenEmptied) {
  TBlockObjectAllocator<TTwelveBytes> pool;
  std::vector<void*> objects;
  for (int i = 0; i < 17; ++i) {
    objects.push_back(pool.Allocate());
    EXPECT_EQ(reinterpret_cast<uintptr_t>(objects.back()) % 8, 0u);
  }
  // The first sixteen share one block, one slot apart.
  const ptrdiff_t stride = static_cast<char*>(objects[1]) - static_cast<char*>(objects[0]);
  EXPECT_EQ(stride, ptrdiff_t(8 + 16));
  EXPECT_EQ(static_cast<char*>(objects[15]) - static_cast<char*>(objects[0]), 15 * stride);

  pool.Free(objects[16]);
  EXPECT_EQ(pool.Allocate(), objects[16]);
  pool.Free(objects[16]);
  for (int i = 0; i < 16; ++i) pool.Free(objects[i]);
}

// The heap calls the recording heap saw, as "alloc BlockAllocatorTest" or
// "free", since the last call.
std::vector<std::string> TakeHeapCalls(size_t& seen) {
  std::vector<std::string> calls;
  const auto& records = TRecordingHeapScope::Records();
  for (; seen < records.size(); ++seen) {
    calls.push_back(records[seen].mTag.empty() ? records[seen].mCall
                                               : records[seen].mCall + " " + records[seen].mTag);
  }
  return calls;
}

TEST(BlockAllocator, EmptiedOlderBlocksAreFreedAndTheChainStaysLinked) {
  using TCalls = std::vector<std::string>;
  std::vector<void*> objects;
  objects.reserve(70);
  TRecordingHeapScope heap;
  size_t seen = 0;
  TBlockAllocator pool("BlockAllocatorTest", 40);
  for (int i = 0; i < 48; ++i) objects.push_back(pool.Allocate());
  EXPECT_EQ(TakeHeapCalls(seen), TCalls(3, "alloc BlockAllocatorTest"));
  // Empty the middle block, then the oldest: each goes back to the heap
  // with its last object while the chain around it stays usable (the
  // sanitizers watch that).
  for (int i = 16; i < 31; ++i) pool.Free(objects[i]);
  EXPECT_EQ(TakeHeapCalls(seen), TCalls());
  pool.Free(objects[31]);
  EXPECT_EQ(TakeHeapCalls(seen), TCalls({"free"}));
  for (int i = 0; i < 16; ++i) pool.Free(objects[i]);
  EXPECT_EQ(TakeHeapCalls(seen), TCalls({"free"}));
  // Two new blocks after the full newest one; emptying the three frees all
  // but the one being filled.
  for (int i = 48; i < 70; ++i) objects.push_back(pool.Allocate());
  EXPECT_EQ(TakeHeapCalls(seen), TCalls(2, "alloc BlockAllocatorTest"));
  for (int i = 32; i < 70; ++i) pool.Free(objects[i]);
  EXPECT_EQ(TakeHeapCalls(seen), TCalls(2, "free"));
}

// A song holds thousands of line lists that stay empty: a pool costs no
// heap block until its first object.
TEST(BlockAllocator, APoolTakesItsFirstBlockWithItsFirstObject) {
  using TCalls = std::vector<std::string>;
  TRecordingHeapScope heap;
  size_t seen = 0;
  { TBlockAllocator unused("BlockAllocatorTest", 40); }
  EXPECT_EQ(TakeHeapCalls(seen), TCalls());
  TBlockAllocator pool("BlockAllocatorTest", 40);
  EXPECT_EQ(TakeHeapCalls(seen), TCalls());
  void* object = pool.Allocate();
  EXPECT_EQ(TakeHeapCalls(seen), TCalls({"alloc BlockAllocatorTest"}));
  pool.Free(object);
  EXPECT_EQ(pool.Allocate(), object);
  pool.Free(object);
  EXPECT_EQ(TakeHeapCalls(seen), TCalls());
}

TEST(BlockAllocator, TheCurrentBlockRestartsAtItsFirstSlotWhenEmptied) {
  TBlockAllocator pool("BlockAllocatorTest", 4);
  void* first = pool.Allocate();
  void* second = pool.Allocate();
  pool.Free(second);
  pool.Free(first);
  EXPECT_EQ(pool.Allocate(), first);
  EXPECT_EQ(pool.Allocate(), second);
  pool.Free(first);
  pool.Free(second);
}

// A node that fills its children lazily and records each build; its
// children start unfolded when asked to.
class TLazyNode : public TFoldableNode {
 public:
  TLazyNode(std::string name, int children, std::vector<std::string>* builds, bool folded = true)
      : mName(std::move(name)), mChildrenToBuild(children), mpBuilds(builds) {
    mFolded = folded ? 1 : 0;
  }
  void BuildChildren() override {
    mpBuilds->push_back(mName);
    RemoveAllChildren();
    for (int i = 0; i < mChildrenToBuild; ++i) {
      auto* pChild = new TLazyNode(mName + "." + std::to_string(i), mChildrenToBuild - 1,
                                   mpBuilds, mFoldChildren);
      pChild->mFoldChildren = mFoldChildren;
      AddChild(pChild);
    }
  }
  std::string mName;
  int mChildrenToBuild;
  std::vector<std::string>* mpBuilds;
  bool mFoldChildren = true;
};

using TBuilds = std::vector<std::string>;

TEST(Node, UnfoldingBuildsChildrenLazilyAndFoldingKeepsThem) {
  TBuilds builds;
  TPtr<TLazyNode> root(new TLazyNode("r", 2, &builds));
  EXPECT_TRUE(root->IsFolded());
  EXPECT_FALSE(root->HasChildren());
  root->SetFolded(false);
  ASSERT_EQ(root->ChildCount(), 2);
  EXPECT_EQ(root->ChildAt(1)->Depth(), 1);
  root->SetFolded(false);  // unchanged: nothing is built
  root->SetFolded(true);
  EXPECT_EQ(root->ChildCount(), 2);
  EXPECT_EQ(builds, TBuilds({"r"}));
  // A folded node and its subtree are skipped.
  root->RefreshUnfolded();
  EXPECT_EQ(builds, TBuilds({"r"}));
}

TEST(Node, RefreshRebuildsEveryUnfoldedNodeParentsFirst) {
  TBuilds builds;
  TPtr<TLazyNode> root(new TLazyNode("r", 2, &builds, false));
  root->mFoldChildren = false;
  root->RefreshUnfolded();
  EXPECT_EQ(builds, TBuilds({"r", "r.0", "r.0.0", "r.1", "r.1.0"}));
}

TEST(Node, RemovingAChildClearsItsParentEvenWhileItLivesOn) {
  TPtr<TNode> parent(new TNode());
  TPtr<TNode> child(new TNode());
  TNode* pOther = new TNode();
  parent->AddChild(child.Get());
  parent->AddChild(pOther);
  child->AddChild(new TNode());
  EXPECT_EQ(child->ChildAt(0)->Depth(), 2);
  parent->RemoveChild(child.Get());
  EXPECT_EQ(child->Parent(), nullptr);
  EXPECT_EQ(parent->ChildCount(), 1);
  parent->RemoveChild(child.Get());  // absent: nothing happens
  TPtr<TNode> other(pOther);
  parent.Reset();
  EXPECT_EQ(other->Parent(), nullptr);
}

}  // namespace

}  // namespace velmora
