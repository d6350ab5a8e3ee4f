/*
 * Spreads the keys 0 to 119 over the phrases of a generator and keeps the mappings right while
 * keys, phrases and the selection change. Edits go through the map, which works out free or
 * shifted key ranges and writes them into its mappings. Observers set up in the map's constructor
 * then pass list and member changes on to one bang and refresh the selected mapping. A mapping
 * names its phrase by index and finds it by walking up the document to the generator, so whoever
 * reorders the generator's phrases has to call the upkeep methods to keep those indices in step.
 */
#include "model/instrument/InstrumentPhraseMap.h"

#include <algorithm>

#include "foundation/product/ProductMacros.h"
#include "model/instrument/InstrumentPhrase.h"
#include "model/instrument/InstrumentPhraseGenerator.h"

namespace velmora {

namespace {

// Saved with the document and covered by undo. The selected mapping index is registered without
// the undo flag, so picking another mapping is not recorded like an edit of the map.
constexpr int kPhraseMapStored = kMemberWritten | kMemberUndoable;

void NamePhraseMapStep(TDocumentNode& node, const char16_t* name) {
  node.SetUndoActionName(ExpandProductMacros(TString(name)));
}

// Both ends count as inside. ShiftPhraseIndices uses the same test for phrase indices.
bool KeyInRange(const TRange<int>& range, int key) {
  return key >= range.mMin && key <= range.mMax;
}

}  // namespace

// ---- trigger options

TInstrumentPhraseTriggerOptions::TInstrumentPhraseTriggerOptions() {
  VELMORA_ADD_MEMBER(mBaseNote, kPhraseMapStored);
  VELMORA_ADD_MEMBER(mKeyTracking, kPhraseMapStored);
  VELMORA_ADD_MEMBER(mLoop, kPhraseMapStored);
  VELMORA_ADD_MEMBER(mLoopStart, kPhraseMapStored);
  VELMORA_ADD_MEMBER(mLoopEnd, kPhraseMapStored);
  UpdateElementName();
}

TInstrumentPhraseTriggerOptions::~TInstrumentPhraseTriggerOptions() = default;

void TInstrumentPhraseTriggerOptions::ResetForPhrase(const TInstrumentPhrase& phrase) {
  mBaseNote = kDefaultBaseNote;
  mKeyTracking.SetEnumValue(TInstrumentTypes::TPhraseKeyTrackingMode::kTranspose);
  mLoop = true;
  mLoopStart = 0;
  // The loop end is one past the last looped line, so a phrase of 64 lines loops from 0 to 64.
  mLoopEnd = phrase.NumberOfLines();
}

void TInstrumentPhraseTriggerOptions::CopyFrom(const TInstrumentPhraseTriggerOptions& other) {
  mBaseNote = other.mBaseNote.Value();
  mKeyTracking.SetValue(other.mKeyTracking.Value());
  mLoop = other.mLoop.Value();
  mLoopStart = other.mLoopStart.Value();
  mLoopEnd = other.mLoopEnd.Value();
}

// The end is cut first because the start is measured against it. With 16 lines, a loop of 20 to 32
// becomes 15 to 16, which is still one line long. An end of 0 leaves the start at 0 instead of -1.
void TInstrumentPhraseTriggerOptions::ClampToLines(int lines) {
  if (mLoopEnd.Value() > lines) {
    mLoopEnd = lines;
  }
  if (mLoopStart.Value() >= mLoopEnd.Value()) {
    mLoopStart = std::max(mLoopEnd.Value() - 1, 0);
  }
}

void TInstrumentPhraseTriggerOptions::ClampToPhrase(const TInstrumentPhrase& phrase) {
  ClampToLines(phrase.NumberOfLines());
}

void TInstrumentPhraseTriggerOptions::PhraseLengthChanged(const TInstrumentPhrase& phrase,
                                                          int previousLines) {
  // The phrase already has its new length here, so the old one must be passed in to recognise a
  // loop that ran to the end. Going from 32 to 64 lines, an end of 32 becomes 64 while an end of
  // 16 stays.
  if (mLoopEnd.Value() == previousLines) {
    mLoopEnd = phrase.NumberOfLines();
  }
  ClampToPhrase(phrase);
}

// ---- mapping

TInstrumentPhraseMapping::TInstrumentPhraseMapping()
    : mpTriggerOptions(new TInstrumentPhraseTriggerOptions()) {
  VELMORA_ADD_MEMBER(mPhraseIndex, kPhraseMapStored);
  VELMORA_ADD_MEMBER(mNoteRangeStart, kPhraseMapStored);
  VELMORA_ADD_MEMBER(mNoteRangeEnd, kPhraseMapStored);
  AddChildNode(mpTriggerOptions.Get(), MemberElementName(u"mpTriggerOptions"), kPhraseMapStored);
  UpdateElementName();
  mNoteRangeStart.AddObserver(this, &TInstrumentPhraseMapping::RangeChanged, kDeliverDirect);
  mNoteRangeEnd.AddObserver(this, &TInstrumentPhraseMapping::RangeChanged, kDeliverDirect);
}

TInstrumentPhraseMapping::~TInstrumentPhraseMapping() { DetachAll(); }

void TInstrumentPhraseMapping::RangeChanged(TObservable* /*sender*/, TNotificationKind kind) {
  // Both the before and the after notification are passed on, so listeners can still read the old
  // range in the first one.
  if (IsChangeKind(kind)) {
    mRangeChanged.Notify(kind);
  }
}

// Sorting on reading matters because start and end are separate members that change one after the
// other, so they can be in reverse order for a moment.
TRange<int> TInstrumentPhraseMapping::NoteRange() const {
  const int start = mNoteRangeStart.Value();
  const int end = mNoteRangeEnd.Value();
  return TRange<int>{std::min(start, end), std::max(start, end)};
}

void TInstrumentPhraseMapping::SetNoteRange(const TRange<int>& range) {
  NamePhraseMapStep(*this, u"Update Phrase Mapping");
  // Two writes mean two rounds of notifications. Going from 0..11 to 24..35, observers of the
  // first write see start 24 with end 11, and NoteRange answers 11..24 until the second write is
  // done.
  mNoteRangeStart = range.mMin;
  mNoteRangeEnd = range.mMax;
}

TInstrumentPhraseGenerator* TInstrumentPhraseMapping::PhraseGenerator() const {
  // The direct parent of a mapping is the list, so lists are skipped to reach the map, and one
  // step further up is the generator. A mapping that is not in a map has no generator.
  const TDocumentNode* pMap = ParentSkippingLists();
  return pMap ? dynamic_cast<TInstrumentPhraseGenerator*>(pMap->ParentSkippingLists()) : nullptr;
}

TInstrumentPhrase* TInstrumentPhraseMapping::Phrase() const {
  const TInstrumentPhraseGenerator* pGenerator = PhraseGenerator();
  const int index = mPhraseIndex.Value();
  // An index of -1, which InsertNewPhrase stores when it has no phrase to name, ends here as null,
  // as does an index past the generator's last phrase.
  if (!pGenerator || index < 0 || index >= pGenerator->PhraseCount()) {
    return nullptr;
  }
  return pGenerator->PhraseAt(index);
}

// ---- map

TInstrumentPhraseMap::TInstrumentPhraseMap()
    : mpMappings(new TDocumentList<TInstrumentPhraseMapping>()) {
  AddChildNode(mpMappings.Get(), MemberElementName(u"mpMappings"), kPhraseMapStored);
  VELMORA_ADD_MEMBER(mSelectedMappingIndex, kMemberWritten);
  UpdateElementName();
  // Direct delivery lets the handlers run while the list is being edited, so the selection is
  // already corrected when the editing method goes on.
  mpMappings->AddedObservable().AddObserver(this, &TInstrumentPhraseMap::MappingsAdded,
                                            kDeliverDirect);
  mpMappings->RemovedObservable().AddObserver(this, &TInstrumentPhraseMap::MappingsRemoved,
                                              kDeliverDirect);
  mpMappings->SwappedObservable().AddObserver(this, &TInstrumentPhraseMap::MappingsSwapped,
                                              kDeliverDirect);
}

TInstrumentPhraseMap::~TInstrumentPhraseMap() { DetachAll(); }

TInstrumentPhraseGenerator* TInstrumentPhraseMap::PhraseGenerator() const {
  return dynamic_cast<TInstrumentPhraseGenerator*>(ParentSkippingLists());
}

int TInstrumentPhraseMap::IndexOfMapping(const TInstrumentPhraseMapping* mapping) const {
  for (int i = 0; i < MappingCount(); ++i) {
    if (MappingAt(i) == mapping) {
      return i;
    }
  }
  return -1;
}

// Uses the sorted range, so a mapping with start and end reversed is still found. A key in a gap
// between mappings gives -1.
int TInstrumentPhraseMap::MappingIndexAtNote(int key) const {
  for (int i = 0; i < MappingCount(); ++i) {
    if (KeyInRange(MappingAt(i)->NoteRange(), key)) {
      return i;
    }
  }
  return -1;
}

// Relies on the mappings being sorted by key. A key in a gap gives the mapping after the gap,
// which is also the index to insert at: with 0..11 and 24..35, key 15 gives 1.
int TInstrumentPhraseMap::MappingIndexForNote(int key) const {
  for (int i = 0; i < MappingCount(); ++i) {
    if (MappingAt(i)->NoteRangeEnd().Value() >= key) {
      return i;
    }
  }
  return MappingCount();
}

// A missing neighbour counts as ending at -1 or starting at 120, so an empty map has room at index
// 0. Neighbours ending at 11 and starting at 12 leave nothing (12 > 12 fails); a start of 13
// leaves key 12 free.
bool TInstrumentPhraseMap::CanInsertMappingAt(int index) const {
  const int previousEnd =
      index >= 1 && index - 1 < MappingCount() ? MappingAt(index - 1)->NoteRangeEnd().Value() : -1;
  const int nextStart =
      index >= 0 && index < MappingCount() ? MappingAt(index)->NoteRangeStart().Value() : kKeyCount;
  return nextStart > previousEnd + 1;
}

TInstrumentPhraseMapping* TInstrumentPhraseMap::SelectedMapping() const {
  const int index = mSelectedMappingIndex.Value();
  return index >= 0 && index < MappingCount() ? MappingAt(index) : nullptr;
}

void TInstrumentPhraseMap::SetSelectedMappingIndex(int index) {
  // Returning early on an unchanged index also keeps the generator's selected phrase as it is, so
  // choosing the same mapping again does not select its phrase again.
  if (index == mSelectedMappingIndex.Value() || index < -1 || index >= MappingCount()) {
    return;
  }
  mSelectedMappingIndex = index;
  UpdateSelectedMapping();
  TInstrumentPhraseGenerator* pGenerator = PhraseGenerator();
  if (pGenerator && index != -1) {
    const int phrase = MappingAt(index)->PhraseIndexValue();
    // A mapping may name no phrase or a phrase that is gone; the generator then keeps its
    // selection.
    if (phrase >= 0 && phrase < pGenerator->PhraseCount()) {
      pGenerator->SetSelectedPhraseIndex(phrase);
    }
  }
}

void TInstrumentPhraseMap::UpdateSelectedMapping() {
  TInstrumentPhraseMapping* pSelected = SelectedMapping();
  // Compares the mapping itself and not its index, because inserting or erasing in front of it can
  // put another mapping at the same index. The bang stays silent when the same mapping is still
  // selected.
  if (mSelectedMapping.Get() != pSelected) {
    mSelectedMapping = pSelected;
    mSelectedMappingBang.NotifyAfterChange();
  }
}

TInstrumentPhraseMapping* TInstrumentPhraseMap::CreateInitialPhrase() {
  NamePhraseMapStep(*this, u"Create Initial Phrase");
  THoldCommandQueues hold(this);
  // Removing from the back brings the selected index down to -1 by the time the map is empty. The
  // later selection of 0 is therefore a real change and gets past the early return in
  // SetSelectedMappingIndex.
  while (MappingCount() > 0) {
    RemovePhrase(MappingCount() - 1);
  }
  // With no neighbours left, the new mapping covers 0..119.
  TInstrumentPhraseMapping* pMapping = InsertNewPhrase(0, nullptr);
  SetSelectedMappingIndex(0);
  return pMapping;
}

TInstrumentPhraseMapping* TInstrumentPhraseMap::InsertNewPhrase(int index,
                                                                TInstrumentPhrase* phrase) {
  NamePhraseMapStep(*this, u"Insert New Phrase");
  THoldCommandQueues hold(this);
  // An index past either end is pulled to the nearest place, so index equal to the count appends
  // after the last mapping.
  index = std::clamp(index, 0, MappingCount());
  const int previousEnd = index >= 1 ? MappingAt(index - 1)->NoteRangeEnd().Value() : -1;
  const int nextStart =
      index < MappingCount() ? MappingAt(index)->NoteRangeStart().Value() : kKeyCount;
  TInstrumentPhraseGenerator* pGenerator = PhraseGenerator();
  if (!phrase && pGenerator) {
    // Appending at the end leaves the indices of the existing phrases unchanged, so the other
    // mappings still name the right ones.
    phrase = pGenerator->InsertPhrase(pGenerator->PhraseCount());
  }
  TPtr<TInstrumentPhraseMapping> pMapping(new TInstrumentPhraseMapping());
  pMapping->PhraseIndex() = pGenerator && phrase ? pGenerator->IndexOfPhrase(phrase) : -1;
  // Fills the whole gap: neighbours ending at 11 and starting at 36 give 12..35. Without a free
  // key the end would fall below the start, which is why the caller has to ask CanInsertMappingAt
  // first.
  pMapping->SetNoteRange(TRange<int>{previousEnd + 1, nextStart - 1});
  if (phrase) {
    // The mapping gets its own copy of the values, so later edits of its trigger options leave
    // those of the phrase alone.
    pMapping->TriggerOptions().CopyFrom(phrase->TriggerOptions());
  }
  mpMappings->Insert(pMapping.Get(), index);
  return pMapping.Get();
}

void TInstrumentPhraseMap::RemovePhrase(int index) {
  if (index < 0 || index >= MappingCount()) {
    return;
  }
  NamePhraseMapStep(*this, u"Remove Phrase");
  THoldCommandQueues hold(this);
  const int selected = mSelectedMappingIndex.Value();
  // When the last mapping is selected, its index would point past the end once any mapping is
  // erased, so it steps down first. With three mappings and 2 selected it becomes 1; if only one
  // mapping exists it becomes -1.
  if (selected >= 0 && selected == MappingCount() - 1) {
    SetSelectedMappingIndex(selected - 1);
  }
  mpMappings->Erase(index);
}

void TInstrumentPhraseMap::MoveRange(TInstrumentPhraseMapping& mapping, int delta) {
  TObservableBaseType<int>& base = mapping.TriggerOptions().BaseNote();
  const TRange<int> range{mapping.NoteRangeStart().Value(), mapping.NoteRangeEnd().Value()};
  // The base note goes along only if it lies inside the range, which keeps the played pitches the
  // same relative to the keys. This has to be tested before the range is written: with 48..59,
  // base 48 and delta 12, the base becomes 60. A base outside the range stays put.
  if (KeyInRange(mapping.NoteRange(), base.Value())) {
    base = base.Value() + delta;
  }
  mapping.SetNoteRange(TRange<int>{range.mMin + delta, range.mMax + delta});
}

// Takes the block out, finds its new place among the remaining mappings, puts clones in there and
// pushes overlapping neighbours into the space that became free. The answer is the change in list
// index, so a caller can move its selection along. A zero delta or an invalid block changes
// nothing and answers 0.
int TInstrumentPhraseMap::MoveMappings(const TRange<int>& block, int delta) {
  const int first = block.mMin;
  const int last = block.mMax;
  if (delta == 0 || first < 0 || last < first || last >= MappingCount()) {
    return 0;
  }
  NamePhraseMapStep(*this, u"Move Phrase Mappings");
  THoldCommandQueues hold(this);
  const bool up = delta > 0;
  const int width =
      MappingAt(last)->NoteRangeEnd().Value() - MappingAt(first)->NoteRangeStart().Value() + 1;
  const int target = MappingAt(first)->NoteRangeStart().Value() + delta;
  // The pointers keep the mappings alive after they are erased below, since they are cloned
  // afterwards.
  TList<TPtr<TInstrumentPhraseMapping>> moved;
  for (int i = first; i <= last; ++i) {
    moved.Append(MappingAt(i));
  }
  // With the whole map selected there are no neighbours to pass, so the ranges change in place and
  // the order stays.
  if (first == 0 && last == MappingCount() - 1) {
    for (const TPtr<TInstrumentPhraseMapping>& pMapping : moved) {
      MoveRange(*pMapping, delta);
    }
    return 0;
  }
  for (int i = last; i >= first; --i) {
    mpMappings->Erase(i);
  }
  // Looked up after the erase, so the index refers to the remaining mappings and the block cannot
  // find itself.
  const int g = MappingIndexForNote(target);
  if (up) {
    const int nextStart = g < MappingCount() ? MappingAt(g)->NoteRangeStart().Value() : kKeyCount;
    // Going up, the block has to end before the next mapping. With A 0..11, B 12..23 and C 24..35,
    // moving A by 24 aims at key 24, where C starts. No room is left for its 12 keys, so delta
    // becomes 12 and A lands on 12..23.
    if (nextStart - target < width) {
      delta += nextStart - target - width;
    }
  }
  for (int j = 0; j < moved.Count(); ++j) {
    TPtr<TDocumentNode> pClone = moved[j]->Clone();
    auto* pMapping = dynamic_cast<TInstrumentPhraseMapping*>(pClone.Get());
    if (!pMapping) {
      continue;
    }
    mpMappings->Insert(pMapping, g + j);
    MoveRange(*pMapping, delta);
  }
  const auto shift = [](TInstrumentPhraseMapping& mapping, int by) {
    mapping.SetNoteRange(
        TRange<int>{mapping.NoteRangeStart().Value() + by, mapping.NoteRangeEnd().Value() + by});
  };
  if (up) {
    // Walks down from the block's first mapping and pushes overlapping ones below it down until a
    // pair no longer touches. In the example above B overlaps A by 12 keys and moves to 0..11, and
    // the method answers 1.
    for (int k = std::min(g, MappingCount() - 1); k >= 1; --k) {
      TInstrumentPhraseMapping& current = *MappingAt(k);
      TInstrumentPhraseMapping& before = *MappingAt(k - 1);
      if (current.NoteRangeStart().Value() > before.NoteRangeEnd().Value()) {
        break;
      }
      shift(before, -(before.NoteRangeEnd().Value() - current.NoteRangeStart().Value() + 1));
    }
  } else {
    // Walks up from the block's last mapping in the same way. Moving C from 24..35 by -20 puts it
    // at 4..15; A then moves up 16 keys to 16..27, and B to 28..39.
    for (int i = g + moved.Count() - 1; i >= 0 && i < MappingCount() - 1; ++i) {
      TInstrumentPhraseMapping& current = *MappingAt(i);
      TInstrumentPhraseMapping& next = *MappingAt(i + 1);
      if (current.NoteRangeEnd().Value() < next.NoteRangeStart().Value()) {
        break;
      }
      shift(next, current.NoteRangeEnd().Value() - next.NoteRangeStart().Value() + 1);
    }
  }
  return g - first;
}

void TInstrumentPhraseMap::RemoveMappingsOfPhrase(int phraseIndex) {
  // Runs backwards so that an erase does not shift mappings still to be checked. When a phrase is
  // removed, this has to come before ShiftPhraseIndices, or mappings of the next phrase would
  // already carry the removed index.
  for (int i = MappingCount() - 1; i >= 0; --i) {
    if (MappingAt(i)->PhraseIndexValue() == phraseIndex) {
      mpMappings->Erase(i);
    }
  }
}

void TInstrumentPhraseMap::ShiftPhraseIndices(const TRange<int>& range, int delta) {
  for (int i = 0; i < MappingCount(); ++i) {
    TObservableBaseType<int>& index = MappingAt(i)->PhraseIndex();
    if (KeyInRange(range, index.Value())) {
      index = index.Value() + delta;
    }
  }
}

void TInstrumentPhraseMap::SwapPhraseIndices(int a, int b) {
  for (int i = 0; i < MappingCount(); ++i) {
    TObservableBaseType<int>& index = MappingAt(i)->PhraseIndex();
    // The else matters: a mapping just changed from a to b must not be changed back in the same
    // pass.
    if (index.Value() == a) {
      index = b;
    } else if (index.Value() == b) {
      index = a;
    }
  }
}

void TInstrumentPhraseMap::LoadingEnds(bool success) {
  TDocumentNode::LoadingEnds(success);
  // A stored index can be out of step with the mappings that were loaded, and falls back to the
  // last one, or -1 in an empty map. Writing the member directly leaves the generator's selected
  // phrase as it was loaded.
  if (mSelectedMappingIndex.Value() < -1 || mSelectedMappingIndex.Value() >= MappingCount()) {
    mSelectedMappingIndex = MappingCount() - 1;
  }
  UpdateSelectedMapping();
}

// Adding and removing go through one list of members, so both cover the same three.
void TInstrumentPhraseMap::WatchMapping(TInstrumentPhraseMapping& mapping, bool watch) {
  for (TObservable* pMember : {static_cast<TObservable*>(&mapping.PhraseIndex()),
                               static_cast<TObservable*>(&mapping.NoteRangeStart()),
                               static_cast<TObservable*>(&mapping.NoteRangeEnd())}) {
    if (watch) {
      pMember->AddObserver(this, &TInstrumentPhraseMap::MappingMemberChanged, kDeliverDirect);
    } else {
      pMember->RemoveObserver(this, &TInstrumentPhraseMap::MappingMemberChanged);
    }
  }
}

void TInstrumentPhraseMap::MappingsAdded(TObservable* sender, TNotificationKind kind) {
  if (!IsChangeKind(kind)) {
    return;
  }
  // The bang passes on both phases, while the bookkeeping below waits until the mapping is in the
  // list.
  mMappingsChanged.Notify(kind);
  if (kind != kNotifyAfterChange) {
    return;
  }
  auto* pEvent = dynamic_cast<TDocumentWasAddedObservable*>(sender);
  if (auto* pMapping = pEvent ? dynamic_cast<TInstrumentPhraseMapping*>(pEvent->Node()) : nullptr) {
    WatchMapping(*pMapping, true);
  }
  UpdateSelectedMapping();
}

void TInstrumentPhraseMap::MappingsRemoved(TObservable* sender, TNotificationKind kind) {
  if (!IsChangeKind(kind)) {
    return;
  }
  mMappingsChanged.Notify(kind);
  if (kind != kNotifyAfterChange) {
    return;
  }
  auto* pEvent = dynamic_cast<TDocumentWasRemovedObservable*>(sender);
  if (auto* pMapping = pEvent ? dynamic_cast<TInstrumentPhraseMapping*>(pEvent->Node()) : nullptr) {
    WatchMapping(*pMapping, false);
  }
  // Covers erases that do not come from RemovePhrase, such as those in RemoveMappingsOfPhrase and
  // MoveMappings. Listeners of the bang above run before this; SelectedMapping answers null for an
  // index past the end in the meantime.
  if (mSelectedMappingIndex.Value() >= MappingCount()) {
    mSelectedMappingIndex = MappingCount() - 1;
  }
  UpdateSelectedMapping();
}

void TInstrumentPhraseMap::MappingsSwapped(TObservable* /*sender*/, TNotificationKind kind) {
  if (IsChangeKind(kind)) {
    mMappingsChanged.Notify(kind);
  }
}

void TInstrumentPhraseMap::MappingMemberChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (IsChangeKind(kind)) {
    mMappingsChanged.Notify(kind);
  }
}

}  // namespace velmora
