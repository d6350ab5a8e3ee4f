/*
 * Keeps the player's copy of the document's pattern pool: patterns, their tracks, the tracks'
 * lines and the command caches derived from them. Document events arrive at the pool's On...
 * handlers, which build new objects and list storage first and then pass a closure to
 * LinkInAudioRole that changes the shared lists. Single line edits take a shorter path: the writer
 * map leads from a document track to its copy, and a command stores the line and then returns to
 * the GUI role to be released. Indices held by patterns and tracks must match their list
 * positions, because alias and track lookups go through them.
 */
#include "player/engine/PlayerPatternPool.h"

#include <algorithm>
#include <type_traits>
#include <utility>

#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/ThreadManager.h"
#include "model/song/PatternPool.h"
#include "player/engine/PlayerEngine.h"
#include "player/engine/PlayerSong.h"

namespace velmora {

namespace {

// Room the lists start with, so that ordinary songs never grow them.
constexpr int32_t kPatternRoom = 256;
// Also the threshold above which OnPatternTrackAdded makes larger storage; TPlayerPattern's
// constructor reserves at least this much.
constexpr int32_t kPatternTrackRoom = 64;

// Lets the Audio role take larger list storage made elsewhere: the
// elements move over and the old storage stays in `room`.
template <typename T>
void InsertWithRoom(TList<T>& list, const T& element, int32_t index, TList<T>& room) {
  // The room is taken only when the list is full, so a caller may pass an empty or superfluous one
  // as long as a full list always comes with real room. Otherwise the insert below would have to
  // grow the list in the Audio role.
  if (list.Count() == list.Capacity()) {
    AdoptListRoom(list, room);
  }
  // An index outside the list is pulled to its nearest end: with 3 elements, index 9 inserts at 3
  // and index -1 at 0.
  list.Insert(element, std::clamp(index, 0, list.Count()));
}

}  // namespace

// ---- TPlayerPatternTrack

TPlayerPatternTrack::TPlayerPatternTrack(TPlayerSong* song, TPlayerPatternPool* pool,
                                         TPatternTrack* document, int32_t trackIndex,
                                         int32_t patternIndex, int32_t aliasPatternIndex,
                                         int32_t numberOfLines)
    : TPlayerPatternLineContainer(song),
      mTrackIndex(trackIndex),
      mPatternIndex(patternIndex),
      mNumberOfLines(numberOfLines),
      mpDocument(document),
      mpAutomation(
          new TPlayerPatternTrackAutomation(song, document ? &document->Automation() : nullptr)),
      mpAutomationCache(new TPlayerPatternTrackAutomationCache(song, this)),
      mAliasPatternIndex(aliasPatternIndex),
      mpPool(pool) {
  // The automation object is constructed without its position, so both indices are handed over
  // here; later changes go through SetTrackIndex and SetPatternIndex.
  mpAutomation->SetPatternIndex(patternIndex);
  mpAutomation->SetTrackIndex(trackIndex);
  if (document) {
    const TObservableList<TPatternLine>& lines = std::as_const(*document).Lines();
    for (int32_t i = 0; i < lines.Count(); ++i) {
      // Stored without notification: the cache is filled as a whole by a Rebuild, either just
      // below or later in BuildAliasCache.
      SetLineDirect(lines[i].Index(), TPlayerPatternLine(lines[i]), false);
    }
  }
  // An alias's target may not exist yet: its cache waits for the pool,
  // with the room it takes made here, away from the audio thread.
  if (mAliasPatternIndex == -1) {
    mCacheBuilt = true;
    mpAutomationCache->Rebuild();
  } else {
    TPatternTrackAutomationCache::TRoom room =
        TPatternTrackAutomationCache::MakeRoom(numberOfLines);
    mpAutomationCache->AdoptRoom(room);
  }
}

TPlayerPatternTrack::~TPlayerPatternTrack() = default;

// Reads one observable of the player track at this track's index, whatever its value type. Without
// a song or such a track the result is a value-initialised T, so the column getters below answer 0
// or false instead of failing.
template <typename TValue>
auto TPlayerPatternTrack::TrackValue(TValue TPlayerTrack::*member) const {
  using T = std::decay_t<decltype((std::declval<const TValue&>().Value()))>;
  const TPlayerTrack* track = Song() ? Song()->Track(mTrackIndex) : nullptr;
  return track ? (track->*member).Value() : T();
}

int32_t TPlayerPatternTrack::VisibleNoteColumns() const {
  return TrackValue(&TPlayerTrack::mNumberOfVisibleNoteColumns);
}

int32_t TPlayerPatternTrack::VisibleEffectColumns() const {
  return TrackValue(&TPlayerTrack::mNumberOfVisibleEffectColumns);
}

bool TPlayerPatternTrack::VolumeColumnVisible() const {
  return TrackValue(&TPlayerTrack::mVolumeColumnIsVisible);
}

bool TPlayerPatternTrack::PanningColumnVisible() const {
  return TrackValue(&TPlayerTrack::mPanningColumnIsVisible);
}

bool TPlayerPatternTrack::DelayColumnVisible() const {
  return TrackValue(&TPlayerTrack::mDelayColumnIsVisible);
}

bool TPlayerPatternTrack::SampleEffectColumnVisible() const {
  return TrackValue(&TPlayerTrack::mSampleEffectColumnIsVisible);
}

bool TPlayerPatternTrack::EffectColumnUsedByMidi(const TPlayerPatternLine& line,
                                                 int32_t effectColumn) const {
  // Only the first effect column can belong to a MIDI command; for columns 1 and up the line is
  // not even looked at.
  return effectColumn == 0 && LastColumnCarriesMidi(line, true);
}

// The track whose lines count: this one, or the target of an alias. Null when an alias has no
// usable target, so callers must check the result.
const TPlayerPatternTrack* TPlayerPatternTrack::Resolved() const {
  if (mAliasPatternIndex == -1) {
    return this;
  }
  return AliasTarget();
}

// Follows exactly one step. If pattern 2 aliases pattern 1 and pattern 1 aliases pattern 0, the
// track in pattern 2 gets null, not pattern 0's track, which also means a ring of aliases cannot
// loop. The result is null as well for a track that is no alias.
TPlayerPatternTrack* TPlayerPatternTrack::AliasTarget() const {
  if (mAliasPatternIndex == -1 || !mpPool) {
    return nullptr;
  }
  const TPlayerPattern* pattern = mpPool->Pattern(mAliasPatternIndex);
  TPlayerPatternTrack* target = pattern ? pattern->Track(mTrackIndex) : nullptr;
  return target && target->mAliasPatternIndex == -1 ? target : nullptr;
}

// An alias without a target reads as empty lines. The reference is to stored data or to the shared
// empty line, so it must not be kept across an edit.
const TPlayerPatternLine& TPlayerPatternTrack::LineAt(int32_t index) const {
  const TPlayerPatternTrack* resolved = Resolved();
  return resolved ? resolved->LineAtDirect(index) : TPlayerPatternLine::SharedEmpty();
}

// Writing to an alias changes its target, and so what every other alias of that target reads. With
// no target the write is dropped. The cast is needed because Resolved is const; the object itself
// is not.
void TPlayerPatternTrack::SetLine(int32_t index, const TPlayerPatternLine& line, bool notify) {
  if (TPlayerPatternTrack* resolved = const_cast<TPlayerPatternTrack*>(Resolved())) {
    resolved->SetLineDirect(index, line, notify);
  }
}

bool TPlayerPatternTrack::HasLines() const {
  const TPlayerPatternTrack* resolved = Resolved();
  if (!resolved) {
    return false;
  }
  for (int32_t i = 0; i < resolved->StoredEntryCount(); ++i) {
    // Emptiness is tested by address, not content: a slot without a line yields the shared empty
    // object. This holds as long as empty lines are never stored as objects of their own.
    if (&resolved->LineAtDirect(i) != &TPlayerPatternLine::SharedEmpty()) {
      return true;
    }
  }
  return false;
}

// Tries the cheap answers first: the same track, or one track being an alias of the other's
// pattern. Then the tracks' own line counts must agree, and the lines are compared through LineAt,
// so that aliases are judged by the content of their targets.
bool TPlayerPatternTrack::SameContent(const TPlayerPatternTrack& other) const {
  if (&other == this || mAliasPatternIndex == other.mPatternIndex ||
      (other.mAliasPatternIndex != -1 && other.mAliasPatternIndex == mPatternIndex)) {
    return true;
  }
  if (mNumberOfLines != other.mNumberOfLines) {
    return false;
  }
  // Stored lines are never empty, so comparing contents is enough.
  for (int32_t i = 0; i < mNumberOfLines; ++i) {
    if (LineAt(i).Differs(other.LineAt(i))) {
      return false;
    }
  }
  return true;
}

void TPlayerPatternTrack::SetTrackIndex(int32_t index) {
  mTrackIndex = index;
  mpAutomation->SetTrackIndex(index);
}

void TPlayerPatternTrack::SetPatternIndex(int32_t index) {
  if (index != mPatternIndex) {
    mPatternIndex = index;
    mpAutomation->SetPatternIndex(index);
  }
}

void TPlayerPatternTrack::SetNumberOfLines(int32_t lines) {
  if (lines != mNumberOfLines) {
    mNumberOfLines = lines;
    // The new length is already set at this point, and the cache is rebuilt only after trimming.
    // The cache's storage for the new length has to be adopted before this method runs;
    // TPlayerPattern::SetNumberOfLines does so.
    TrimTrailingEmpty();
    mpAutomationCache->Rebuild();
  }
}

// Passing -1 makes the track read its own lines again. The cache is rebuilt at once when there is
// something to read; with an unresolved target it is left alone, and a track whose cache was never
// built stays open to BuildAliasCache.
void TPlayerPatternTrack::SetAlias(int32_t aliasPatternIndex) {
  mAliasPatternIndex = aliasPatternIndex;
  if (aliasPatternIndex == -1 || AliasTarget()) {
    mpAutomationCache->Rebuild();
    mCacheBuilt = true;
  }
}

// Second half of construction for aliases, to be called once all patterns are in the pool. Tracks
// that are no alias were built in their constructor, so the flag makes this a no-op for them and
// on repeated calls.
void TPlayerPatternTrack::BuildAliasCache() {
  if (mCacheBuilt) {
    return;
  }
  mCacheBuilt = true;
  if (mAliasPatternIndex != -1) {
    mpAutomationCache->Rebuild();
  }
}

namespace {

// An effect column as the command caches see it: the first one carries
// no command where it belongs to a MIDI command.
const TPatternLineEffectColumn& CachedEffectColumn(const TPlayerPatternTrack& track,
                                                   const TPlayerPatternLine& line, int32_t column) {
  // Swapping the whole line for the shared empty one keeps the returned reference valid, where a
  // temporary empty column would dangle.
  const TPlayerPatternLine& read =
      track.EffectColumnUsedByMidi(line, column) ? TPlayerPatternLine::SharedEmpty() : line;
  return read.EffectColumn(column);
}

// Hands the cache the old and new state of each column it tracks. Both sides go through the MIDI
// check separately: if an edit makes the first column part of a MIDI command, its old command is
// reported as replaced by an empty column even though the column's own text may be unchanged.
void UpdateCommandCache(TPlayerPatternTrack& track, const TPlayerPatternLine& oldLine,
                        const TPlayerPatternLine& newLine) {
  for (int32_t column = 0; column < TPatternTrackAutomationCache::kColumns; ++column) {
    track.AutomationCache().UpdateCommand(column, CachedEffectColumn(track, oldLine, column),
                                          CachedEffectColumn(track, newLine, column));
  }
}

}  // namespace

void TPlayerPatternTrack::LineChanged(int32_t /*index*/, const TPlayerPatternLine& oldLine,
                                      const TPlayerPatternLine& newLine) {
  // Aliases of this track read its commands as their own.
  if (mpPool) {
    // One sweep is enough because aliases are only one level deep. Each alias applies its own MIDI
    // check to the two lines, as the helper is given that track and not this one. The match relies
    // on mPatternIndex being current, so renumbering must come before further line changes.
    for (int32_t p = 0; p < mpPool->PatternCount(); ++p) {
      TPlayerPatternTrack* other = mpPool->Pattern(p)->Track(mTrackIndex);
      if (other && other != this && other->mAliasPatternIndex == mPatternIndex) {
        UpdateCommandCache(*other, oldLine, newLine);
      }
    }
  }
  UpdateCommandCache(*this, oldLine, newLine);
}

// ---- TPlayerPattern

TPlayerPattern::TPlayerPattern(TPlayerSong* song, TPlayerPatternPool* pool, TPattern* document,
                               int32_t index, const TList<TPtr<TPatternTrack>>& tracks,
                               const TList<int>& aliases)
    : mIndex(index),
      mNumberOfLines(document ? document->NumberOfLines() : TPattern::kDefaultNumberOfLines),
      mpDocument(document) {
  // Twice the present count, but at least 64: 10 tracks reserve 64, 40 tracks reserve 80.
  mTracks.Reserve(std::max(kPatternTrackRoom, 2 * tracks.Count()));
  for (int32_t i = 0; i < tracks.Count(); ++i) {
    // A list of aliases shorter than the tracks is allowed; the remaining tracks get -1 and hold
    // their own lines.
    mTracks.Append(new TPlayerPatternTrack(song, pool, tracks[i].Get(), i, index,
                                           i < aliases.Count() ? aliases[i] : -1, mNumberOfLines));
  }
}

TPlayerPattern::~TPlayerPattern() = default;

TPlayerPatternTrack* TPlayerPattern::Track(int32_t index) const {
  return index >= 0 && index < mTracks.Count() ? mTracks[index].Get() : nullptr;
}

// Brings the tracks' stored positions in line with the list after an insert or removal. A pattern
// whose own index is still -1 passes on track positions only, leaving the tracks' pattern index as
// it was.
void TPlayerPattern::Renumber() {
  for (int32_t i = 0; i < mTracks.Count(); ++i) {
    mTracks[i]->SetTrackIndex(i);
    if (mIndex != -1) {
      mTracks[i]->SetPatternIndex(mIndex);
    }
  }
}

void TPlayerPattern::InsertTrack(const TPtr<TPlayerPatternTrack>& track, int32_t index,
                                 TList<TPtr<TPlayerPatternTrack>>& room) {
  InsertWithRoom(mTracks, track, index, room);
  Renumber();
}

// The removed track is returned rather than dropped, so the caller decides where the last
// reference goes. Null for an index out of range, with nothing changed.
TPtr<TPlayerPatternTrack> TPlayerPattern::RemoveTrack(int32_t index) {
  if (index < 0 || index >= mTracks.Count()) {
    return nullptr;
  }
  TPtr<TPlayerPatternTrack> removed = mTracks[index];
  mTracks.RemoveAt(index);
  Renumber();
  return removed;
}

void TPlayerPattern::SwapTracks(int32_t a, int32_t b) {
  if (a < 0 || b < 0 || a >= mTracks.Count() || b >= mTracks.Count()) {
    return;
  }
  std::swap(mTracks[a], mTracks[b]);
  // Only these two positions changed, so a full Renumber is not needed.
  mTracks[a]->SetTrackIndex(a);
  mTracks[b]->SetTrackIndex(b);
}

void TPlayerPattern::SetIndex(int32_t index) {
  mIndex = index;
  for (const TPtr<TPlayerPatternTrack>& track : mTracks) {
    track->SetPatternIndex(index);
  }
}

void TPlayerPattern::BuildAliasCaches() {
  for (const TPtr<TPlayerPatternTrack>& track : mTracks) {
    track->BuildAliasCache();
  }
}

void TPlayerPattern::SetNumberOfLines(int32_t lines,
                                      std::vector<TPatternTrackAutomationCache::TRoom>& rooms) {
  if (lines == mNumberOfLines) {
    return;
  }
  mNumberOfLines = lines;
  for (int32_t i = 0; i < mTracks.Count(); ++i) {
    // The room must be adopted before the track's SetNumberOfLines, which rebuilds the cache at
    // the new length. Rooms were counted on the document's tracks, so the list may be shorter than
    // the tracks here; those beyond it are resized without new room.
    if (size_t(i) < rooms.size()) {
      mTracks[i]->AutomationCache().AdoptRoom(rooms[size_t(i)]);
    }
    mTracks[i]->SetNumberOfLines(lines);
  }
}

// ---- TPlayerPatternPool

TPlayerPatternPool::TPlayerPatternPool(TPlayerSong* song, TPatternPool* document)
    : mCurrentLine(this, document ? &document->EditLineObservable() : nullptr, 0),
      mpDocument(document),
      mpSong(song),
      mPatternRoom(std::max(kPatternRoom, document ? 2 * document->PatternCount() : 0)) {
  mPatterns.Reserve(mPatternRoom.Room());
  if (!document) {
    return;
  }
  // The handlers are delivered directly, in the thread that makes the change; each one moves its
  // work on the lists to the Audio role itself.
  ForEachEvent([this](TObservable& event,
                      void (TPlayerPatternPool::*handler)(TObservable*, TNotificationKind)) {
    event.AddObserver(this, handler, kDeliverDirect);
  });
  document->AddListener(this, &TPlayerPatternPool::OnNewLine);
  // Patterns are all made before any alias cache is built, since a track in pattern 0 may alias
  // pattern 3, which does not exist while pattern 0 is being made.
  for (int32_t i = 0; i < document->PatternCount(); ++i) {
    TPattern* pattern = document->Pattern(i);
    TList<TPtr<TPatternTrack>> tracks;
    TList<int> aliases;
    for (int32_t t = 0; t < pattern->TrackCount(); ++t) {
      tracks.Append(TPtr<TPatternTrack>(pattern->Track(t)));
      aliases.Append(pattern->Track(t)->AliasPatternIndex());
    }
    mPatterns.Append(MakePattern(pattern, i, tracks, aliases));
  }
  for (const TPtr<TPlayerPattern>& pattern : mPatterns) {
    pattern->BuildAliasCaches();
  }
}

TPlayerPatternPool::~TPlayerPatternPool() {
  // Without a document nothing was registered, and ForEachEvent would dereference null.
  if (!mpDocument) {
    return;
  }
  mpDocument->RemoveListener(this, &TPlayerPatternPool::OnNewLine);
  ForEachEvent([this](TObservable& event,
                      void (TPlayerPatternPool::*handler)(TObservable*, TNotificationKind)) {
    event.RemoveObserver(this, handler);
  });
}

// The single table of events and handlers, used for both attaching and detaching, so an event
// added here is covered on both sides. Requires a document.
template <typename TEach>
void TPlayerPatternPool::ForEachEvent(TEach each) {
  TPatternPool& pool = *mpDocument;
  each(pool.PatternWasAddedObservable(), &TPlayerPatternPool::OnPatternAdded);
  each(pool.PatternWasRemovedObservable(), &TPlayerPatternPool::OnPatternRemoved);
  each(pool.PatternsSwappedObservable(), &TPlayerPatternPool::OnPatternsSwapped);
  each(pool.PatternTrackWasAddedObservable(), &TPlayerPatternPool::OnPatternTrackAdded);
  each(pool.PatternTrackWasRemovedObservable(), &TPlayerPatternPool::OnPatternTrackRemoved);
  each(pool.PatternTracksSwappedObservable(), &TPlayerPatternPool::OnPatternTracksSwapped);
  each(pool.PatternTrackAliasChangedObservable(), &TPlayerPatternPool::OnAliasChanged);
  each(pool.NumberOfLinesInPatternChangedObservable(), &TPlayerPatternPool::OnNumberOfLinesChanged);
}

TPlayerPattern* TPlayerPatternPool::Pattern(int32_t index) const {
  return index >= 0 && index < mPatterns.Count() ? mPatterns[index].Get() : nullptr;
}

int32_t TPlayerPatternPool::NumberOfLines(int32_t patternIndex) const {
  const TPlayerPattern* pattern = Pattern(patternIndex);
  return pattern ? pattern->NumberOfLines() : kDefaultNumberOfLines;
}

// Builds the pattern outside the lock and then enters its tracks in the writer map, keyed by
// document track. From then on line edits find their target, even before the pattern is linked
// into mPatterns.
TPtr<TPlayerPattern> TPlayerPatternPool::MakePattern(TPattern* document, int32_t index,
                                                     const TList<TPtr<TPatternTrack>>& tracks,
                                                     const TList<int>& aliases) {
  TPtr<TPlayerPattern> pattern(new TPlayerPattern(mpSong, this, document, index, tracks, aliases));
  TScopedLock lock(mWriterLock);
  for (int32_t i = 0; i < pattern->TrackCount(); ++i) {
    mWriterTracks[tracks[i].Get()] = pattern->Track(i);
  }
  return pattern;
}

TPtr<TPlayerPatternTrack> TPlayerPatternPool::MakeTrack(TPattern* pattern, TPatternTrack* document,
                                                        int32_t index, int32_t alias) {
  // Without a pattern the track starts with the default length and pattern index -1; InsertTrack's
  // Renumber supplies the real index once it is linked.
  const int32_t lines = pattern ? pattern->NumberOfLines() : TPattern::kDefaultNumberOfLines;
  TPtr<TPlayerPatternTrack> track(new TPlayerPatternTrack(
      mpSong, this, document, index, pattern ? pattern->IndexInPool() : -1, alias, lines));
  TScopedLock lock(mWriterLock);
  mWriterTracks[document] = track;
  return track;
}

// Returns an owning pointer, so the track stays alive for the caller even if another thread erases
// the map entry right after the lock is released.
TPtr<TPlayerPatternTrack> TPlayerPatternPool::WriterTrack(const TPatternTrack* document) const {
  TScopedLock lock(mWriterLock);
  const auto found = mWriterTracks.find(document);
  return found == mWriterTracks.end() ? TPtr<TPlayerPatternTrack>() : found->second;
}

// Line edits to these tracks are ignored from here on, as OnNewLine no longer finds a target.
void TPlayerPatternPool::ForgetWriterTracks(TPattern* pattern) {
  TScopedLock lock(mWriterLock);
  for (int32_t t = 0; t < pattern->TrackCount(); ++t) {
    mWriterTracks.erase(pattern->Track(t));
  }
}

void TPlayerPatternPool::Renumber() {
  for (int32_t i = 0; i < mPatterns.Count(); ++i) {
    mPatterns[i]->SetIndex(i);
  }
}

void TPlayerPatternPool::OnPatternAdded(TObservable* sender, TNotificationKind kind) {
  const auto* event = dynamic_cast<TPatternWasAddedObservable*>(sender);
  if (kind != kNotifyAfterChange || !event) {
    return;
  }
  TPtr<TPlayerPattern> pattern =
      MakePattern(event->Pattern(), event->Index(), event->Tracks(), event->AliasIndices());
  TList<TPtr<TPlayerPattern>> room;
  int32_t grown = 0;
  // Larger storage is allocated here, in the notifying thread; the closure only moves elements
  // into it.
  if (mPatternRoom.Grow(mpDocument->PatternCount(), grown)) {
    room.Reserve(grown);
  }
  mpSong->PrepareSongTimeRoom();
  // The closure copies what it needs from the event and holds a reference to the pool, so neither
  // has to outlive this call on its own.
  LinkInAudioRole([this, self = TPtr<TPlayerPatternPool>(this), pattern, index = event->Index(),
                   room = std::move(room)]() mutable {
    InsertWithRoom(mPatterns, pattern, index, room);
    Renumber();
  });
}

void TPlayerPatternPool::OnPatternRemoved(TObservable* sender, TNotificationKind kind) {
  const auto* event = dynamic_cast<TPatternWasRemovedObservable*>(sender);
  if (kind != kNotifyAfterChange || !event) {
    return;
  }
  ForgetWriterTracks(event->Pattern());
  LinkInAudioRole([this, self = TPtr<TPlayerPatternPool>(this), index = event->Index(),
                   gone = TPtr<TPlayerPattern>()]() mutable {
    if (index >= 0 && index < mPatterns.Count()) {
      // The closure keeps the removed pattern, so erasing it from the list does not destroy it in
      // the middle of the Audio role's work; it goes when the closure does.
      gone = mPatterns[index];
      mPatterns.RemoveAt(index);
      Renumber();
    }
  });
}

void TPlayerPatternPool::OnPatternsSwapped(TObservable* sender, TNotificationKind kind) {
  const auto* event = dynamic_cast<TPatternsSwappedObservable*>(sender);
  if (kind != kNotifyAfterChange || !event) {
    return;
  }
  LinkInAudioRole(
      [this, self = TPtr<TPlayerPatternPool>(this), a = event->First(), b = event->Second()] {
        // Both indices are checked when the closure runs, as the list may have changed since the
        // event. After swapping 2 and 5, Pattern(2) returns what was pattern 5, so the engine is
        // told once the indices are right.
        if (Pattern(a) && Pattern(b)) {
          std::swap(mPatterns[a], mPatterns[b]);
          mPatterns[a]->SetIndex(a);
          mPatterns[b]->SetIndex(b);
          if (TPlayerEngine* engine = mpSong->Engine()) {
            engine->OnSequenceChanged();
          }
        }
      });
}

void TPlayerPatternPool::OnPatternTrackAdded(TObservable* sender, TNotificationKind kind) {
  const auto* event = dynamic_cast<TPatternTrackWasAddedObservable*>(sender);
  if (kind != kNotifyAfterChange || !event) {
    return;
  }
  TPattern* document = event->Pattern();
  // The pattern's mirror is found in the Audio role; until then only the
  // track and its room are made.
  TPtr<TPlayerPatternTrack> track =
      MakeTrack(document, event->Track(), event->Index(), event->AliasIndex());
  TList<TPtr<TPlayerPatternTrack>> room;
  // Up to 64 tracks fit the storage each pattern reserved at its creation. At 65 a room of 130 is
  // made, though a pattern that started with 40 tracks has capacity 80 and will leave it unused.
  if (document && document->TrackCount() > kPatternTrackRoom) {
    room.Reserve(2 * document->TrackCount());
  }
  mpSong->PrepareSongTimeRoom();
  LinkInAudioRole([this, self = TPtr<TPlayerPatternPool>(this), document, track,
                   index = event->Index(), room = std::move(room)]() mutable {
    for (const TPtr<TPlayerPattern>& pattern : mPatterns) {
      // Found by document pointer and not by index, since patterns may have moved before the
      // closure runs. The pointer is only compared, never dereferenced here.
      if (pattern->Document() == document) {
        pattern->InsertTrack(track, index, room);
        return;
      }
    }
  });
}

void TPlayerPatternPool::OnPatternTrackRemoved(TObservable* sender, TNotificationKind kind) {
  const auto* event = dynamic_cast<TPatternTrackWasRemovedObservable*>(sender);
  if (kind != kNotifyAfterChange || !event) {
    return;
  }
  {
    // The inner scope releases the lock before the link is handed over.
    TScopedLock lock(mWriterLock);
    mWriterTracks.erase(event->Track());
  }
  LinkInAudioRole([this, self = TPtr<TPlayerPatternPool>(this), document = event->Pattern(),
                   index = event->Index(), gone = TPtr<TPlayerPatternTrack>()]() mutable {
    for (const TPtr<TPlayerPattern>& pattern : mPatterns) {
      if (pattern->Document() == document) {
        // As with patterns, the closure holds the removed track so that it is not destroyed inside
        // the list operation.
        gone = pattern->RemoveTrack(index);
        return;
      }
    }
  });
}

void TPlayerPatternPool::OnPatternTracksSwapped(TObservable* sender, TNotificationKind kind) {
  const auto* event = dynamic_cast<TPatternTracksSwappedObservable*>(sender);
  if (kind != kNotifyAfterChange || !event) {
    return;
  }
  LinkInAudioRole([this, self = TPtr<TPlayerPatternPool>(this), document = event->Pattern(),
                   a = event->First(), b = event->Second()] {
    for (const TPtr<TPlayerPattern>& pattern : mPatterns) {
      if (pattern->Document() == document) {
        pattern->SwapTracks(a, b);
        return;
      }
    }
  });
}

void TPlayerPatternPool::OnAliasChanged(TObservable* sender, TNotificationKind kind) {
  const auto* event = dynamic_cast<TPatternTrackAliasChangedObservable*>(sender);
  if (kind != kNotifyAfterChange || !event) {
    return;
  }
  LinkInAudioRole([this, self = TPtr<TPlayerPatternPool>(this),
                   patternIndex = event->PatternIndex(), trackIndex = event->TrackIndex(),
                   alias = event->AliasIndex()] {
    const TPlayerPattern* pattern = Pattern(patternIndex);
    // A pattern or track that is gone by now makes the change a no-op.
    if (TPlayerPatternTrack* track = pattern ? pattern->Track(trackIndex) : nullptr) {
      track->SetAlias(alias);
    }
  });
}

void TPlayerPatternPool::OnNumberOfLinesChanged(TObservable* sender, TNotificationKind kind) {
  const auto* event = dynamic_cast<TNumberOfLinesInPatternChangedObservable*>(sender);
  if (kind != kNotifyAfterChange || !event) {
    return;
  }
  // The tracks' command caches get their room for the new length here.
  std::vector<TPatternTrackAutomationCache::TRoom> rooms;
  if (const TPattern* document = mpDocument->Pattern(event->PatternIndex())) {
    for (int track = 0; track < document->TrackCount(); ++track) {
      // One room per document track, sized for the new length; TPlayerPattern::SetNumberOfLines
      // matches them to its tracks by position.
      rooms.push_back(TPatternTrackAutomationCache::MakeRoom(event->NumberOfLines()));
    }
  }
  mpSong->PrepareSongTimeRoom();
  LinkInAudioRole([this, self = TPtr<TPlayerPatternPool>(this), index = event->PatternIndex(),
                   lines = event->NumberOfLines(), rooms = std::move(rooms)]() mutable {
    if (TPlayerPattern* pattern = Pattern(index)) {
      pattern->SetNumberOfLines(lines, rooms);
    }
    if (TPlayerEngine* engine = mpSong->Engine()) {
      // Comes after the pattern has its new length, so that the engine reads the updated value.
      engine->OnPatternLengthChanged();
    }
  });
}

// Registered as a plain listener, so the pool arrives as an untyped pointer. The target is looked
// up in the writer map instead of mPatterns, which belongs to the Audio role and may not hold a
// newly added track yet.
void TPlayerPatternPool::OnNewLine(void* object, TPattern* /*pattern*/, TPatternTrack* track,
                                   int index, const TPatternLine& oldLine,
                                   const TPatternLine& newLine) {
  auto* pool = static_cast<TPlayerPatternPool*>(object);
  const TPtr<TPlayerPatternTrack> target = pool->WriterTrack(track);
  if (!target) {
    return;
  }
  TPlayerPatternPoolSetNewLineCommand::Post(target.Get(), index, newLine);
  // Queued behind the line itself, so the song time is rebuilt from it.
  if (TPlayerEngine* engine = pool->mpSong->Engine()) {
    engine->OnPatternLineWritten(&oldLine, &newLine);
  }
}

// ---- TPlayerPatternPoolSetNewLineCommand

TPlayerPatternPoolSetNewLineCommand::TPlayerPatternPoolSetNewLineCommand(
    TPlayerPatternLineContainer* container, int32_t lineIndex, const TPatternLine& line)
    : mpContainer(container), mLineIndex(lineIndex), mLine(line) {
  // Runs in the posting thread, so the storage the line will need is prepared before the Audio
  // role sees the command.
  mpContainer->PrepareStore(lineIndex, mLine, mRoom);
}

// Runs the command on the spot when there is no thread system to post to or the caller is already
// the Audio role; otherwise it is queued for that role.
void TPlayerPatternPoolSetNewLineCommand::Post(TPlayerPatternLineContainer* container,
                                               int32_t lineIndex, const TPatternLine& line) {
  const TPtr<TCommand> command(new TPlayerPatternPoolSetNewLineCommand(container, lineIndex, line));
  TThreadCommunicator* communicator = TThreadCommunicator::Instance();
  TThreadManager* threads = TThreadManager::Instance();
  if (!communicator || !threads || threads->IsCurrentThread(kThreadRoleAudio)) {
    command->Execute();
  } else {
    communicator->PostCommand(kThreadRoleAudio, command.Get());
  }
}

// May run twice on the same object: first to store the line, then, posted back by itself, only to
// be released in the GUI role. mStored tells the two runs apart.
void TPlayerPatternPoolSetNewLineCommand::Execute() {
  if (mStored) {
    // Back in the GUI role: what the store let go dies with the command.
    return;
  }
  // Set before the command is posted back, since the GUI role may run it immediately and must not
  // store the line again.
  mStored = true;
  // Writes to the given container itself without following an alias, and with notification, so
  // that LineChanged updates the command caches of this track and its aliases.
  mpContainer->SetLineDirect(mLineIndex, mLine, true, mRoom);
  TThreadCommunicator* communicator = TThreadCommunicator::Instance();
  TThreadManager* threads = TThreadManager::Instance();
  // Only a run in the Audio role sends the command back; when it ran directly elsewhere, the
  // reference held in Post releases it there.
  if (communicator && threads && threads->IsCurrentThread(kThreadRoleAudio)) {
    communicator->PostCommand(kThreadRoleGui, this);
  }
}

}  // namespace velmora
