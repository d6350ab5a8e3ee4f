#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/memory/Allocators.h"
#include "foundation/memory/List.h"
#include "foundation/memory/ReferenceCountable.h"
#include "foundation/threads/WeakPtr.h"

namespace velmora {

// Two small pieces used by lists and trees: a pool for objects of one size,
// and the generic counted tree node.

// A pool for objects of one size: one heap block serves sixteen objects.
// Allocation and freeing are constant time; a block is returned to the heap
// only when all its objects are freed (the block being filled is kept and
// reused from its first slot). No lock: a pool belongs to one owner.
class TBlockAllocator : public TReferenceCountable {
 public:
  static constexpr int64_t kObjectsPerBlock = 16;

  // `tag` must outlive the pool (a literal or a type name).
  TBlockAllocator(const char* tag, size_t objectSize);
  // Frees the block being filled; older blocks go with their last object, so
  // a pool is destroyed after all its objects.
  ~TBlockAllocator() override;
  TBlockAllocator(const TBlockAllocator&) = delete;
  TBlockAllocator& operator=(const TBlockAllocator&) = delete;

  void* Allocate();
  // The object must have been destroyed by the caller.
  void Free(void* object);

  size_t ObjectSize() const { return mObjectSize; }

 private:
  // Each block: this header, then 16 slots of a block pointer followed by
  // the object.
  struct TBlock {
    TBlock* mpOlder;
    TBlock* mpNewer;
    int64_t mLiveCount;
  };

  TBlock* NewBlock(TBlock* older);
  uint8_t* SlotAt(TBlock* block, int64_t index) const;

  const char* mTag;
  size_t mObjectSize;
  size_t mSlotSize;
  TBlock* mpCurrent = nullptr;
  int64_t mUsed = 0;
};

// The pool of one element type, tagged with its own type name.
template <typename T>
class TBlockObjectAllocator : public TBlockAllocator {
 public:
  TBlockObjectAllocator()
      : TBlockAllocator(TTypeName<TBlockObjectAllocator<T>>::CStr(), sizeof(T)) {}
};

// The generic counted tree node with a fold state. The parent owns its
// children through counted pointers; the parent link is not counted.
class TNode : public TReferenceCountable, public TWeakReferenceable {
 public:
  TNode() = default;
  ~TNode() override;

  virtual bool HasChildren() const { return mChildren.Count() > 0; }
  // Called when the node is unfolded and by RefreshUnfolded; nodes that
  // fill their children lazily build them here.
  virtual void BuildChildren() {}

  TNode* Parent() const { return mpParent; }
  int ChildCount() const { return mChildren.Count(); }
  TNode* ChildAt(int index) const { return mChildren[index].Get(); }

  void AddChild(TNode* node);
  // The last entry of the node goes; nothing when absent.
  void RemoveChild(TNode* node);
  void RemoveAllChildren();
  // The number of ancestors.
  int Depth() const;

  bool IsFolded() const { return mFolded != 0; }
  void SetFolded(bool folded);
  // Rebuilds the children of every unfolded node, parents first; a folded
  // node and its subtree are skipped.
  void RefreshUnfolded();

 protected:
  TNode* mpParent = nullptr;
  TList<TPtr<TNode>> mChildren;
  uint8_t mFolded = 0;
};

// A node that starts folded: the base of every node class that is shown.
class TFoldableNode : public TNode {
 public:
  TFoldableNode() { mFolded = 1; }
};

}  // namespace velmora
