#include "foundation/threads/BlockAllocator.h"

#include "foundation/memory/Memory.h"

namespace velmora {

namespace {

// Objects follow an 8-byte block pointer; rounding their size up keeps every
// object of a block 8-byte aligned.
size_t AlignedObjectSize(size_t size) { return (size + 7) & ~size_t(7); }

}  // namespace

// The first block comes with the first object: most pools of a song (the
// lines of its empty pattern tracks) stay empty.
TBlockAllocator::TBlockAllocator(const char* tag, size_t objectSize)
    : mTag(tag),
      mObjectSize(objectSize),
      mSlotSize(sizeof(void*) + AlignedObjectSize(objectSize)) {}

TBlockAllocator::~TBlockAllocator() {
  if (!mpCurrent) {
    return;  // never allocated
  }
  // Older blocks that still hold objects must not link to the freed one.
  if (mpCurrent->mpOlder) {
    mpCurrent->mpOlder->mpNewer = nullptr;
  }
  MemFree(mpCurrent);
}

TBlockAllocator::TBlock* TBlockAllocator::NewBlock(TBlock* older) {
  auto* pBlock = static_cast<TBlock*>(
      MemAlloc(mTag, sizeof(TBlock) + size_t(kObjectsPerBlock) * mSlotSize));
  pBlock->mpOlder = older;
  pBlock->mpNewer = nullptr;
  pBlock->mLiveCount = 0;
  return pBlock;
}

uint8_t* TBlockAllocator::SlotAt(TBlock* block, int64_t index) const {
  return reinterpret_cast<uint8_t*>(block + 1) + size_t(index) * mSlotSize;
}

void* TBlockAllocator::Allocate() {
  if (!mpCurrent) {
    mpCurrent = NewBlock(nullptr);
  } else if (mUsed == kObjectsPerBlock) {
    TBlock* pBlock = NewBlock(mpCurrent);
    mpCurrent->mpNewer = pBlock;
    mpCurrent = pBlock;
    mUsed = 0;
  }
  uint8_t* pSlot = SlotAt(mpCurrent, mUsed);
  *reinterpret_cast<TBlock**>(pSlot) = mpCurrent;
  ++mpCurrent->mLiveCount;
  ++mUsed;
  return pSlot + sizeof(void*);
}

void TBlockAllocator::Free(void* object) {
  TBlock* pBlock = *reinterpret_cast<TBlock**>(static_cast<uint8_t*>(object) - sizeof(void*));
  if (--pBlock->mLiveCount != 0) {
    return;
  }
  if (pBlock == mpCurrent) {
    mUsed = 0;  // reused from its first slot
    return;
  }
  if (pBlock->mpNewer) {
    pBlock->mpNewer->mpOlder = pBlock->mpOlder;
  }
  if (pBlock->mpOlder) {
    pBlock->mpOlder->mpNewer = pBlock->mpNewer;
  }
  MemFree(pBlock);
}

// ---- TNode

TNode::~TNode() {
  for (TPtr<TNode>& child : mChildren) {
    child->mpParent = nullptr;
  }
}

void TNode::AddChild(TNode* node) {
  node->mpParent = this;
  mChildren.Append(TPtr<TNode>(node));
}

void TNode::RemoveChild(TNode* node) {
  for (int i = mChildren.Count() - 1; i >= 0; --i) {
    if (mChildren[i].Get() == node) {
      node->mpParent = nullptr;
      mChildren.RemoveAt(i);
      return;
    }
  }
}

void TNode::RemoveAllChildren() {
  for (TPtr<TNode>& child : mChildren) {
    child->mpParent = nullptr;
  }
  mChildren.ReleaseAll();
}

int TNode::Depth() const {
  int depth = 0;
  for (const TNode* pNode = mpParent; pNode; pNode = pNode->mpParent) {
    ++depth;
  }
  return depth;
}

void TNode::SetFolded(bool folded) {
  const uint8_t value = folded ? 1 : 0;
  if (value == mFolded) {
    return;
  }
  mFolded = value;
  if (!folded) {
    BuildChildren();
  }
}

void TNode::RefreshUnfolded() {
  if (mFolded) {
    return;
  }
  BuildChildren();
  for (int i = 0; i < mChildren.Count(); ++i) {
    mChildren[i]->RefreshUnfolded();
  }
}

}  // namespace velmora
