/*
 * Holds a track's clips and their placed instances, and keeps the instances sorted by offset and
 * flagged for overlaps. Once an instance is attached to a clip list, its link to a clip and that
 * clip's list of instances mirror each other. Time changes through the instance's own methods
 * re-sort or flag the touched span, while values written straight to the members reach the list
 * through its observers. Inserting and removing end with an update of the song's length, which can
 * be suspended over a batch of edits. Copying a track rebuilds its instances through the same
 * insertion path.
 */
#include "model/devices/Timeline.h"

#include <cmath>

#include "foundation/memory/ScopeExit.h"
#include "model/devices/MidiMapping.h"

namespace velmora {

namespace {

// -1 at either end stands for no bound.
bool OverlapsSpan(const TClipInstance* instance, const TTimeRange& span) {
  // Touching ends count as well: an instance ending at 4 belongs to a span that starts at 4, so
  // direct neighbours of a change are looked at too.
  const bool startsBeforeSpanEnds = span.mEnd == -1.0 || instance->Offset() <= span.mEnd;
  const bool endsAfterSpanStarts = span.mStart == -1.0 || instance->End() >= span.mStart;
  return startsBeforeSpanEnds && endsAfterSpanStarts;
}

}  // namespace

TTimeRange TTimeRange::Intersection(const TTimeRange& other) const {
  // Ranges 0 to 4 and 2 to 6 give 2 to 4; ranges that don't overlap give a default range, not one
  // with its ends reversed.
  if (!Overlaps(other)) {
    return {};
  }
  return {std::max(mStart, other.mStart), std::min(mEnd, other.mEnd)};
}

// ---- song

TTimelineSong::~TTimelineSong() = default;

TTimelineSong* TTimelineSong::Of(const TDocumentNode* node) {
  return node ? dynamic_cast<TTimelineSong*>(node->DocumentRoot()) : nullptr;
}

void TTimelineSong::UpdateTimelineLength() {
  if (AreLengthUpdatesSuspended()) {
    return;
  }
  double end = 0.0;
  for (int i = 0; i < TimelineTrackCount(); ++i) {
    if (const TTrack* pTrack = TimelineTrack(i)) {
      end = std::max(end, pTrack->ClipListEndTime());
    }
  }
  TObservableBaseType<double>& length = TimelineLength();
  // The length only grows here. With a length of 200 and a last end of 150 it stays 200; with no
  // clips it becomes at least 120.
  length.SetValue(std::max(length.Value(), end != 0.0 ? end : 120.0));
}

TList<TWeakPtr<TMidiMapping>> TTimelineSong::FindMidiMappings(int /*mappingMode*/, int /*channel*/,
                                                              int /*ccNumberOrNote*/) const {
  return {};
}

TSuspendTimelineLengthUpdates::TSuspendTimelineLengthUpdates(TTimelineSong* song) : mpSong(song) {
  if (mpSong) {
    ++mpSong->mSuspendCount;
  }
}

TSuspendTimelineLengthUpdates::~TSuspendTimelineLengthUpdates() {
  // Suspensions nest, and only the last one to end updates the length. The count must drop first,
  // because UpdateTimelineLength does nothing while updates are suspended.
  if (mpSong && --mpSong->mSuspendCount == 0) {
    mpSong->UpdateTimelineLength();
  }
}

// ---- selection

TTimeTrackSelection::TTimeTrackSelection()
    : mTrackStart(-1), mTrackEnd(-1), mTimeStart(-1.0), mTimeEnd(-1.0) {
  VELMORA_ADD_MEMBER(mTrackStart, kMemberStored);
  VELMORA_ADD_MEMBER(mTrackEnd, kMemberStored);
  VELMORA_ADD_MEMBER(mTimeStart, kMemberStored);
  VELMORA_ADD_MEMBER(mTimeEnd, kMemberStored);
  UpdateElementName();
}

TTimeTrackSelection::~TTimeTrackSelection() { DetachAll(); }

void TTimeTrackSelection::SetTrackRange(int start, int end) {
  if (start == mTrackStart.Value() && end == mTrackEnd.Value()) {
    return;
  }
  // Both ends are stored before the two signals go out, so their observers never read one new end
  // beside an old one. An unchanged range sends nothing.
  mTrackStart = start;
  mTrackEnd = end;
  mTrackRangeChanged.NotifyChange();
  mSelectionChanged.NotifyChange();
}

void TTimeTrackSelection::SetTimeRange(const TTimeRange& range) {
  if (range == TimeRange()) {
    return;
  }
  mTimeStart = range.mStart;
  mTimeEnd = range.mEnd;
  mTimeRangeChanged.NotifyChange();
  mSelectionChanged.NotifyChange();
}

// ---- clip instance

TClipInstance::TClipInstance()
    : mOffsetInClipList(-1.0),
      mContentStartOffset(0.0),
      mClipLength(-1.0),
      mpLinkedClip(new TDocumentPtr<TClip>()),
      mMarked(false),
      mOverlapping(false) {
  VELMORA_ADD_MEMBER(mOffsetInClipList, kMemberStored);
  VELMORA_ADD_MEMBER(mContentStartOffset, kMemberStored);
  VELMORA_ADD_MEMBER(mClipLength, kMemberStored);
  AddChildNode(mpLinkedClip.Get(), MemberElementName(u"mpLinkedClip"), kMemberStored);
  // The overlap flag is not registered as a member, since TClipList::Reflag derives it from the
  // times.
  VELMORA_ADD_MEMBER(mMarked, kMemberWritten);
  UpdateElementName();
}

TClipInstance::~TClipInstance() { DetachAll(); }

TClipList* TClipInstance::OwningClipList() const {
  return dynamic_cast<TClipList*>(ParentSkippingLists());
}

double TClipInstance::Quantized(double time) const {
  const TClipList* pList = OwningClipList();
  // An instance outside a clip list has no grid, so its times pass unchanged until
  // InsertClipInstance snaps them.
  return pList ? pList->Quantize(time) : time;
}

void TClipInstance::SetLinkedClip(TClip* clip) {
  TClip* pOld = LinkedClip();
  if (clip == pOld) {
    return;
  }
  // Only an attached instance stands in its clip's list. For one not yet inserted,
  // InsertClipInstance makes the entry later.
  if (mAttached && pOld) {
    pOld->RemoveInstance(this);
  }
  // A length of -1 means not set yet. The first clip then supplies its default length, or 2.0 if
  // it has none; a length set earlier is kept.
  if (clip && ClipLength() == -1.0) {
    mContentStartOffset = 0.0;
    mClipLength = clip->DefaultLength() != -1.0 ? clip->DefaultLength() : 2.0;
  }
  mpLinkedClip->Set(clip);
  if (mAttached && clip) {
    clip->AddInstance(this);
  }
  mChangedBang.NotifyChange();
}

// Shared by the three time setters. The raised change depth tells the list's observer that this
// method flags the overlaps itself, so the observer leaves that out.
void TClipInstance::SetTime(TObservableBaseType<double>& value, double time, bool moved) {
  const double quantized = Quantized(time);
  if (quantized == value.Value()) {
    return;
  }
  const TTimeRange before{Offset(), End()};
  ++mChangeDepth;
  value = quantized;
  --mChangeDepth;
  if (TClipList* pList = OwningClipList()) {
    // The span covers the old and the new place: an instance from 4 to 8 moved to 10 gives 4 to
    // 14, so former neighbours lose stale flags too.
    const TTimeRange span{std::min(before.mStart, Offset()), std::max(before.mEnd, End())};
    if (moved) {
      // Sorting comes before flagging, because Reflag stops at the first instance that doesn't
      // overlap and so relies on the order by offset.
      pList->Resort(span);
    }
    pList->Reflag(span);
  }
}

void TClipInstance::SetOffset(double time) { SetTime(mOffsetInClipList, time, true); }

void TClipInstance::SetContentStartOffset(double time) { SetTime(mContentStartOffset, time, false); }

void TClipInstance::SetClipLength(double time) { SetTime(mClipLength, time, false); }

// Moves the start while the end stays put. With offset 4 and length 8, a move to 6 gives length 6
// and the end remains 12. For clips that move their content with the start, the content start also
// grows by 2, so the content keeps its place in time.
void TClipInstance::MoveStart(double time) {
  const double start = Quantized(time);
  const double moved = start - Offset();
  const TTimeRange before{Offset(), End()};
  ++mChangeDepth;
  mClipLength = Quantized(ClipLength() - moved);
  if (const TClip* pClip = LinkedClip(); pClip && pClip->MovesContentWithStart()) {
    mContentStartOffset = Quantized(ContentStartOffset() + moved);
  }
  mOffsetInClipList = start;
  --mChangeDepth;
  if (TClipList* pList = OwningClipList()) {
    const TTimeRange span{std::min(before.mStart, Offset()), std::max(before.mEnd, End())};
    pList->Resort(span);
    pList->Reflag(span);
  }
}

// Takes a position on the timeline, not a length: offset 4 trimmed at 10 gives length 6. The
// offset stays, so no re-sort is needed.
void TClipInstance::TrimEnd(double time) {
  const TTimeRange before{Offset(), End()};
  ++mChangeDepth;
  mClipLength = Quantized(Quantized(time) - Offset());
  --mChangeDepth;
  if (TClipList* pList = OwningClipList()) {
    pList->Reflag({before.mStart, std::max(before.mEnd, End())});
  }
}

TPtr<TClipInstance> TClipInstance::CloneInstance() const {
  TPtr<TClipInstance> pCopy(new TClipInstance());
  pCopy->mOffsetInClipList = Offset();
  pCopy->mContentStartOffset = ContentStartOffset();
  pCopy->mClipLength = ClipLength();
  pCopy->mMarked = IsMarked();
  // Linked after the length is copied, or the clip's default length would take its place. The copy
  // is unattached, so the clip doesn't list it yet.
  pCopy->SetLinkedClip(LinkedClip());
  return pCopy;
}

// ---- clip

TClip::TClip() : mpInstances(new TDocumentList<TDocumentPtr<TClipInstance>>()) {
  AddChildNode(mpInstances.Get(), MemberElementName(u"mpInstances"), kMemberStored);
  UpdateElementName();
}

TClip::~TClip() = default;

void TClip::AddInstance(TClipInstance* instance) {
  // The clip's list holds pointer nodes to the instances; the instances themselves are children of
  // the clip list.
  TPtr<TDocumentPtr<TClipInstance>> pPointer(new TDocumentPtr<TClipInstance>());
  pPointer->Set(instance);
  mpInstances->Append(pPointer.Get());
}

void TClip::RemoveInstance(const TClipInstance* instance) {
  for (int i = mpInstances->NodeCount() - 1; i >= 0; --i) {
    if (mpInstances->At(i)->Get() == instance) {
      mpInstances->Erase(i);
      return;
    }
  }
}

// ---- clip list

TClipList::TClipList()
    : mpClips(new TDocumentList<TClip>()), mpClipInstances(new TDocumentList<TClipInstance>()) {
  AddChildNode(mpClips.Get(), MemberElementName(u"mpClips"), kMemberStored);
  AddChildNode(mpClipInstances.Get(), MemberElementName(u"mpClipInstances"), kMemberStored);
  UpdateElementName();
  // Observing the list itself gives each instance its time and mark observers on entry and takes
  // them away on removal, whichever method made the change.
  mpClipInstances->AddedObservable().AddObserver(this, &TClipList::InstanceAdded);
  mpClipInstances->RemovedObservable().AddObserver(this, &TClipList::InstanceRemoved);
  mpClipInstances->SwappedObservable().AddObserver(this, &TClipList::InstanceListChanged);
}

TClipList::~TClipList() { DetachAll(); }

double TClipList::Quantize(double time) const {
  // A quantum of -1 or 0 means no grid; 0 must also be kept out of the division. With a quantum of
  // 4, 5.9 snaps to 4 and 6 to 8, as std::round takes halves away from zero.
  if (mTimeQuantum == -1.0 || mTimeQuantum == 0.0) {
    return time;
  }
  return std::round(time / mTimeQuantum) * mTimeQuantum;
}

int TClipList::IndexOfClip(const TClip* clip) const {
  for (int i = 0; i < ClipCount(); ++i) {
    if (Clip(i) == clip) {
      return i;
    }
  }
  return -1;
}

void TClipList::InsertClip(TClip* clip) {
  SetUndoActionName(TString(u"Insert Clip"));
  THoldCommandQueues hold(this);
  mpClips->Append(clip);
}

void TClipList::InsertClipInstance(TClipInstance* instance) {
  SetUndoActionName(TString(u"Insert Clip Instance"));
  THoldCommandQueues hold(this);
  const TPtr<TClipInstance> keep(instance);
  // Snapped before anything else, so that the space cleared and the position found below match the
  // final times.
  instance->mOffsetInClipList = Quantize(instance->Offset());
  instance->mClipLength = Quantize(instance->ClipLength());
  instance->mContentStartOffset = Quantize(instance->ContentStartOffset());
  if (!mAllowOverlaps) {
    // This must come before the position search, since removals and splits shift the indices.
    // Emptied clips stay, because the inserted instance's own clip may be one of them.
    RemoveClipInstances(instance->Offset(), instance->End(), false);
  }
  int position = 0;
  // Stops at the first offset that is not smaller, so a new instance goes before those with the
  // same offset.
  while (position < InstanceCount() && Instance(position)->Offset() < instance->Offset()) {
    ++position;
  }
  if (TClip* pClip = instance->LinkedClip()) {
    const TPtr<TClip> keepClip(pClip);
    // The clip is placed right after the clip of the preceding instance, so the clip order follows
    // the timeline. Without a preceding instance the target is 0.
    const int previous = position > 0 ? IndexOfClip(Instance(position - 1)->LinkedClip()) : -1;
    const int target = previous + 1;
    const int current = IndexOfClip(pClip);
    if (current == -1) {
      mpClips->Insert(pClip, target);
    } else if (const int to = current < target ? target - 1 : target; to != current) {
      // Erasing an earlier entry shifts the target down by one. For clips A, B, C and an instance
      // of A placed after one of C, the target 3 becomes 2 and the order B, C, A. The counted
      // pointer above holds the clip between the two calls.
      mpClips->Erase(current);
      mpClips->Insert(pClip, to);
    }
  }
  mpClipInstances->Insert(instance, position);
  if (TClip* pClip = instance->LinkedClip()) {
    pClip->AddInstance(instance);
  }
  instance->mAttached = true;
  UpdateSongLength();
}

void TClipList::RemoveClipInstance(int position, bool removeEmptyClip) {
  SetUndoActionName(TString(u"Remove Clip Instance"));
  THoldCommandQueues hold(this);
  // The counted pointer keeps the instance alive past its removal from the list.
  const TPtr<TClipInstance> pInstance(Instance(position));
  TClip* pClip = pInstance->LinkedClip();
  if (pClip) {
    pClip->RemoveInstance(pInstance.Get());
  }
  pInstance->mAttached = false;
  mpClipInstances->Erase(position);
  if (removeEmptyClip && pClip && pClip->InstanceCount() == 0) {
    const int index = IndexOfClip(pClip);
    if (index != -1) {
      mpClips->Erase(index);
    }
  }
  UpdateSongLength();
}

// Clears a span of the timeline. Instances wholly inside are removed, those reaching over one edge
// are shortened, and one that reaches over both is split or loses its tail, depending on
// mSplitOnRemove.
void TClipList::RemoveClipInstances(double start, double end, bool removeEmptyClips) {
  SetUndoActionName(TString(u"Remove Clip Instances"));
  THoldCommandQueues hold(this);
  TSuspendTimelineLengthUpdates suspend(TTimelineSong::Of(this));
  const TTimeRange removed{Quantize(start), Quantize(end)};
  TList<TPtr<TClipInstance>> setAside;
  for (int i = 0; i < InstanceCount();) {
    TClipInstance* pInstance = Instance(i);
    const TTimeRange range{pInstance->Offset(), Quantize(pInstance->End())};
    if (removed.Contains(range)) {
      RemoveClipInstance(i, removeEmptyClips);
      // The next instance has moved into this index, so it must not advance.
      continue;
    }
    if (range.Overlaps(removed)) {
      const TTimeRange common = range.Intersection(removed);
      // An overlap of 1.0 or less leaves the instance untouched.
      if (common.Span() > 1.0) {
        if (common.mStart == range.mStart) {
          pInstance->MoveStart(common.mEnd);
        } else if (common.mEnd == range.mEnd || !mSplitOnRemove) {
          pInstance->TrimEnd(common.mStart);
        } else {
          // Clearing 4 to 8 from an instance of 2 to 12 leaves 2 to 4 and sets 8 to 12 aside.
          // Without splitting, the branch above keeps just 2 to 4.
          TPtr<TClipInstance> pRest = pInstance->CloneInstance();
          pRest->MoveStart(common.mEnd);
          pInstance->TrimEnd(common.mStart);
          setAside.Append(pRest);
        }
      }
    }
    ++i;
  }
  // Inserted after the walk, since an insertion during it would shift the indices being visited.
  for (const TPtr<TClipInstance>& pRest : setAside) {
    InsertClipInstance(pRest.Get());
  }
}

double TClipList::EndTime() const {
  double end = 0.0;
  for (int i = 0; i < InstanceCount(); ++i) {
    // The last instance by offset need not end last, as with 0 to 16 and 4 to 8, so every end is
    // compared. An empty list gives 0.
    end = std::max(end, Instance(i)->End());
  }
  return Quantize(end);
}

// An insertion sort by neighbour swaps, limited to instances that touch the span. Equal offsets
// keep their order.
void TClipList::Resort(const TTimeRange& span) {
  for (int i = 1; i < InstanceCount(); ++i) {
    if (!OverlapsSpan(Instance(i), span)) {
      continue;
    }
    for (int j = i; j > 0 && Instance(j)->Offset() < Instance(j - 1)->Offset(); --j) {
      const int clipA = IndexOfClip(Instance(j)->LinkedClip());
      const int clipB = IndexOfClip(Instance(j - 1)->LinkedClip());
      mpClipInstances->Swap(j - 1, j);
      // The clips swap along with their instances, unless both share one clip or either has no
      // clip in the list.
      if (clipA != -1 && clipB != -1 && clipA != clipB) {
        mpClips->Swap(clipA, clipB);
      }
    }
  }
}

void TClipList::Reflag(const TTimeRange& span) {
  for (int i = 0; i < InstanceCount(); ++i) {
    if (OverlapsSpan(Instance(i), span)) {
      Instance(i)->mOverlapping = false;
    }
  }
  for (int j = 0; j < InstanceCount(); ++j) {
    TClipInstance* pFirst = Instance(j);
    for (int k = j + 1; k < InstanceCount(); ++k) {
      TClipInstance* pNext = Instance(k);
      // Touching instances, such as 0 to 4 and 4 to 8, don't overlap. In offset order, once one
      // starts at or after this one's end, the later ones do too, so the search can stop.
      if (!(pNext->Offset() < pFirst->End() && pNext->End() > pFirst->Offset())) {
        break;
      }
      pNext->mOverlapping = true;
      pFirst->mOverlapping = true;
    }
  }
}

void TClipList::UpdateSongLength() {
  if (TTimelineSong* pSong = TTimelineSong::Of(this)) {
    pSong->UpdateTimelineLength();
  }
}

void TClipList::ObserveInstance(TClipInstance* instance, bool observe) {
  TObservable* times[] = {&instance->OffsetObservable(), &instance->ContentStartObservable(),
                          &instance->LengthObservable()};
  // Removal relies on a delegate built anew matching the one added earlier for the same object and
  // method.
  const TObserverDelegate timeChanged(this, &TClipList::InstanceTimeChanged);
  const TObserverDelegate markChanged(this, &TClipList::InstanceMarkChanged);
  for (TObservable* pTime : times) {
    if (observe) {
      pTime->AddObserver(timeChanged);
    } else if (pTime->HasObserver(timeChanged)) {
      pTime->RemoveObserver(timeChanged);
    }
  }
  if (observe) {
    instance->MarkedObservable().AddObserver(markChanged);
  } else if (instance->MarkedObservable().HasObserver(markChanged)) {
    instance->MarkedObservable().RemoveObserver(markChanged);
  }
}

void TClipList::InstanceAdded(TObservable* sender, TNotificationKind kind) {
  const auto* pEvent = dynamic_cast<TDocumentListNodeEvent*>(sender);
  if (kind != kNotifyAfterChange || !pEvent) {
    return;
  }
  if (auto* pInstance = dynamic_cast<TClipInstance*>(pEvent->Node())) {
    ObserveInstance(pInstance, true);
  }
  InstanceListChanged(sender, kind);
}

void TClipList::InstanceRemoved(TObservable* sender, TNotificationKind kind) {
  const auto* pEvent = dynamic_cast<TDocumentListNodeEvent*>(sender);
  if (kind != kNotifyAfterChange || !pEvent) {
    return;
  }
  if (auto* pInstance = dynamic_cast<TClipInstance*>(pEvent->Node())) {
    ObserveInstance(pInstance, false);
  }
  InstanceListChanged(sender, kind);
}

void TClipList::InstanceListChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) {
    // Any change to the list's members or order can create or end overlaps, so the flags are
    // renewed before observers hear of the new content.
    Reflag({});
    mContentChanged.NotifyChange();
  }
}

void TClipList::InstanceTimeChanged(TObservable* sender, TNotificationKind kind) {
  if (kind != kNotifyAfterChange) {
    return;
  }
  mContentChanged.NotifyChange();
  for (int i = 0; i < InstanceCount(); ++i) {
    TClipInstance* pInstance = Instance(i);
    // The sender is matched to its instance to see who made the change. In the middle of SetTime,
    // MoveStart or TrimEnd the instance does its own flagging afterwards; a value written directly
    // is flagged here.
    if ((sender == &pInstance->OffsetObservable() || sender == &pInstance->ContentStartObservable() ||
         sender == &pInstance->LengthObservable()) &&
        !pInstance->IsChanging()) {
      Reflag({});
      return;
    }
  }
}

void TClipList::InstanceMarkChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) {
    mMarksChanged.NotifyChange();
  }
}

// ---- track

TTrack::TTrack()
    : mColor(TColor(220, 220, 220)), mColorBlend(0.0f), mpClipList(new TClipList()) {
  VELMORA_ADD_MEMBER(mName, kMemberStored);
  VELMORA_ADD_MEMBER(mColor, kMemberStored);
  VELMORA_ADD_MEMBER(mColorBlend, kMemberStored);
  AddChildNode(mpClipList.Get(), MemberElementName(u"mpClipList"), kMemberStored);
  UpdateElementName();
}

TTrack::~TTrack() = default;

TPtr<TDocumentNode> TTrack::Clone() const {
  // The clip list stays out of the generic copy: its instances are linked
  // to this track's clips and are made anew for the copy's clips.
  auto* pSelf = const_cast<TTrack*>(this);
  const TRemovedMember removed = pSelf->RemoveChildNode(mpClipList.Get());
  TPtr<TDocumentNode> pCopy;
  {
    // The inner scope puts the list back under its old name, flags and index before the copy is
    // filled, also when the generic copy raises.
    TScopeExit restore([&] {
      pSelf->AddChildNode(mpClipList.Get(), removed.mName, removed.mFlags, removed.mXmlIndex);
    });
    pCopy = TDocumentNode::Clone();
  }
  auto* pTrack = dynamic_cast<TTrack*>(pCopy.Get());
  if (!pTrack) {
    return pCopy;
  }
  TClipList& target = pTrack->ClipList();
  // The grid and overlap rules must be set first, because InsertClipInstance applies them to each
  // instance below.
  target.SetTimeQuantum(mpClipList->TimeQuantum());
  target.SetAllowsOverlaps(mpClipList->AllowsOverlaps());
  target.SetSplitsOnRemove(mpClipList->SplitsOnRemove());
  for (int c = 0; c < mpClipList->ClipCount(); ++c) {
    TClip* pClip = mpClipList->Clip(c);
    const TPtr<TDocumentNode> pClipCopy = pClip->Clone();
    auto* pNewClip = dynamic_cast<TClip*>(pClipCopy.Get());
    if (!pNewClip) {
      continue;
    }
    // The copy's own instance pointers point nowhere; it gets new ones.
    while (pNewClip->InstanceCount() > 0) {
      pNewClip->RemoveInstance(pNewClip->Instance(pNewClip->InstanceCount() - 1));
    }
    // Inserted before its instances, so a clip without any is copied too.
    target.InsertClip(pNewClip);
    for (int i = 0; i < pClip->InstanceCount(); ++i) {
      const TClipInstance* pInstance = pClip->Instance(i);
      if (!pInstance) {
        continue;
      }
      TPtr<TClipInstance> pNewInstance(new TClipInstance());
      // The length is set before the link, so the clip's default doesn't replace it. The instance
      // has no list yet, so these setters store the times as they are.
      pNewInstance->SetClipLength(pInstance->ClipLength());
      pNewInstance->SetOffset(pInstance->Offset());
      pNewInstance->SetContentStartOffset(pInstance->ContentStartOffset());
      pNewInstance->SetLinkedClip(pNewClip);
      target.InsertClipInstance(pNewInstance.Get());
    }
  }
  return pCopy;
}

// ---- the instrument's effect chains, as their devices see them

TEffectChainOwner::~TEffectChainOwner() = default;

int TEffectChainOwner::IndexOfDeviceChain(const TFilterDeviceContainer* chain) const {
  // A null chain skips the loop and gives -1, so it can't match a null entry.
  for (int i = 0; chain && i < DeviceChainCount(); ++i) {
    if (DeviceChain(i) == chain) {
      return i;
    }
  }
  return -1;
}

TEffectChainOwner* TEffectChainOwner::Of(const TDocumentNode* node) {
  // The search starts at the parent, so a node that is itself an owner isn't its own answer; the
  // nearest owner above it is.
  for (TDocumentNode* pNode = node ? node->Parent() : nullptr; pNode; pNode = pNode->Parent()) {
    if (auto* pOwner = dynamic_cast<TEffectChainOwner*>(pNode)) {
      return pOwner;
    }
  }
  return nullptr;
}

}  // namespace velmora
