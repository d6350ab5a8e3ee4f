/*
 * Stores one keyzone and signals changes of its two ranges. The four range ends are separate
 * values whose changes are merged into one signal per range, which the sample split map observes.
 * Readers put the ends in order, so callers never see a reversed range, and the setters write both
 * ends through one shared helper.
 */
#include "model/instrument/SampleSplitMapping.h"

#include <algorithm>

#include "foundation/product/ProductMacros.h"
#include "foundation/text/ValueText.h"
#include "model/instrument/Sample.h"

namespace velmora {

namespace {

TRange<int> Ordered(int a, int b) { return TRange<int>{std::min(a, b), std::max(a, b)}; }

}  // namespace

TSampleSplitMapping::TSampleSplitMapping() {
  VELMORA_ADD_MEMBER(mLayer, kMemberStored);
  VELMORA_ADD_MEMBER(mBaseNote, kMemberStored);
  VELMORA_ADD_MEMBER(mNoteStart, kMemberStored);
  VELMORA_ADD_MEMBER(mNoteEnd, kMemberStored);
  VELMORA_ADD_MEMBER(mMapKeyToPitch, kMemberStored);
  VELMORA_ADD_MEMBER(mVelocityStart, kMemberStored);
  VELMORA_ADD_MEMBER(mVelocityEnd, kMemberStored);
  VELMORA_ADD_MEMBER(mMapVelocityToVolume, kMemberStored);
  // Registered for reading under the names older documents use.
  AddMember(&mUseEnvelopesLegacy, u"UseEnvelopes", kMemberRead);
  AddMember(&mSampleIndexLegacy, u"SampleIndex", kMemberRead);
  mNoteStart.AddObserver(this, &TSampleSplitMapping::NoteRangeChanged, kDeliverDirect);
  mNoteEnd.AddObserver(this, &TSampleSplitMapping::NoteRangeChanged, kDeliverDirect);
  mVelocityStart.AddObserver(this, &TSampleSplitMapping::VelocityRangeChanged, kDeliverDirect);
  mVelocityEnd.AddObserver(this, &TSampleSplitMapping::VelocityRangeChanged, kDeliverDirect);
  UpdateElementName();
}

TSampleSplitMapping::~TSampleSplitMapping() = default;

TRange<int> TSampleSplitMapping::NoteRange() const { return Ordered(mNoteStart, mNoteEnd); }

TRange<int> TSampleSplitMapping::VelocityRange() const { return Ordered(mVelocityStart, mVelocityEnd); }

TRange<int> TSampleSplitMapping::ClampedNoteRange() const {
  const TRange<int> range = NoteRange();
  // Clamping both ends keeps the result ordered, even if the range lay wholly outside.
  return TRange<int>{std::clamp(range.mMin, 0, kLastNote), std::clamp(range.mMax, 0, kLastNote)};
}

bool TSampleSplitMapping::ContainsNote(int note) const {
  const TRange<int> range = NoteRange();
  return note >= range.mMin && note <= range.mMax;
}

void TSampleSplitMapping::SetRange(TObservableBaseType<int>& start, TObservableBaseType<int>& end,
                                   const TRange<int>& range) {
  // Compares the stored ends, so a reversed pair is rewritten in order even if it reads as the
  // same range.
  if (start == range.mMin && end == range.mMax) {
    return;
  }
  SetUndoActionName(ExpandProductMacros(TString(u"Update Sample Mapping")));
  // The ends change one by one: going from 0..11 to 24..35, observers of the first write read
  // 11..24.
  start = range.mMin;
  end = range.mMax;
}

void TSampleSplitMapping::SetNoteRange(const TRange<int>& range) { SetRange(mNoteStart, mNoteEnd, range); }

void TSampleSplitMapping::SetVelocityRange(const TRange<int>& range) {
  SetRange(mVelocityStart, mVelocityEnd, range);
}

void TSampleSplitMapping::SnapBaseNoteToRange() {
  const TRange<int> range = NoteRange();
  const int lo = range.mMin;
  const int hi = range.mMax;
  const int width = hi - lo;
  // Rounds up for an even number of notes: 61..70 gives 66.
  const int mid = lo + (hi - lo + 1) / 2;
  const int c = mid / 12 * 12;
  const int h = mid / 6 * 6;  // a C or an F#
  const auto contains = [&](int note) { return note >= lo && note <= hi; };
  const auto isBlack = [](int note) {
    const int key = ((note % 12) + 12) % 12;
    return key == 1 || key == 3 || key == 6 || key == 8 || key == 10;
  };
  int base = mid;
  // Takes the C at or below the middle: 17..33 has the middle 25 and gets 24.
  if (width >= 24 || contains(c)) {
    base = c;
  } else if (width >= 12 || contains(h)) {
    // An F# is raised to G if that fits: 61..70 gets 67.
    base = (h % 12 == 0 || !contains(h + 1)) ? h : h + 1;
  } else if (mid + 1 >= hi) {
    base = mid;
  } else if (isBlack(mid) && contains(mid + 1)) {
    base = mid + 1;
  }
  mBaseNote = base;
}

TString TSampleSplitMapping::DisplayName() const {
  auto* pSample = dynamic_cast<TSample*>(Parent());
  if (!pSample) {
    return TString(u"Sample");
  }
  const TString name = pSample->Name();
  if (name.Length() > 0) {
    return name;
  }
  // Index 10 reads "Sample 0A".
  return TString(u"Sample ") + IntToString(pSample->SampleIndex(), TString(u"%02X"));
}

void TSampleSplitMapping::NoteRangeChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (IsChangeKind(kind)) {
    // Passes the kind on unchanged, so before and after reach listeners as a pair.
    mNoteRangeBang.Notify(kind);
  }
}

void TSampleSplitMapping::VelocityRangeChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (IsChangeKind(kind)) {
    mVelocityRangeBang.Notify(kind);
  }
}

}  // namespace velmora
