/*
 * Keeps the song's patterns and treats them as one table: track commands run over every pattern,
 * which keeps their track layouts alike. A pattern entering the list gets hooks and observers,
 * through which its changes arrive here and go on as events of the pool, while line changes go to
 * a plain list of listener functions. Leaving the list takes the hooks off again. Handlers that
 * refresh automation marks ask DefersMarkUpdate first, so that a batch, loading or restoring ends
 * in one full update instead of many partial ones.
 */
#include "model/song/PatternPool.h"

#include <algorithm>

#include "foundation/memory/ScopeExit.h"
#include "foundation/product/ProductMacros.h"
#include "model/playback/PlayerEngineAccess.h"
#include "model/song/PatternSequence.h"
#include "model/song/PatternSong.h"
#include "model/song/SequencerTrack.h"
#include "model/song/SongAccess.h"

namespace velmora {

// ---- events

TPatternWasAddedObservable::TPatternWasAddedObservable(TPattern* pattern, int index)
    : mpPattern(pattern), mIndex(index) {
  // The event records the tracks and their alias indices as they are at construction, so a
  // receiver can still read them after the pattern has changed. The two lists run in parallel:
  // entry i of both belongs to track i.
  for (int i = 0; i < pattern->TrackCount(); ++i) {
    mTracks.Append(TPtr<TPatternTrack>(pattern->Track(i)));
    mAliasIndices.Append(pattern->Track(i)->AliasPatternIndex());
  }
}

TPatternWasAddedObservable::~TPatternWasAddedObservable() = default;

TPatternWasRemovedObservable::TPatternWasRemovedObservable(TPattern* pattern, int index)
    : mpPattern(pattern), mIndex(index) {}

TPatternWasRemovedObservable::~TPatternWasRemovedObservable() = default;

TPatternsSwappedObservable::TPatternsSwappedObservable(int first, int second,
                                                       TPattern* firstPattern,
                                                       TPattern* secondPattern)
    : mFirst(first),
      mSecond(second),
      mpFirstPattern(firstPattern),
      mpSecondPattern(secondPattern) {}

TPatternsSwappedObservable::~TPatternsSwappedObservable() = default;

// ---- construction

TPatternPool::TPatternPool(TPatternSong* song)
    : mSong(song),
      mpTempClipboard(new TPatternClipboard()),
      mpClipBoards(new TDocumentList<TPatternClipboard>()),
      mHighliteStep(0),
      mDefaultPatternLength(TPattern::kDefaultNumberOfLines),
      mpPatterns(new TDocumentList<TPattern>()),
      mEditLine(0) {
  AddChildNode(mpTempClipboard.Get(), MemberElementName(u"mpTempClipboard"), 0);
  AddChildNode(mpClipBoards.Get(), MemberElementName(u"mpClipBoards"), 0);
  VELMORA_ADD_MEMBER(mHighliteStep, kMemberStored);
  VELMORA_ADD_MEMBER(mDefaultPatternLength, kMemberStored);
  AddChildNode(mpPatterns.Get(), MemberElementName(u"mpPatterns"), kMemberStored);
  UpdateElementName();
  for (int i = 0; i < kClipboardCount; ++i) {
    mpClipBoards->Append(TPtr<TPatternClipboard>(new TPatternClipboard()).Get());
  }
  mEditLine.AddObserver(this, &TPatternPool::OnEditLineChanged, kDeliverDirect);
  mpPatterns->AddedObservable().AddObserver(this, &TPatternPool::OnPatternAdded, kDeliverDirect);
  mpPatterns->RemovedObservable().AddObserver(this, &TPatternPool::OnPatternRemoved,
                                              kDeliverDirect);
  mpPatterns->SwappedObservable().AddObserver(this, &TPatternPool::OnPatternsSwapped,
                                              kDeliverDirect);
  // The song makes its sequence before its pool.
  TPatternSong* pSong = Song();
  if (TPatternSequence* pSequence = pSong ? pSong->PatternSequence() : nullptr) {
    pSequence->UsedPatternsChangedObservable().AddObserver(
        this, &TPatternPool::OnUsedPatternsChanged, kDeliverDirect);
  }
  // The cast of a null song is null too, so a pool without a song skips this block as it skips the
  // sequence.
  if (auto* pAccess = dynamic_cast<TSongAccess*>(pSong)) {
    pAccess->TracksChangedObservable().AddObserver(this, &TPatternPool::OnSongTracksChanged,
                                                   kDeliverDirect);
    // Tracks the song already has are attached here, since the observer added above only hears of
    // later changes.
    for (int t = 0; t < pAccess->TrackCount(); ++t) {
      AttachSequencerTrack(pAccess->SequencerTrack(t), true);
    }
  }
  UpdateAllAutomationMarks();
}

TPatternPool::~TPatternPool() {
  // Patterns may outlive the pool (events and mirrors hold them): their
  // hooks must not call back into it.
  for (int i = 0; i < PatternCount(); ++i) {
    AttachPattern(Pattern(i), false);
  }
  DetachAll();
}

// ---- queries

TPattern* TPatternPool::Pattern(int index) const {
  return (index >= 0 && index < PatternCount()) ? mpPatterns->At(index) : nullptr;
}

// Only the pattern index is checked here; the track index goes to the pattern as it is.
TPatternTrack* TPatternPool::PatternTrack(int patternIndex, int trackIndex) const {
  const TPattern* pPattern = Pattern(patternIndex);
  return pPattern ? pPattern->Track(trackIndex) : nullptr;
}

int TPatternPool::IndexOfPattern(const TPattern* pattern) const {
  for (int i = 0; i < PatternCount(); ++i) {
    if (mpPatterns->At(i) == pattern) {
      return i;
    }
  }
  return -1;
}

TObservableBaseType<TString>* TPatternPool::PatternNameObservable(int index) const {
  TPattern* pPattern = Pattern(index);
  return pPattern ? &pPattern->NameObservable() : nullptr;
}

// An index without a pattern gives the default length, so callers get a usable line count even
// from an empty pool.
int TPatternPool::NumberOfLines(int index) const {
  const TPattern* pPattern = Pattern(index);
  return pPattern ? pPattern->NumberOfLines() : DefaultPatternLength();
}

// Track commands reach every pattern alike, so the first one can answer for all of them; an empty
// pool gives 0.
int TPatternPool::TrackCountOfFirstPattern() const {
  const TPattern* pPattern = Pattern(0);
  return pPattern ? pPattern->TrackCount() : 0;
}

int TPatternPool::SequencerAndGroupTrackCount() const {
  const TPattern* pPattern = Pattern(0);
  return pPattern ? pPattern->NumberOfSequencerAndGroupTracks() : 0;
}

TPatternClipboard* TPatternPool::Clipboard(int index) const {
  return (index >= 0 && index < mpClipBoards->NodeCount()) ? mpClipBoards->At(index) : nullptr;
}

// With the edit line at 63 and 32 lines, the result is 31. A count of 0 gives -1 from the inner
// min, which the outer max lifts to 0.
void TPatternPool::ClampEditLineTo(int numberOfLines) {
  SetEditLine(std::max(0, std::min(EditLine(), numberOfLines - 1)));
}

// ---- commands

void TPatternPool::SetNumberOfPatterns(int count) {
  SetUndoActionName(ExpandProductMacros(u"Change Number of Patterns"));
  THoldCommandQueues hold(this);
  while (PatternCount() < count) {
    // The pattern gets its length and tracks before it is appended, because appending triggers
    // OnPatternAdded, which attaches the tracks present at that moment and lists them in the
    // event. The track types come from the song, so a new pattern matches its layout.
    const TPtr<TPattern> pPattern(new TPattern());
    pPattern->SetNumberOfLines(DefaultPatternLength());
    const TPatternSong* pSong = Song();
    const int tracks = pSong ? pSong->TrackCount() : 0;
    for (int i = 0; i < tracks; ++i) {
      pPattern->InsertTrack(pSong->TrackType(i), i);
    }
    mpPatterns->Append(pPattern.Get());
  }
  // Patterns go from the end, so the indices of the remaining ones stay valid: going from 5 to 3
  // erases index 4, then 3. A negative count counts as 0; without the max, the loop would go on
  // with an empty pool, where last is -1 and Pattern(last) is null.
  while (PatternCount() > std::max(count, 0)) {
    const int last = PatternCount() - 1;
    // Aliases refer to patterns by index, so each track pointing at the last pattern must let go
    // before that index disappears. The pattern's own aliases to others are released after this,
    // and only then is it erased.
    for (int p = 0; p < PatternCount(); ++p) {
      const TPattern* pPattern = Pattern(p);
      for (int t = 0; t < pPattern->TrackCount(); ++t) {
        if (pPattern->Track(t)->AliasPatternIndex() == last) {
          pPattern->Track(t)->ReleaseAlias();
        }
      }
    }
    Pattern(last)->ReleaseAllAliases();
    mpPatterns->Erase(last);
  }
}

void TPatternPool::SetNumberOfLines(int patternIndex, int count) {
  SetUndoActionName(ExpandProductMacros(u"Set Number of Lines in Pattern"));
  TPattern* pPattern = Pattern(patternIndex);
  if (!pPattern) {
    return;
  }
  // A pattern keeps at least one line and at most what its container can hold, so 0 becomes 1.
  count = std::clamp(count, 1, int(TPatternLineContainer::kNumberOfLines));
  const TPatternSong* pSong = Song();
  const TPatternSequence* pSequence = pSong ? pSong->PatternSequence() : nullptr;
  // The edit line is pulled in before the pattern shrinks, so it does not point past the end while
  // the change is being announced. This matters only for the sequence's current pattern; changing
  // the length of another leaves the edit line alone.
  if (pSequence && pSequence->CurrentPatternIndex() == patternIndex) {
    ClampEditLineTo(count);
  }
  pPattern->SetNumberOfLines(count);
}

void TPatternPool::InsertTrack(int trackType, int index) {
  SetUndoActionName(ExpandProductMacros(u"Insert Track"));
  for (int i = 0; i < PatternCount(); ++i) {
    Pattern(i)->InsertTrack(trackType, index);
  }
}

void TPatternPool::DeleteTrack(int index) {
  SetUndoActionName(ExpandProductMacros(u"Delete Track"));
  THoldCommandQueues hold(this);
  // Two passes are needed: an alias in one pattern may refer to this track in another, so every
  // alias of the track is released before the first track is removed. A single pass would remove
  // the track of pattern 0 while pattern 1 could still be aliasing it.
  for (int i = 0; i < PatternCount(); ++i) {
    Pattern(i)->ReleaseAliasOfTrack(index);
  }
  for (int i = 0; i < PatternCount(); ++i) {
    Pattern(i)->RemoveTrack(index);
  }
}

void TPatternPool::SwapTracks(int a, int b) {
  SetUndoActionName(ExpandProductMacros(u"Swap Tracks"));
  for (int i = 0; i < PatternCount(); ++i) {
    Pattern(i)->SwapTracks(a, b);
  }
}

// Setting the count to 1 also creates a pattern when the pool is empty, so Pattern(0) exists for
// the calls after it. A pool that had patterns keeps its first one, which gets the default length
// and is then cleared.
void TPatternPool::Reset() {
  SetEditLine(0);
  SetNumberOfPatterns(1);
  SetNumberOfLines(0, DefaultPatternLength());
  Pattern(0)->Clear();
}

// ---- line listeners

void TPatternPool::AddListener(void* object, TLineChangedFunction function) {
  mListeners.Append(TLineChangedNotifier{object, function});
}

// Object and function must both match the pair given to AddListener; a pair that is not found is
// ignored.
void TPatternPool::RemoveListener(void* object, TLineChangedFunction function) {
  const int index = mListeners.IndexOf(TLineChangedNotifier{object, function});
  if (index == -1) {
    return;
  }
  mListeners.RemoveAt(index);
  // The running notifications go on with the record that moved up.
  for (TRunningNotification* pRunning = mpRunning; pRunning; pRunning = pRunning->mpOuter) {
    // With listeners A, B, C, D and C running at index 2, removing B leaves A, C, D and sets the
    // running index to 1; the loop's increment then reaches D at 2. Without this step D would be
    // skipped. A listener removing itself works the same way, and at index 0 the value is -1 until
    // the increment.
    if (pRunning->mIndex >= index) {
      --pRunning->mIndex;
    }
  }
}

void TPatternPool::ForwardLineChanged(void* context, TPattern* pattern, TPatternTrack* track,
                                      int index, const TPatternLine& oldLine,
                                      const TPatternLine& newLine) {
  // The record of this run lives on the stack and links to the one outside it, because a listener
  // may change another line and start a nested run. RemoveListener walks that chain to correct
  // each index. The scope exit unlinks the record however the function is left, so mpRunning does
  // not keep pointing into a dead stack frame.
  auto* pPool = static_cast<TPatternPool*>(context);
  TRunningNotification running{0, pPool->mpRunning};
  pPool->mpRunning = &running;
  TScopeExit restore([pPool, &running] { pPool->mpRunning = running.mpOuter; });
  // The count is read again on each round, so a listener added during the run is still called in
  // it.
  for (; running.mIndex < pPool->mListeners.Count(); ++running.mIndex) {
    // The record is copied because the listener may remove itself or others during the call, which
    // changes the list under a reference.
    const TLineChangedNotifier notifier = pPool->mListeners[running.mIndex];
    notifier.mpFunction(notifier.mpObject, pattern, track, index, oldLine, newLine);
  }
}

void TPatternPool::ForwardLineWritten(void* /*context*/, TPattern* /*pattern*/,
                                      TPatternTrack* /*track*/, int /*index*/) {
  // Nobody listens for written lines.
}

// ---- attaching

void TPatternPool::AttachPattern(TPattern* pattern, bool attach) {
  if (attach) {
    pattern->SetLineChangedHook(this, &TPatternPool::ForwardLineChanged);
    pattern->SetCommandChangedHook(this, &TPatternPool::OnCommandChanged);
    pattern->SetLineWrittenHook(this, &TPatternPool::ForwardLineWritten);
  } else {
    pattern->SetLineChangedHook(nullptr, nullptr);
    pattern->SetCommandChangedHook(nullptr, nullptr);
    pattern->SetLineWrittenHook(nullptr, nullptr);
  }
  ObserveDirect(pattern->TrackAddedObservable(),
                TObserverDelegate(this, &TPatternPool::OnPatternTrackAdded), attach);
  ObserveDirect(pattern->TrackRemovedObservable(),
                TObserverDelegate(this, &TPatternPool::OnPatternTrackRemoved), attach);
  ObserveDirect(pattern->TracksSwappedObservable(),
                TObserverDelegate(this, &TPatternPool::OnPatternTracksSwapped), attach);
  ObserveDirect(pattern->NumberOfLinesObservable(),
                TObserverDelegate(this, &TPatternPool::OnNumberOfLinesChanged), attach);
  ObserveDirect(pattern->NameObservable(),
                TObserverDelegate(this, &TPatternPool::OnPatternNameChanged), attach);
  for (int i = 0; i < pattern->TrackCount(); ++i) {
    AttachPatternTrack(pattern->Track(i), attach);
  }
}

void TPatternPool::AttachPatternTrack(TPatternTrack* track, bool attach) {
  ObserveDirect(track->AliasChangedObservable(),
                TObserverDelegate(this, &TPatternPool::OnAliasChanged), attach);
  TPatternTrackAutomation& automation = track->Automation();
  // Envelopes being added, removed or changed all end in the same handler.
  for (TObservable* pEvent : {&automation.AddedObservable(), &automation.RemovedObservable(),
                              &automation.ChangedObservable()}) {
    ObserveDirect(*pEvent, TObserverDelegate(this, &TPatternPool::OnEnvelopeEvent), attach);
  }
}

void TPatternPool::ReindexPatterns() {
  for (int i = 0; i < PatternCount(); ++i) {
    Pattern(i)->SetIndexInPool(i);
  }
}

TPatternPool::TMarkUpdateBatch::TMarkUpdateBatch(TPatternPool& pool) : mPool(pool) {
  ++mPool.mMarkBatchDepth;
}

// Batches may nest, and only the end of the outermost one updates, and only if something asked for
// it meanwhile. The flag is cleared before the update, so a request made during it is not wiped
// out afterwards.
TPatternPool::TMarkUpdateBatch::~TMarkUpdateBatch() {
  if (--mPool.mMarkBatchDepth == 0 && mPool.mPendingUpdateAfterBatch) {
    mPool.mPendingUpdateAfterBatch = false;
    mPool.UpdateAllAutomationMarks();
  }
}

// Asking has a side effect: a true answer also notes that a full update is owed, so call this only
// when an update is really due. The caller then drops its own partial update. The first matching
// state takes the request, so one made in a batch during loading is settled by the batch.
bool TPatternPool::DefersMarkUpdate() {
  if (mMarkBatchDepth > 0) {
    mPendingUpdateAfterBatch = true;
    return true;
  }
  if (IsLoading()) {
    mPendingUpdateAfterLoading = true;
    return true;
  }
  if (IsRestoring()) {
    mPendingUpdateAfterRestore = true;
    return true;
  }
  return false;
}

void TPatternPool::LoadingEnds(bool success) {
  TDocumentNode::LoadingEnds(success);
  // The outcome of loading does not matter here: an owed update also runs after a failed load,
  // since patterns may have changed by then.
  if (mPendingUpdateAfterLoading) {
    mPendingUpdateAfterLoading = false;
    UpdateAllAutomationMarks();
  }
}

void TPatternPool::RestoreEnds() {
  TDocumentNode::RestoreEnds();
  if (mPendingUpdateAfterRestore) {
    mPendingUpdateAfterRestore = false;
    UpdateAllAutomationMarks();
  }
}

// ---- observers

void TPatternPool::OnPatternAdded(TObservable* sender, TNotificationKind kind) {
  const auto* pEvent = dynamic_cast<TDocumentWasAddedObservable*>(sender);
  if (kind != kNotifyAfterChange || !pEvent) {
    return;
  }
  auto* pPattern = static_cast<TPattern*>(pEvent->Node());
  AttachPattern(pPattern, true);
  // Inserting in the middle shifts the patterns behind it, so the indices are put right before the
  // event goes out and its receivers find them correct.
  ReindexPatterns();
  FireEvent<TPatternWasAddedObservable>(mPatternWasAdded, kind, pPattern, pEvent->Index());
  if (!DefersMarkUpdate()) {
    UpdateEnvelopeMarksOf(pPattern);
  }
}

void TPatternPool::OnPatternRemoved(TObservable* sender, TNotificationKind kind) {
  const auto* pEvent = dynamic_cast<TDocumentWasRemovedObservable*>(sender);
  if (!pEvent) {
    return;
  }
  auto* pPattern = static_cast<TPattern*>(pEvent->Node());
  // The pattern is detached before it leaves the list, so its hooks are already off during the
  // removal. Afterwards it gets -1, as it belongs to no position, and the others close the gap:
  // removing index 1 of four turns 2 and 3 into 1 and 2.
  if (kind == kNotifyBeforeChange) {
    AttachPattern(pPattern, false);
  } else if (kind == kNotifyAfterChange) {
    pPattern->SetIndexInPool(-1);
    ReindexPatterns();
    FireEvent<TPatternWasRemovedObservable>(mPatternWasRemoved, kind, pPattern, pEvent->Index());
  }
}

void TPatternPool::OnPatternsSwapped(TObservable* sender, TNotificationKind kind) {
  const auto* pEvent = dynamic_cast<TDocumentListElementsSwappedObservable*>(sender);
  if (kind != kNotifyAfterChange || !pEvent) {
    return;
  }
  // A swap moves just these two patterns, so the others keep their indices. The list has already
  // changed, so each position is looked up to find its new occupant.
  Pattern(pEvent->First())->SetIndexInPool(pEvent->First());
  Pattern(pEvent->Second())->SetIndexInPool(pEvent->Second());
  FireEvent<TPatternsSwappedObservable>(mPatternsSwapped, kind, pEvent->First(), pEvent->Second(),
                                        Pattern(pEvent->First()), Pattern(pEvent->Second()));
}

void TPatternPool::OnPatternTrackAdded(TObservable* sender, TNotificationKind kind) {
  const auto* pEvent = dynamic_cast<TPatternTrackWasAddedObservable*>(sender);
  if (kind != kNotifyAfterChange || !pEvent) {
    return;
  }
  AttachPatternTrack(pEvent->Track(), true);
  if (!DefersMarkUpdate()) {
    const TPatternTrackAutomation& automation = pEvent->Track()->Automation();
    // Only the parameters automated in the new track can need a different mark. This comes before
    // the event, so receivers find the marks up to date unless the update was put off.
    for (int e = 0; e < automation.EnvelopeCount(); ++e) {
      UpdateEnvelopeMark(automation.Envelope(e)->ResolvedParameter(), pEvent->Index());
    }
  }
  FireEvent<TPatternTrackWasAddedObservable>(mPatternTrackWasAdded, kind, pEvent->Track(),
                                             pEvent->Index(), pEvent->Pattern(),
                                             pEvent->AliasIndex());
}

void TPatternPool::OnPatternTrackRemoved(TObservable* sender, TNotificationKind kind) {
  const auto* pEvent = dynamic_cast<TPatternTrackWasRemovedObservable*>(sender);
  if (!pEvent) {
    return;
  }
  // As with patterns, the track is detached before the removal and the event is passed on once it
  // is done.
  if (kind == kNotifyBeforeChange) {
    AttachPatternTrack(pEvent->Track(), false);
  } else if (kind == kNotifyAfterChange) {
    FireEvent<TPatternTrackWasRemovedObservable>(mPatternTrackWasRemoved, kind, pEvent->Track(),
                                                 pEvent->Index(), pEvent->Pattern());
  }
}

void TPatternPool::OnPatternTracksSwapped(TObservable* sender, TNotificationKind kind) {
  const auto* pEvent = dynamic_cast<TPatternTracksSwappedObservable*>(sender);
  if (kind != kNotifyAfterChange || !pEvent) {
    return;
  }
  FireEvent<TPatternTracksSwappedObservable>(mPatternTracksSwapped, kind, pEvent->First(),
                                             pEvent->Second(), pEvent->FirstTrack(),
                                             pEvent->SecondTrack(), pEvent->Pattern());
}

void TPatternPool::OnAliasChanged(TObservable* sender, TNotificationKind kind) {
  const auto* pEvent = dynamic_cast<TPatternTrackAliasChangedObservable*>(sender);
  if (!IsChangeKind(kind) || !pEvent) {
    return;
  }
  FireEvent<TPatternTrackAliasChangedObservable>(mPatternTrackAliasChanged, kind,
                                                 pEvent->PatternIndex(), pEvent->TrackIndex(),
                                                 pEvent->AliasIndex());
}

void TPatternPool::OnNumberOfLinesChanged(TObservable* sender, TNotificationKind kind) {
  if (!IsChangeKind(kind)) {
    return;
  }
  // The sender is the pattern's line count itself and does not say which pattern it belongs to, so
  // the owner is found by comparing addresses. The index stays -1 if no pattern in the pool owns
  // it.
  int index = -1;
  for (int i = 0; i < PatternCount() && index == -1; ++i) {
    if (&Pattern(i)->NumberOfLinesObservable() == sender) {
      index = i;
    }
  }
  const int lines = static_cast<TObservableBaseType<int>*>(sender)->Value();
  FireEvent<TNumberOfLinesInPatternChangedObservable>(mNumberOfLinesChanged, kind, index, lines);
}

void TPatternPool::OnPatternNameChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (IsChangeKind(kind)) {
    // The notification carries no pattern; receivers learn only that some name changed and must
    // read the names again.
    mPatternNameBang.Notify(kind);
  }
}

void TPatternPool::OnUsedPatternsChanged(TObservable* /*sender*/, TNotificationKind kind) {
  // The kind is tested first so that other notifications do not make DefersMarkUpdate record an
  // update that nobody needs.
  if (kind == kNotifyAfterChange && !DefersMarkUpdate()) {
    UpdateAllAutomationMarks();
  }
}

void TPatternPool::OnEditLineChanged(TObservable* /*sender*/, TNotificationKind kind) {
  const TPatternSong* pSong = Song();
  if (kind != kNotifyAfterChange || !pSong || !pSong->EditBlockedWhilePlaying()) {
    return;
  }
  TPlayerEngineAccess* pEngine = TPlayerEngineAccess::Instance();
  // The playback line follows the edit line only while the engine stands still; during playback,
  // moving the edit line must not make the player jump.
  if (pEngine && !pEngine->IsPlaying() && !pEngine->StateByte()) {
    pEngine->SetPlaybackLine(EditLine(), false);
  }
}

}  // namespace velmora
