/*
 * Keeps the song's order of play as a list of entries, each with a pattern, muted tracks and a
 * section mark, and works out which pattern and track are current. Commands change entries, and
 * the observers on the list and its entries react: the before phase takes a snapshot of the used
 * patterns, the after phase compares it, raises the sequence's own events and calls Finish.
 * Commands that assign patterns grow the pool first, because those observers look the pattern up
 * at once. TUsedPatternsRun puts a batch of edits under one snapshot and one comparison.
 */
#include "model/song/PatternSequence.h"

#include <algorithm>

#include "foundation/product/ProductMacros.h"
#include "foundation/text/ValueText.h"
#include "model/playback/PlayerEngineAccess.h"
#include "model/song/PatternPool.h"
#include "model/song/PatternSong.h"

namespace velmora {

// ---- position pairs

TString FormatSequencePos(const TPatternSequencePos& position) {
  return IntPairToString(position.mFirst, position.mSecond);
}

bool ParseSequencePos(const TString& text, TPatternSequencePos& position) {
  return StringToIntPair(position.mFirst, position.mSecond, text);
}

// ---- entry

TPatternSequenceEntry::TPatternSequenceEntry()
    : mPattern(0), mIsSectionStart(false), mSectionName(ExpandProductMacros(u"Untitled Section")) {
  VELMORA_ADD_MEMBER(mPattern, kMemberStored);
  VELMORA_ADD_MEMBER(mIsSectionStart, kMemberStored);
  VELMORA_ADD_MEMBER(mSectionName, kMemberStored);
  VELMORA_ADD_LIST_MEMBER(mMutedTracks, kMemberStored);
  // Folds the four list events into one, so the sequence observes a single bang per entry for any
  // change of the muted tracks.
  for (TObservable* pEvent :
       {&mMutedTracks.AddedObservable(), &mMutedTracks.RemovedObservable(),
        &mMutedTracks.SwappedObservable(), &mMutedTracks.ChangedObservable()}) {
    pEvent->AddObserver(this, &TPatternSequenceEntry::MutedTracksChanged, kDeliverDirect);
  }
  UpdateElementName();
}

TPatternSequenceEntry::~TPatternSequenceEntry() { DetachAll(); }

TList<int> TPatternSequenceEntry::MutedTrackList() const {
  TList<int> tracks;
  for (int i = 0; i < mMutedTracks.Count(); ++i) {
    tracks.Append(mMutedTracks.Value(i));
  }
  return tracks;
}

void TPatternSequenceEntry::MutedTracksChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (IsChangeKind(kind)) {
    mMutedTracksBang.Notify(kind);
  }
}

// ---- selection

TPatternSequenceSelection::TPatternSequenceSelection() : mCursorPos(-1), mRangePos(-1) {
  VELMORA_ADD_MEMBER(mCursorPos, kMemberStored);
  VELMORA_ADD_MEMBER(mRangePos, kMemberStored);
  mCursorPos.AddObserver(this, &TPatternSequenceSelection::EndChanged, kDeliverDirect);
  mRangePos.AddObserver(this, &TPatternSequenceSelection::EndChanged, kDeliverDirect);
  UpdateElementName();
}

TPatternSequenceSelection::~TPatternSequenceSelection() { DetachAll(); }

void TPatternSequenceSelection::Clear() {
  mCursorPos = -1;
  mRangePos = -1;
}

// The cursor takes the lower end, whichever argument that was. Each end is observed separately, so
// a listener can be called when only the cursor has its new value.
void TPatternSequenceSelection::SetRange(int a, int b) {
  mCursorPos = std::min(a, b);
  mRangePos = std::max(a, b);
}

void TPatternSequenceSelection::OrderedRange(int& start, int& end) const {
  start = std::min(CursorPos(), RangePos());
  end = std::max(CursorPos(), RangePos());
}

// A cursor outside 0 to the last position clears the whole selection, while the other end is only
// pulled in. With last position 5, cursor 2 and range 7 become 2 and 5, but cursor 6 leaves
// nothing selected. The cursor goes first, so that after Clear the range is -1 and the second step
// is skipped.
void TPatternSequenceSelection::ClampTo(int lastPosition) {
  if (CursorPos() > lastPosition || CursorPos() < 0) {
    Clear();
  }
  if (RangePos() != -1) {
    mRangePos = std::min(std::max(RangePos(), 0), lastPosition);
  }
}

void TPatternSequenceSelection::EndChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (IsChangeKind(kind)) {
    mSelectionChanged.Notify(kind);
  }
}

// ---- events

TPatternSequencePosAddedObservable::TPatternSequencePosAddedObservable(TPatternSequenceEntry* entry,
                                                                       int index)
    : mpEntry(entry),
      mIndex(index),
      mPattern(entry->Pattern()),
      mMutedTracks(entry->MutedTrackList()) {}

TPatternSequencePosAddedObservable::~TPatternSequencePosAddedObservable() = default;

// ---- sequence

class TPatternSequence::TUsedPatternsRun {
 public:
  // Only the outermost run does anything; a run opened inside another finds the flag set and stays
  // passive, so a nested command does not end the batch early.
  explicit TUsedPatternsRun(TPatternSequence& sequence)
      : mrSequence(sequence), mIsOuter(!sequence.mInUsedPatternsRun) {
    if (mIsOuter) {
      // The snapshot has to come before the flag, since TakeUsedPatternSnapshot does nothing while
      // a run is marked. The destructor drops the flag before comparing for the same reason.
      mrSequence.TakeUsedPatternSnapshot();
      mrSequence.mInUsedPatternsRun = true;
    }
  }
  // The comparison fires events, and a listener may throw. Destructors are noexcept by default, so
  // without this an exception passing through would terminate the program.
  ~TUsedPatternsRun() noexcept(false) {
    if (mIsOuter) {
      mrSequence.mInUsedPatternsRun = false;
      mrSequence.CompareUsedPatterns();
    }
  }
  TUsedPatternsRun(const TUsedPatternsRun&) = delete;
  TUsedPatternsRun& operator=(const TUsedPatternsRun&) = delete;

 private:
  TPatternSequence& mrSequence;
  const bool mIsOuter;
};

TPatternSequence::TPatternSequence(TPatternSong* song)
    : mSong(song),
      mCurrentPosition(0),
      mpSequenceEntries(new TDocumentList<TPatternSequenceEntry>()),
      mpSequenceSelection(new TPatternSequenceSelection()),
      mpLoopSelection(new TPatternSequenceSelection()),
      mPatternNameWidth(0),
      mPatternMatrixWidth(248),
      mPatternSlotHeight(30),
      mPatternSlotWidth(24),
      mHighliteStep(2),
      mHighliteOffset(0),
      mKeepSequenceSorted(true),
      mCurrentPatternIndex(0) {
  VELMORA_ADD_MEMBER(mCurrentPosition, kMemberWritten);
  AddChildNode(mpSequenceEntries.Get(), MemberElementName(u"mpSequenceEntries"), kMemberStored);
  AddChildNode(mpSequenceSelection.Get(), MemberElementName(u"mpSequenceSelection"),
               kMemberWritten);
  AddChildNode(mpLoopSelection.Get(), MemberElementName(u"mpLoopSelection"), kMemberStored);
  VELMORA_ADD_MEMBER(mPatternNameWidth, kMemberWritten);
  VELMORA_ADD_MEMBER(mPatternMatrixWidth, kMemberWritten);
  VELMORA_ADD_MEMBER(mPatternSlotHeight, kMemberWritten);
  VELMORA_ADD_MEMBER(mPatternSlotWidth, kMemberWritten);
  VELMORA_ADD_MEMBER(mHighliteStep, kMemberWritten);
  VELMORA_ADD_MEMBER(mHighliteOffset, kMemberWritten);
  VELMORA_ADD_MEMBER(mKeepSequenceSorted, kMemberWritten);
  UpdateElementName();

  // The first entry goes in before the list is observed, so OnEntryAdded does not run for it. Its
  // pattern, 0, is therefore recorded as used and its observers are attached by hand. Moving the
  // AddObserver calls above this would attach the entry twice.
  const TPtr<TPatternSequenceEntry> pFirst(new TPatternSequenceEntry());
  mpSequenceEntries->Append(pFirst.Get());
  mUsedPatterns.Append(0);
  AttachEntry(pFirst.Get(), true);
  if (TPatternSong* pSong = Song()) {
    pSong->SelectedTrackBang().AddObserver(this, &TPatternSequence::OnSelectedTrackChanged,
                                            kDeliverDirect);
  }
  mpSequenceEntries->AddedObservable().AddObserver(this, &TPatternSequence::OnEntryAdded,
                                                   kDeliverDirect);
  mpSequenceEntries->RemovedObservable().AddObserver(this, &TPatternSequence::OnEntryRemoved,
                                                     kDeliverDirect);
  mCurrentPosition.AddObserver(this, &TPatternSequence::OnCurrentPositionChanged, kDeliverDirect);
}

TPatternSequence::~TPatternSequence() { DetachAll(); }

// ---- queries

TPatternPool* TPatternSequence::Pool() const {
  const TPatternSong* pSong = Song();
  return pSong ? pSong->PatternPool() : nullptr;
}

TPatternSequenceEntry* TPatternSequence::Entry(int position) const {
  return (position >= 0 && position < PositionCount()) ? mpSequenceEntries->At(position) : nullptr;
}

int TPatternSequence::EffectivePosition() const {
  const int position = CurrentPosition();
  // A file may name any position; past either end the editor shows the last.
  return (position >= 0 && position < PositionCount()) ? position : PositionCount() - 1;
}

int TPatternSequence::CurrentPatternIndex() const {
  const TPatternSequenceEntry* pEntry = Entry(EffectivePosition());
  return pEntry ? pEntry->Pattern() : 0;
}

TPattern* TPatternSequence::CurrentPattern() const {
  const TPatternPool* pPool = Pool();
  return pPool ? pPool->Pattern(CurrentPatternIndex()) : nullptr;
}

TPatternTrack* TPatternSequence::CurrentPatternTrack() const {
  const TPattern* pPattern = CurrentPattern();
  const TPatternSong* pSong = Song();
  return (pPattern && pSong) ? pPattern->Track(pSong->SelectedTrackIndex()) : nullptr;
}

// Sorting brings repeats next to each other, so comparing with the last one kept drops them: 3, 0,
// 3, 1 becomes 0, 1, 3. Because the result is sorted, merely reordering positions does not count
// as a change of used patterns.
TList<int> TPatternSequence::UsedPatterns() const {
  TList<int> all;
  all.Reserve(PositionCount());
  for (int i = 0; i < PositionCount(); ++i) {
    all.Append(Entry(i)->Pattern());
  }
  all.Sort();
  TList<int> used;
  for (const int pattern : all) {
    if (used.IsEmpty() || used.Last() != pattern) {
      used.Append(pattern);
    }
  }
  return used;
}

// Looks at the patterns named by positions and one step further, at the patterns their alias
// tracks point to. With positions on 0 and 2 and a track of pattern 2 aliasing pattern 9, the
// answer is 9. FitPatternCount relies on this to avoid cutting off an alias target. A pattern the
// pool does not have counts only by its number.
int TPatternSequence::HighestReferencedPatternIndex() const {
  if (PositionCount() == 0) {
    return 0;
  }
  const TPatternPool* pPool = Pool();
  int highest = Entry(0)->Pattern();
  for (int i = 0; i < PositionCount(); ++i) {
    highest = std::max(highest, Entry(i)->Pattern());
    const TPattern* pPattern = pPool ? pPool->Pattern(Entry(i)->Pattern()) : nullptr;
    for (int t = 0; pPattern && t < pPattern->TrackCount(); ++t) {
      if (pPattern->Track(t)->IsAlias()) {
        highest = std::max(highest, pPattern->Track(t)->AliasPatternIndex());
      }
    }
  }
  return highest;
}

// Automation alone is enough to count as content. The answer 0 can mean that pattern 0 is the last
// one filled or that none is.
int TPatternSequence::LastNonEmptyPatternIndex() const {
  const TPatternPool* pPool = Pool();
  for (int i = pPool ? pPool->PatternCount() - 1 : -1; i >= 0; --i) {
    if (pPool->Pattern(i)->HasContent() || pPool->Pattern(i)->HasAutomation()) {
      return i;
    }
  }
  return 0;
}

TList<int> TPatternSequence::MutedTracksOf(int position) const {
  const TPatternSequenceEntry* pEntry = Entry(position);
  return pEntry ? pEntry->MutedTrackList() : TList<int>();
}

TObservableBaseType<bool>* TPatternSequence::SectionStartObservable(int position) const {
  TPatternSequenceEntry* pEntry = Entry(position);
  return pEntry ? &pEntry->SectionStartObservable() : nullptr;
}

// ---- commands

void TPatternSequence::SetSongLength(int count) {
  SetUndoActionName(ExpandProductMacros(u"Set Song Length in Sequencer"));
  const TUsedPatternsRun run(*this);
  while (PositionCount() < count) {
    mpSequenceEntries->Append(TPtr<TPatternSequenceEntry>(new TPatternSequenceEntry()).Get());
  }
  // The lower limit matters for a negative count: without it the condition would still hold at
  // zero positions, and the loop would go on to erase index -1.
  while (PositionCount() > std::max(count, 0)) {
    mpSequenceEntries->Erase(PositionCount() - 1);
  }
}

void TPatternSequence::SetPatternAt(int position, int pattern, bool fit) {
  SetUndoActionName(ExpandProductMacros(u"Change Pattern in Sequencer"));
  THoldCommandQueues hold(this);
  SetEntryPattern(position, pattern);
  if (fit) {
    FitPatternCount();
  }
}

void TPatternSequence::SetPatternsInOrder(const TList<int>& patterns) {
  SetUndoActionName(ExpandProductMacros(u"Change Pattern in Sequencer"));
  THoldCommandQueues hold(this);
  // Surplus patterns are ignored, and a negative one leaves its position as it is. Given 4, -1, 9
  // and a pool of 6 patterns, the pool grows to 10, position 1 keeps its pattern and the other two
  // are set.
  const int count = std::min(PositionCount(), patterns.Count());
  int needed = -1;
  for (int i = 0; i < count; ++i) {
    needed = std::max(needed, patterns[i]);
  }
  if (needed < 0) {
    return;
  }
  needed = std::max(needed, HighestReferencedPatternIndex());
  if (TPatternPool* pPool = Pool(); pPool && needed >= pPool->PatternCount()) {
    pPool->SetNumberOfPatterns(needed + 1);
  }
  // Starts after the pool has grown and covers the assignments, so listeners get at most one
  // report of changed used patterns instead of one per position.
  const TUsedPatternsRun run(*this);
  for (int i = 0; i < count; ++i) {
    if (patterns[i] >= 0) {
      Entry(i)->SetPattern(patterns[i]);
    }
  }
}

void TPatternSequence::SetEntryPattern(int position, int pattern) {
  TPatternSequenceEntry* pEntry = Entry(position);
  if (!pEntry || pattern < 0) {
    return;
  }
  // The pool must be large enough before the assignment, whose observers run directly and ask the
  // pool for the new pattern and its line count. This step only grows the pool; cutting it back is
  // left to FitPatternCount.
  const int needed = std::max(pattern, HighestReferencedPatternIndex());
  if (TPatternPool* pPool = Pool(); pPool && needed >= pPool->PatternCount()) {
    pPool->SetNumberOfPatterns(needed + 1);
  }
  pEntry->SetPattern(pattern);
}

void TPatternSequence::FitPatternCount() {
  THoldCommandQueues hold(this);
  if (TPatternPool* pPool = Pool()) {
    // Can shrink the pool as well as grow it. With content up to pattern 3 and a position naming
    // 5, a pool of 12 is cut to 6.
    pPool->SetNumberOfPatterns(
        std::max(LastNonEmptyPatternIndex(), HighestReferencedPatternIndex()) + 1);
  }
}

void TPatternSequence::ClampPatternIndices() {
  const TPatternPool* pPool = Pool();
  if (!pPool) {
    return;
  }
  // Set directly: growing the pool for the highest pattern named, as an
  // assignment does, would count the very positions being repaired.
  const int last = std::max(pPool->PatternCount() - 1, 0);
  for (int i = 0; i < PositionCount(); ++i) {
    if (Entry(i)->Pattern() > last) {
      Entry(i)->SetPattern(last);
    }
  }
}

template <typename TFunction>
void TPatternSequence::ForEachMutedTrackList(TFunction function) {
  for (int i = 0; i < PositionCount(); ++i) {
    function(Entry(i)->MutedTracks());
  }
}

void TPatternSequence::ShiftMutedTracks(int from, int to, int delta) {
  ForEachMutedTrackList([&](TObservableList<TObservableBaseType<int>>& tracks) {
    for (int i = 0; i < tracks.Count(); ++i) {
      const int track = tracks.Value(i);
      if (track >= from && track <= to) {
        tracks[i].SetValue(track + delta);
      }
    }
  });
}

void TPatternSequence::SwapMutedTracks(int a, int b) {
  ForEachMutedTrackList([&](TObservableList<TObservableBaseType<int>>& tracks) {
    for (int i = 0; i < tracks.Count(); ++i) {
      const int track = tracks.Value(i);
      // Each item is tested once against its old value, so a track just turned from a into b is
      // not turned back.
      if (track == a) {
        tracks[i].SetValue(b);
      } else if (track == b) {
        tracks[i].SetValue(a);
      }
    }
  });
}

void TPatternSequence::RemoveMutedTrack(int track) {
  ForEachMutedTrackList([&](TObservableList<TObservableBaseType<int>>& tracks) {
    // Runs backwards, because a removal moves the later items down and a forward loop would skip
    // the next one. Higher track numbers are not lowered here; that is up to ShiftMutedTracks.
    for (int i = tracks.Count() - 1; i >= 0; --i) {
      if (tracks.Value(i) == track) {
        tracks.RemoveAt(i);
      }
    }
  });
}

// ---- change handling

void TPatternSequence::AttachEntry(TPatternSequenceEntry* entry, bool attach) {
  ObserveDirect(entry->PatternObservable(),
                TObserverDelegate(this, &TPatternSequence::OnEntryPatternChanged), attach);
  ObserveDirect(entry->MutedTracksBang(),
                TObserverDelegate(this, &TPatternSequence::OnEntryMutedTracksChanged), attach);
  ObserveDirect(entry->SectionStartObservable(),
                TObserverDelegate(this, &TPatternSequence::OnSectionStartChanged), attach);
  ObserveDirect(entry->SectionNameObservable(),
                TObserverDelegate(this, &TPatternSequence::OnSectionNameChanged), attach);
}

template <typename TGet>
int TPatternSequence::PositionOf(const TObservable* sender, TGet get) const {
  // Events carry only the observable that changed, so its position is found by address; get picks
  // which observable of the entry to compare. The answer is -1 when no entry in the list owns the
  // sender.
  for (int i = 0; i < PositionCount(); ++i) {
    if (&get(*Entry(i)) == sender) {
      return i;
    }
  }
  return -1;
}

void TPatternSequence::TakeUsedPatternSnapshot() {
  // Inside a run the snapshot from its start must survive. Taking a new one for each edit would
  // leave the final comparison seeing the last edit alone.
  if (!mInUsedPatternsRun) {
    mUsedPatternSnapshot = UsedPatterns();
  }
}

void TPatternSequence::CompareUsedPatterns() {
  if (mInUsedPatternsRun) {
    return;
  }
  mUsedPatterns = UsedPatterns();
  if (mUsedPatterns.Differs(mUsedPatternSnapshot)) {
    FireEvent<TPatternSequenceUsedPatternsChangedObservable>(mUsedPatternsChanged,
                                                             kNotifyAfterChange, mUsedPatterns);
  }
  mUsedPatternSnapshot.ClearCount();
}

void TPatternSequence::Finish(bool setIndex) {
  // LoadingEnds passes false and so leaves mCurrentPatternIndex as it was. An empty sequence
  // leaves it too, although CurrentPatternIndex would answer 0.
  if (setIndex && PositionCount() > 0) {
    mCurrentPatternIndex = CurrentPatternIndex();
  }
  TPattern* pPattern = CurrentPattern();
  if (pPattern != mCurrentPattern.Get()) {
    // Stored before the event, so a listener that leads back into Finish finds nothing new and the
    // event is not repeated. A null pattern is remembered without an event.
    mCurrentPattern = pPattern;
    if (pPattern) {
      mCurrentPatternChanged.NotifyChange();
    }
  }
  // Needed even when the pattern is the same, since the track is compared on its own.
  CheckCurrentPatternTrack();
}

void TPatternSequence::CheckCurrentPatternTrack() {
  TPatternTrack* pTrack = CurrentPatternTrack();
  if (pTrack != mCurrentPatternTrack.Get()) {
    mCurrentPatternTrack = pTrack;
    if (pTrack) {
      mCurrentPatternTrackChanged.NotifyChange();
    }
  }
}

void TPatternSequence::ClampEditLine() {
  if (TPatternPool* pPool = Pool()) {
    pPool->ClampEditLineTo(pPool->NumberOfLines(CurrentPatternIndex()));
  }
}

void TPatternSequence::OnEntryAdded(TObservable* sender, TNotificationKind kind) {
  const auto* pEvent = dynamic_cast<TDocumentWasAddedObservable*>(sender);
  if (!IsChangeKind(kind) || !pEvent) {
    return;
  }
  auto* pEntry = static_cast<TPatternSequenceEntry*>(pEvent->Node());
  if (kind == kNotifyBeforeChange) {
    // The entry is not in the list yet, so this still captures the patterns used before the
    // insert. The notice on mPositionsChanged opens here and closes last in the after phase, when
    // the used patterns and the current pattern are up to date.
    TakeUsedPatternSnapshot();
    mPositionsChanged.NotifyBeforeChange();
    FireEvent<TPatternSequencePosAddedObservable>(mPosAdded, kind, pEntry, pEvent->Index());
    return;
  }
  AttachEntry(pEntry, true);
  FireEvent<TPatternSequencePosAddedObservable>(mPosAdded, kind, pEntry, pEvent->Index());
  CompareUsedPatterns();
  Finish(true);
  mPositionsChanged.NotifyAfterChange();
}

void TPatternSequence::OnEntryRemoved(TObservable* sender, TNotificationKind kind) {
  const auto* pEvent = dynamic_cast<TDocumentWasRemovedObservable*>(sender);
  if (!IsChangeKind(kind) || !pEvent) {
    return;
  }
  if (kind == kNotifyBeforeChange) {
    const int count = PositionCount();
    // The leaving entry is still counted in this phase, so the last position afterwards is count -
    // 2: with 4 positions that is 2, and a current position of 3 moves to 2. Removing the only
    // entry gives 0.
    const int newLast = std::max(count - 2, 0);
    mpSequenceSelection->ClampTo(newLast);
    // Detached before it leaves the list, since a later change to the entry would otherwise reach
    // handlers that can no longer find its position.
    AttachEntry(static_cast<TPatternSequenceEntry*>(pEvent->Node()), false);
    // A file states the current position before it replaces the positions.
    if (!IsLoading() && CurrentPosition() >= count - 1) {
      SetCurrentPosition(newLast);
    }
    TakeUsedPatternSnapshot();
    mPositionsChanged.NotifyBeforeChange();
    return;
  }
  CompareUsedPatterns();
  // The current position may keep its number and still show another pattern, because the entries
  // behind the removed one have moved down.
  Finish(true);
  mPositionsChanged.NotifyAfterChange();
}

void TPatternSequence::OnEntryPatternChanged(TObservable* sender, TNotificationKind kind) {
  if (!IsChangeKind(kind)) {
    return;
  }
  const int position = PositionOf(sender, [](TPatternSequenceEntry& entry) -> TObservable& {
    return entry.PatternObservable();
  });
  // The cast relies on AttachEntry hooking this handler to the entries' pattern observable only,
  // which holds an int.
  const int pattern = static_cast<TObservableBaseType<int>*>(sender)->Value();
  if (kind == kNotifyBeforeChange) {
    TakeUsedPatternSnapshot();
    FireEvent<TPatternSequenceAssignmentChangedObservable>(mAssignmentChanged, kind, position,
                                                           pattern);
    return;
  }
  // The test for -1 is not redundant: EffectivePosition is also -1 for an empty sequence, and an
  // unknown sender would then pass as the current position.
  if (position != -1 && position == EffectivePosition()) {
    ClampEditLine();
  }
  // In a run the used patterns are compared once, when it ends.
  if (!mInUsedPatternsRun) {
    // Does the work of CompareUsedPatterns in two halves around the assignment event: listeners to
    // that event already find mUsedPatterns renewed, and the used patterns event follows it. The
    // snapshot is emptied at the end, ready for the next change.
    mUsedPatterns = UsedPatterns();
  }
  FireEvent<TPatternSequenceAssignmentChangedObservable>(mAssignmentChanged, kind, position,
                                                         pattern);
  if (!mInUsedPatternsRun) {
    if (mUsedPatterns.Differs(mUsedPatternSnapshot)) {
      FireEvent<TPatternSequenceUsedPatternsChangedObservable>(mUsedPatternsChanged, kind,
                                                               mUsedPatterns);
    }
    mUsedPatternSnapshot.ClearCount();
  }
  Finish(true);
}

void TPatternSequence::OnEntryMutedTracksChanged(TObservable* sender, TNotificationKind kind) {
  if (!IsChangeKind(kind)) {
    return;
  }
  const int position = PositionOf(
      sender, [](TPatternSequenceEntry& entry) -> TObservable& { return entry.MutedTracksBang(); });
  FireEvent<TPatternSequenceMutedTracksChangedObservable>(mMutedTracksChanged, kind, position,
                                                          MutedTracksOf(position));
}

void TPatternSequence::OnSectionStartChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (IsChangeKind(kind)) {
    mSectionStartsChanged.Notify(kind);
  }
}

void TPatternSequence::OnSectionNameChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (IsChangeKind(kind)) {
    mSectionNamesChanged.Notify(kind);
  }
}

void TPatternSequence::OnCurrentPositionChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind != kNotifyAfterChange) {
    return;
  }
  // The edit line is fitted to the newly shown pattern before Finish announces that pattern.
  ClampEditLine();
  const TPatternSong* pSong = Song();
  TPlayerEngineAccess* pEngine = TPlayerEngineAccess::Instance();
  if (pEngine && pSong && pSong->IsSequencerCoupledToPlayback()) {
    pEngine->SetPlaybackSequencePosition(CurrentPosition(), false);
  }
  Finish(true);
}

void TPatternSequence::OnSelectedTrackChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) {
    CheckCurrentPatternTrack();
  }
}

void TPatternSequence::LoadingEnds(bool success) {
  TDocumentNode::LoadingEnds(success);
  Finish(false);
}

void TPatternSequence::SavingBegins() {
  TDocumentNode::SavingBegins();
  const TPlayerEngineAccess* pEngine = TPlayerEngineAccess::Instance();
  if (!pEngine || !Song()) {
    return;
  }
  // The loop is held by the engine while the song is open, so it is copied into the stored
  // selection just before writing, limited to the positions that exist. Without an engine or a
  // song the selection is saved as it stands.
  const TSequenceRange loop = pEngine->ClampLoopToSequence(PositionCount());
  mpLoopSelection->SetRange(loop.mFirst, loop.mLast);
}

}  // namespace velmora
