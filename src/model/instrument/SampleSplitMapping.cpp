#include "model/instrument/SampleSplitMapping.h"

#include <algorithm>

namespace velmora {

namespace {

constexpr int kStored = kMemberWritten | kMemberUndoable;

TRange<int> Ordered(int a, int b) { return TRange<int>{std::min(a, b), std::max(a, b)}; }

}  // namespace

TSampleSplitMapping::TSampleSplitMapping() {
  VELMORA_ADD_MEMBER(mLayer, kStored);
  VELMORA_ADD_MEMBER(mBaseNote, kStored);
  VELMORA_ADD_MEMBER(mNoteStart, kStored);
  VELMORA_ADD_MEMBER(mNoteEnd, kStored);
  VELMORA_ADD_MEMBER(mMapKeyToPitch, kStored);
  VELMORA_ADD_MEMBER(mVelocityStart, kStored);
  VELMORA_ADD_MEMBER(mVelocityEnd, kStored);
  VELMORA_ADD_MEMBER(mMapVelocityToVolume, kStored);
  AddMember(&mUseEnvelopesLegacy, u"UseEnvelopes", kMemberRead);
  AddMember(&mSampleIndexLegacy, u"SampleIndex", kMemberRead);
  UpdateElementName();
}

TSampleSplitMapping::~TSampleSplitMapping() = default;

TRange<int> TSampleSplitMapping::NoteRange() const { return Ordered(mNoteStart, mNoteEnd); }

TRange<int> TSampleSplitMapping::VelocityRange() const { return Ordered(mVelocityStart, mVelocityEnd); }

}  // namespace velmora
