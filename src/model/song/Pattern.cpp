/*
 * Implements patterns as lists of tracks, where a track either owns its lines or is an alias that
 * shows those of the same track in another pattern. A pattern observes its own track list: an
 * added track is given its indices, callbacks and line count, and a removed one loses the
 * callbacks. Line access on an alias goes to its target, while a changed effect command runs from
 * the track into its own command cache and those of its aliases. The cached track and pattern
 * indices tie this together, since the song's column layout and the pool's alias lookup are both
 * addressed by them.
 */
#include "model/song/Pattern.h"

#include <algorithm>

#include "foundation/memory/ScopeExit.h"
#include "foundation/product/ProductMacros.h"
#include "model/song/PatternPool.h"
#include "model/song/PatternSong.h"

namespace velmora {

namespace {

// The track types of the song.
constexpr int kMasterTrackType = 1;
constexpr int kSendTrackType = 2;
constexpr int kGroupTrackType = 3;

// The column an effect command cache sees: MIDI data in column 0 counts as
// no command.
TPatternLineEffectColumn CachedEffectColumn(const TPatternLineContainer& container,
                                            const TPatternLine& line, int column) {
  // The container is asked, not the line alone, whether the column holds MIDI data. Two different
  // MIDI values both turn into an empty column here, so a change from one to the other looks like
  // no change to the caches.
  if (container.EffectColumnHoldsMidiValue(line, column)) {
    return TPatternLineEffectColumn();
  }
  return line.EffectColumn(column);
}

}  // namespace

// Can be called repeatedly with the same flag: the check for an existing observer keeps a second
// call from registering the delegate twice or removing one that isn't there.
void ObserveDirect(TObservable& observable, const TObserverDelegate& delegate, bool observe) {
  if (observe) {
    if (!observable.HasObserver(delegate)) {
      observable.AddObserver(delegate, kDeliverDirect);
    }
  } else if (observable.HasObserver(delegate)) {
    observable.RemoveObserver(delegate);
  }
}

// ---- events

TPatternTrackEvent::TPatternTrackEvent(TPatternTrack* track, int index, TPattern* pattern)
    : mpTrack(track), mIndex(index), mpPattern(pattern) {}

TPatternTrackEvent::~TPatternTrackEvent() = default;

TPatternTracksSwappedObservable::TPatternTracksSwappedObservable(int first, int second,
                                                                 TPatternTrack* firstTrack,
                                                                 TPatternTrack* secondTrack,
                                                                 TPattern* pattern)
    : mFirst(first),
      mSecond(second),
      mpFirstTrack(firstTrack),
      mpSecondTrack(secondTrack),
      mpPattern(pattern) {}

TPatternTracksSwappedObservable::~TPatternTracksSwappedObservable() = default;

// ---- pattern track

TPatternTrack::TPatternTrack()
    : mAliasPatternIndex(-1),
      mColorEnabled(false),
      mColor(TColor(0, 0, 0)),
      mpAutomations(new TPatternTrackAutomation()),
      mpAutomationCache(new TPatternTrackAutomationCacheImpl(this)) {
  VELMORA_ADD_MEMBER(mAliasPatternIndex, kMemberStored);
  VELMORA_ADD_MEMBER(mColorEnabled, kMemberStored);
  VELMORA_ADD_MEMBER(mColor, kMemberStored);
  AddChildNode(mpAutomations.Get(), MemberElementName(u"mpAutomations"), kMemberStored);
  // Delivered directly, so the cache and the content flag follow within the call that changes the
  // index.
  mAliasPatternIndex.AddObserver(this, &TPatternTrack::AliasIndexChanged, kDeliverDirect);
  UpdateElementName();
}

TPatternTrack::~TPatternTrack() {
  // The cache was built with a pointer to this track. Cutting that link first keeps a cache that
  // is still held elsewhere from reaching a destroyed track.
  mpAutomationCache->DetachTrack();
  DetachAll();
}

// Null while the track is in no pattern; the index, pool and alias methods below all allow for
// that.
TPattern* TPatternTrack::Pattern() const { return dynamic_cast<TPattern*>(ParentSkippingLists()); }

TPatternPool* TPatternTrack::Pool() const {
  const TPattern* pPattern = Pattern();
  return pPattern ? pPattern->Pool() : nullptr;
}

TPatternSong* TPatternTrack::Song() const { return TPatternSong::Of(this); }

int TPatternTrack::TrackIndex() const {
  // An unfixed -1 means the index is not cached, so the pattern is searched on each call. A fixed
  // -1 is a final answer and is returned without a search.
  if (!mIndexFixed && mTrackIndex == -1) {
    const TPattern* pPattern = Pattern();
    return pPattern ? pPattern->IndexOfTrack(this) : -1;
  }
  return mTrackIndex;
}

int TPatternTrack::PatternIndex() const {
  if (!mIndexFixed && mPatternIndex == -1) {
    const TPattern* pPattern = Pattern();
    return pPattern ? pPattern->IndexInPool() : -1;
  }
  return mPatternIndex;
}

void TPatternTrack::SetTrackIndexCache(int index, bool fixed) {
  // One flag serves both the track and the pattern index, so the latest call to either setter
  // decides for both.
  mIndexFixed = fixed;
  if (index != mTrackIndex) {
    mTrackIndex = index;
    mpAutomations->SetTrackIndexCache(index, fixed);
  }
}

void TPatternTrack::SetPatternIndexCache(int index, bool fixed) {
  mIndexFixed = fixed;
  if (index != mPatternIndex) {
    mPatternIndex = index;
    mpAutomations->SetPatternIndexCache(index, fixed);
  }
}

// The column layout belongs to the song and is kept per track index, not in the track. The index
// is checked against the song's own track count; a track outside a song, or beyond that count,
// answers with the value the caller passes in.
template <typename TValue, typename TRead>
TValue TPatternTrack::ReadLayout(TValue outsideSong, TRead read) const {
  const TPatternSong* pSong = Song();
  const int index = TrackIndex();
  return (pSong && index >= 0 && index < pSong->TrackCount()) ? read(*pSong, index) : outsideSong;
}

// Since the layout is shared by track index, a write through one pattern's track shows in the same
// track of every pattern of the song. Outside a song the write is dropped.
template <typename TWrite>
void TPatternTrack::WriteLayout(TWrite write) {
  TPatternSong* pSong = Song();
  const int index = TrackIndex();
  if (pSong && index >= 0 && index < pSong->TrackCount()) {
    write(*pSong, index);
  }
}

int TPatternTrack::TrackType() const {
  return ReadLayout(ClassTrackType(),
                    [](const TPatternSong& song, int index) { return song.TrackType(index); });
}

// ---- column layout

int TPatternTrack::NumberOfVisibleNoteColumns() const {
  // Outside a song a track that can hold notes reports one note column and other tracks none.
  return ReadLayout(HasNoteColumns() ? 1 : 0, [](const TPatternSong& song, int index) {
    return song.NumberOfVisibleNoteColumns(index);
  });
}

void TPatternTrack::SetNumberOfVisibleNoteColumns(int count) {
  WriteLayout(
      [count](TPatternSong& song, int index) { song.SetNumberOfVisibleNoteColumns(index, count); });
}

int TPatternTrack::NumberOfVisibleEffectColumns() const {
  return ReadLayout(1, [](const TPatternSong& song, int index) {
    return song.NumberOfVisibleEffectColumns(index);
  });
}

void TPatternTrack::SetNumberOfVisibleEffectColumns(int count) {
  WriteLayout([count](TPatternSong& song, int index) {
    song.SetNumberOfVisibleEffectColumns(index, count);
  });
}

bool TPatternTrack::VolumeColumnIsVisible() const {
  return ReadLayout(HasNoteColumns(), [](const TPatternSong& song, int index) {
    return song.VolumeColumnIsVisible(index);
  });
}

void TPatternTrack::SetVolumeColumnVisible(bool visible) {
  WriteLayout(
      [visible](TPatternSong& song, int index) { song.SetVolumeColumnVisible(index, visible); });
}

bool TPatternTrack::PanningColumnIsVisible() const {
  return ReadLayout(false, [](const TPatternSong& song, int index) {
    return song.PanningColumnIsVisible(index);
  });
}

void TPatternTrack::SetPanningColumnVisible(bool visible) {
  WriteLayout(
      [visible](TPatternSong& song, int index) { song.SetPanningColumnVisible(index, visible); });
}

bool TPatternTrack::DelayColumnIsVisible() const {
  return ReadLayout(
      false, [](const TPatternSong& song, int index) { return song.DelayColumnIsVisible(index); });
}

void TPatternTrack::SetDelayColumnVisible(bool visible) {
  WriteLayout(
      [visible](TPatternSong& song, int index) { song.SetDelayColumnVisible(index, visible); });
}

bool TPatternTrack::SampleEffectsColumnIsVisible() const {
  return ReadLayout(false, [](const TPatternSong& song, int index) {
    return song.SampleEffectColumnIsVisible(index);
  });
}

void TPatternTrack::SetSampleEffectsColumnVisible(bool visible) {
  WriteLayout([visible](TPatternSong& song, int index) {
    song.SetSampleEffectColumnVisible(index, visible);
  });
}

// ---- number of lines

void TPatternTrack::LoadingEnds(bool success) {
  TPatternLineContainer::LoadingEnds(success);
  // While an alias loads, AliasIndexChanged and LineChanged leave its cache alone, so it is built
  // here once loading is over.
  if (IsAlias()) {
    mpAutomationCache->Rebuild();
  }
}

void TPatternTrack::SetNumberOfLines(int count) {
  // This return ends the exchange between track and pattern. Setting 32 lines on one track sets 32
  // on the pattern, whose observer hands 32 to each track, this one included, and the call stops
  // here. For that, the new count must be stored before the pattern is told.
  if (count == mNumberOfLines) {
    return;
  }
  mNumberOfLines = count;
  mpAutomationCache->Rebuild();
  mpAutomations->SetNumberOfLines(count);
  if (TPattern* pPattern = Pattern()) {
    pPattern->SetNumberOfLines(count);
  }
}

// ---- aliases

TPatternTrack* TPatternTrack::AliasTarget() const {
  // Null has several causes: the track is no alias, it has no pool, the pool has no such track, or
  // the target is an alias itself. Callers that must tell the first from the others ask IsAlias as
  // well.
  if (!IsAlias()) {
    return nullptr;
  }
  const TPatternPool* pPool = Pool();
  TPatternTrack* pTarget = pPool ? pPool->PatternTrack(AliasPatternIndex(), TrackIndex()) : nullptr;
  // Serving an alias's lines from another alias (or from itself) would go
  // round in circles.
  return (pTarget && !pTarget->IsAlias()) ? pTarget : nullptr;
}

void TPatternTrack::SetAlias(int patternIndex) {
  if (patternIndex == -1) {
    ReleaseAlias();
    return;
  }
  // A broken file may hold aliases that go round in circles; following them
  // must end.
  if (patternIndex < -1 || mSettingAlias) {
    return;
  }
  SetUndoActionName(ExpandProductMacros(u"Create Pattern Slot Alias"));
  // Lives until the method returns, so it spans both the redirecting of other aliases and the
  // clearing of this track's lines.
  THoldCommandQueues hold(this);
  mSettingAlias = true;
  // Resets the flag on the early return below too; otherwise the track would refuse each later
  // alias.
  TScopeExit done([this] { mSettingAlias = false; });

  const int trackIndex = TrackIndex();
  TPatternPool* pPool = Pool();
  // An alias of an alias is resolved to the real owner. If pattern 5 is an alias of 2, asking for
  // 5 stores 2.
  if (const TPatternTrack* pTarget =
          pPool ? pPool->PatternTrack(patternIndex, trackIndex) : nullptr;
      pTarget && pTarget->IsAlias()) {
    patternIndex = pTarget->AliasPatternIndex();
  }
  // Tested after resolving, because that may lead back here: pattern 3 asking for 5, while 5 is an
  // alias of 3, ends with 3 and changes nothing.
  if (patternIndex < 0 || patternIndex == PatternIndex()) {
    return;
  }
  // Tracks that showed this one's lines move to the new target first, since AliasTarget accepts no
  // alias as a target. If 4 is an alias of 3 and 3 becomes one of 1, then 4 points to 1 as well.
  // The list is empty without a pool, so the pointer is valid inside the loop.
  for (const int aliasing : AliasingPatterns()) {
    pPool->PatternTrack(aliasing, trackIndex)->SetAlias(patternIndex);
  }
  const bool wasAlias = IsAlias();
  mAliasPatternIndex = patternIndex;
  // Only a track that had lines of its own until now needs clearing.
  if (!wasAlias) {
    ClearAllLines();
  }
}

// Does not bring the target's lines along: the track shows its own again, which SetAlias cleared.
// MakeUnique is the way to keep what was visible.
void TPatternTrack::ReleaseAlias() {
  SetUndoActionName(ExpandProductMacros(u"Release Pattern Slot Alias"));
  mAliasPatternIndex = -1;
}

void TPatternTrack::MakeUnique() {
  SetUndoActionName(ExpandProductMacros(u"Unique Pattern Slot Copy"));
  if (!IsAlias()) {
    return;
  }
  // Fetched and held before the release, because AliasTarget gives null once the alias index is
  // -1.
  const TPtr<TPatternTrack> pTarget(AliasTarget());
  ReleaseAlias();
  if (!pTarget) {
    return;
  }
  // Copies the full capacity and not only the current length, so lines past the pattern's end are
  // kept too.
  for (int i = 0; i < kNumberOfLines; ++i) {
    TPatternLineContainer::SetLine(i, pTarget->Line(i), false);
  }
}

// Walks the whole pool and returns the pattern indices, not the tracks, whose track at the same
// position points to this pattern. Empty without a pool or a pattern index.
TList<int> TPatternTrack::AliasingPatterns() const {
  TList<int> patterns;
  const TPatternPool* pPool = Pool();
  const int own = PatternIndex();
  if (!pPool || own == -1) {
    return patterns;
  }
  const int trackIndex = TrackIndex();
  for (int i = 0; i < pPool->PatternCount(); ++i) {
    const TPatternTrack* pTrack = pPool->PatternTrack(i, trackIndex);
    if (pTrack && pTrack->AliasPatternIndex() == own) {
      patterns.Append(i);
    }
  }
  return patterns;
}

void TPatternTrack::CopyFromTrack(const TPatternTrack& other) {
  // From here on the track shows its own lines, which the loop below fills. The source is read
  // through its own alias, so an alias is copied as plain lines. Envelopes are left to CopyFrom.
  ReleaseAlias();
  mColorEnabled = other.ColorEnabled();
  mColor = other.Color();
  for (int i = 0; i < kNumberOfLines; ++i) {
    TPatternLineContainer::SetLine(i, other.Line(i), false);
  }
}

void TPatternTrack::AliasIndexChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (!IsChangeKind(kind)) {
    return;
  }
  // The target may not have been read yet at this point; LoadingEnds rebuilds the cache instead.
  if (IsAlias() && IsLoading()) {
    return;
  }
  // Cache and content flag are renewed before the event goes out, so listeners to the finished
  // change find both up to date.
  if (kind == kNotifyAfterChange) {
    mpAutomationCache->Rebuild();
    HasContentObservable().SetValue(HasNonEmptyLines());
  }
  // A track read as an alias says nothing after the change, so it says
  // nothing before it either: no half change is announced.
  if (!IsLoading()) {
    FireAliasChanged(kind);
  }
}

void TPatternTrack::FireAliasChanged(TNotificationKind kind) {
  FireEvent<TPatternTrackAliasChangedObservable>(mAliasChanged, kind, PatternIndex(), TrackIndex(),
                                                 AliasPatternIndex());
}

// ---- lines, through the alias

bool TPatternTrack::HasNonEmptyLines() const {
  if (IsAlias()) {
    const TPatternTrack* pTarget = AliasTarget();
    // An alias without a usable target counts as empty, whatever lines it holds itself.
    return pTarget && pTarget->HasNonEmptyLines();
  }
  return TPatternLineContainer::HasNonEmptyLines();
}

// Asks for the target alone, so an alias without one returns its own list here, whereas Line then
// gives the shared empty line. The call goes one step deep at most, as a target is never an alias.
TObservableList<TPatternLine>& TPatternTrack::Lines() {
  if (TPatternTrack* pTarget = AliasTarget()) {
    return pTarget->Lines();
  }
  return TPatternLineContainer::Lines();
}

const TObservableList<TPatternLine>& TPatternTrack::Lines() const {
  if (const TPatternTrack* pTarget = AliasTarget()) {
    return pTarget->Lines();
  }
  return TPatternLineContainer::Lines();
}

bool TPatternTrack::LineIsEmpty(int index) const {
  if (IsAlias()) {
    const TPatternTrack* pTarget = AliasTarget();
    return !pTarget || pTarget->LineIsEmpty(index);
  }
  return TPatternLineContainer::LineIsEmpty(index);
}

const TPatternLine& TPatternTrack::Line(int index) const {
  if (IsAlias()) {
    const TPatternTrack* pTarget = AliasTarget();
    return pTarget ? pTarget->Line(index) : EmptyPatternLine();
  }
  return TPatternLineContainer::Line(index);
}

void TPatternTrack::SetLine(int index, const TPatternLine& line, bool notify) {
  // Writing to an alias changes the target, and with it each pattern that shows the same lines.
  // Without a target the write is dropped and not kept in the alias's own lines.
  if (IsAlias()) {
    if (TPatternTrack* pTarget = AliasTarget()) {
      pTarget->SetLine(index, line, notify);
    }
    return;
  }
  TPatternLineContainer::SetLine(index, line, notify);
}

void TPatternTrack::Clear() {
  // Comes first so that clearing works on this track's lines and leaves the former target's
  // content alone.
  ReleaseAlias();
  mColorEnabled = false;
  mColor = TColor(0, 0, 0);
  ClearAllLines();
  mpAutomations->DeleteAllEnvelopes();
}

void TPatternTrack::CopyFrom(const TPatternLineContainer& other) {
  const auto* pOther = dynamic_cast<const TPatternTrack*>(&other);
  if (!pOther) {
    TPatternLineContainer::CopyFrom(other);
    return;
  }
  // A source that is an alias is copied as a reference to the same pattern, not as lines. The
  // envelopes are replaced in both cases, because an alias shares lines but keeps automation of
  // its own.
  if (pOther->IsAlias()) {
    SetAlias(pOther->AliasPatternIndex());
  } else {
    CopyFromTrack(*pOther);
  }
  mpAutomations->DeleteAllEnvelopes();
  mpAutomations->CopyEnvelopesFrom(pOther->Automation());
}

void TPatternTrack::PasteLinesAt(const TPatternLineContainer& other, int firstLine) {
  // Unlike SetLine, pasting does not write through the alias. The track first becomes a copy, so
  // the lines around the pasted ones stay and the target remains unchanged.
  if (IsAlias()) {
    MakeUnique();
  }
  TPatternLineContainer::PasteLinesAt(other, firstLine);
  if (const auto* pOther = dynamic_cast<const TPatternTrack*>(&other)) {
    mpAutomations->PasteEnvelopesAt(pOther->Automation(), firstLine);
  }
}

void TPatternTrack::ResetLines() {
  // As with SetLine, the change lands in the target, or nowhere if there is none; the two swap
  // methods below do the same.
  if (IsAlias()) {
    if (TPatternTrack* pTarget = AliasTarget()) {
      pTarget->ResetLines();
    }
    return;
  }
  TPatternLineContainer::ResetLines();
}

void TPatternTrack::SwapNoteColumns(int a, int b) {
  if (IsAlias()) {
    if (TPatternTrack* pTarget = AliasTarget()) {
      pTarget->SwapNoteColumns(a, b);
    }
    return;
  }
  TPatternLineContainer::SwapNoteColumns(a, b);
}

void TPatternTrack::SwapEffectColumns(int a, int b) {
  if (IsAlias()) {
    if (TPatternTrack* pTarget = AliasTarget()) {
      pTarget->SwapEffectColumns(a, b);
    }
    return;
  }
  TPatternLineContainer::SwapEffectColumns(a, b);
}

void TPatternTrack::LineChanged(int index, const TPatternLine& oldLine,
                                const TPatternLine& newLine) {
  TPatternLineContainer::LineChanged(index, oldLine, newLine);
  // Index -1, a track without a position and an alias still loading leave the command caches
  // untouched, though the base class has already handled the change.
  if (index == -1 || TrackIndex() == -1 || (IsAlias() && IsLoading())) {
    return;
  }
  UpdateCommandCaches(oldLine, newLine);
}

void TPatternTrack::UpdateCommandCaches(const TPatternLine& oldLine, const TPatternLine& newLine) {
  // Most changes (notes, volumes) leave the effect columns as they were: the
  // caches then have nothing to do, and the pool isn't searched for aliases
  // (a walk over every pattern for each note an import writes).
  bool effectsChanged = false;
  for (int column = 0; column < kMaxEffectColumns && !effectsChanged; ++column) {
    effectsChanged =
        CachedEffectColumn(*this, oldLine, column) != CachedEffectColumn(*this, newLine, column);
  }
  if (!effectsChanged) {
    return;
  }
  // Each cache is given the old and the new command of each column, unchanged columns included.
  const auto update = [&](TPatternTrackAutomationCache& cache) {
    for (int column = 0; column < kMaxEffectColumns; ++column) {
      cache.UpdateCommand(column, CachedEffectColumn(*this, oldLine, column),
                          CachedEffectColumn(*this, newLine, column));
    }
  };
  const int patternIndex = PatternIndex();
  const TPatternPool* pPool = Pool();
  // Without a pattern index or a pool no aliases can be found, so only the track's own cache is
  // updated.
  if (patternIndex == -1 || !pPool) {
    update(*mpAutomationCache);
    return;
  }
  // Aliases of this track see its commands as their own.
  const int trackIndex = TrackIndex();
  for (int i = 0; i < pPool->PatternCount(); ++i) {
    TPatternTrack* pTrack = pPool->PatternTrack(i, trackIndex);
    // A change in track 0 of pattern 2 reaches that track itself and track 0 of each pattern that
    // is an alias of 2.
    if (pTrack && (pTrack == this || pTrack->AliasPatternIndex() == patternIndex)) {
      update(pTrack->AutomationCache());
    }
  }
}

// ---- track list

TPatternTrackList::TPatternTrackList() {
  TList<TString> classes;
  TList<TString> elements;
  // Both lists are filled in step, so a class name and its element name share a position. A new
  // kind of track belongs here as well as in InsertTrack.
  for (const char16_t* name :
       {u"TPatternTrack", u"TPatternGroupTrack", u"TPatternMasterTrack", u"TPatternSendTrack"}) {
    classes.Append(TString(name));
    elements.Append(XmlElementNameFromClassName(TString(name)));
  }
  SetTypeNames(classes, elements);
  UpdateElementName();
}

// ---- pattern

TPattern::TPattern() : mNumberOfLines(kDefaultNumberOfLines), mpTracks(new TPatternTrackList()) {
  VELMORA_ADD_MEMBER(mName, kMemberStored);
  VELMORA_ADD_MEMBER(mNumberOfLines, kMemberStored);
  AddChildNode(mpTracks.Get(), MemberElementName(u"mpTracks"), kMemberStored);
  // The tracks follow at once, in whatever thread the change is made.
  mpTracks->AddedObservable().AddObserver(this, &TPattern::TrackAdded, kDeliverDirect);
  mpTracks->RemovedObservable().AddObserver(this, &TPattern::TrackRemoved, kDeliverDirect);
  mpTracks->SwappedObservable().AddObserver(this, &TPattern::TracksSwapped, kDeliverDirect);
  mNumberOfLines.AddObserver(this, &TPattern::NumberOfLinesChanged, kDeliverDirect);
  UpdateElementName();
}

TPattern::~TPattern() {
  // Tracks may outlive the pattern (events and mirrors hold them): they must
  // not call back into it.
  for (int i = 0; i < TrackCount(); ++i) {
    TPatternTrack* pTrack = Track(i);
    // Undoes the three registrations made in TrackAdded. A further one added there needs its
    // counterpart here and in TrackRemoved.
    pTrack->AutomationCache().SetCommandChangedCallback(nullptr, nullptr);
    pTrack->RemoveLineListener(this, &TPattern::TrackLineChanged);
    pTrack->RemoveLineSetListener(this);
  }
  DetachAll();
}

void TPattern::LoadingEnds(bool success) {
  TDocumentNode::LoadingEnds(success);
  // A file may say anything.
  SetNumberOfLines(NumberOfLines());
}

void TPattern::SetNumberOfLines(int count) {
  // A count of 0 becomes 1, and one above the capacity becomes the capacity. LoadingEnds passes
  // the pattern's own count through here to bring a loaded value into range.
  mNumberOfLines = std::clamp(count, 1, int(TPatternLineContainer::kNumberOfLines));
}

TPatternTrack* TPattern::Track(int index) const {
  // Null for an index out of range, which the methods below use as their range check.
  return (index >= 0 && index < TrackCount()) ? mpTracks->At(index) : nullptr;
}

int TPattern::IndexOfTrack(const TPatternTrack* track) const {
  for (int i = 0; i < TrackCount(); ++i) {
    if (mpTracks->At(i) == track) {
      return i;
    }
  }
  return -1;
}

TPatternPool* TPattern::Pool() const { return dynamic_cast<TPatternPool*>(ParentSkippingLists()); }

int TPattern::IndexInPool() const {
  // Works like the track's indices: an unfixed -1 is looked up in the pool each time.
  if (!mIndexFixed && mIndexInPool == -1) {
    const TPatternPool* pPool = Pool();
    return pPool ? pPool->IndexOfPattern(this) : -1;
  }
  return mIndexInPool;
}

void TPattern::SetIndexInPool(int index) {
  mIndexFixed = false;
  if (index == mIndexInPool) {
    return;
  }
  mIndexInPool = index;
  // Tracks hold their own copy of the pattern index. Were it left behind, AliasingPatterns would
  // look for aliases of the wrong pattern.
  for (int i = 0; i < TrackCount(); ++i) {
    Track(i)->SetPatternIndexCache(index, mIndexFixed);
  }
}

void TPattern::InsertTrack(int trackType, int index) {
  // An index equal to the track count is allowed and appends.
  if (index < 0 || index > TrackCount()) {
    return;
  }
  TPtr<TPatternTrack> pTrack;
  switch (trackType) {
    case kMasterTrackType: pTrack = new TPatternMasterTrack(); break;
    case kSendTrackType: pTrack = new TPatternSendTrack(); break;
    case kGroupTrackType: pTrack = new TPatternGroupTrack(); break;
    // Any type other than master, send and group gives a plain track. Indices, callbacks and line
    // count are not set here but in TrackAdded, which the insertion triggers.
    default: pTrack = new TPatternTrack(); break;
  }
  mpTracks->Insert(pTrack.Get(), index);
}

TPtr<TPatternTrack> TPattern::RemoveTrack(int index) {
  // Held before the erase, so the track survives leaving the list and passes to the caller; null
  // if the index is out of range.
  const TPtr<TPatternTrack> pTrack(Track(index));
  if (pTrack) {
    mpTracks->Erase(index);
  }
  return pTrack;
}

void TPattern::SwapTracks(int a, int b) {
  if (a != b && Track(a) && Track(b)) {
    mpTracks->Swap(a, b);
  }
}

void TPattern::ReleaseAllAliases() {
  for (int i = 0; i < TrackCount(); ++i) {
    Track(i)->ReleaseAlias();
  }
}

void TPattern::ReleaseAliasOfTrack(int index) {
  if (TPatternTrack* pTrack = Track(index)) {
    pTrack->ReleaseAlias();
  }
}

void TPattern::Clear() {
  SetName(TString());
  // Empties the tracks but keeps them, and leaves the number of lines as it is.
  for (int i = 0; i < TrackCount(); ++i) {
    Track(i)->Clear();
  }
}

// Lines seen through an alias count as content too. Automation does not; HasAutomation answers for
// that.
bool TPattern::HasContent() const {
  for (int i = 0; i < TrackCount(); ++i) {
    if (Track(i)->HasNonEmptyLines()) {
      return true;
    }
  }
  return false;
}

bool TPattern::HasAutomation() const {
  for (int i = 0; i < TrackCount(); ++i) {
    if (Track(i)->Automation().HasEnvelopes()) {
      return true;
    }
  }
  return false;
}

int TPattern::NumberOfMasterAndSendTracks() const {
  int count = 0;
  for (int i = 0; i < TrackCount(); ++i) {
    const int type = Track(i)->TrackType();
    count += (type == kMasterTrackType || type == kSendTrackType) ? 1 : 0;
  }
  return count;
}

int TPattern::NumberOfSequencerAndGroupTracks() const {
  // Counted as the remainder, so any type other than master and send falls in here.
  return TrackCount() - NumberOfMasterAndSendTracks();
}

// ---- hooks

void TPattern::SetLineChangedHook(void* context, TLineChangedHook function) {
  // Holds a single hook, so a second call replaces the first; the same goes for the other two
  // setters.
  mLineChangedHook = {context, function};
}

void TPattern::SetLineWrittenHook(void* context, TLineWrittenHook function) {
  mLineWrittenHook = {context, function};
}

void TPattern::SetCommandChangedHook(void* context, TCommandChangedHook function) {
  mCommandChangedHook = {context, function};
}

void TPattern::TrackLineChanged(void* context, TPatternLineContainer* container, int index,
                                const TPatternLine& oldLine, const TPatternLine& newLine) {
  auto* pPattern = static_cast<TPattern*>(context);
  // Taken as a copy, so that the function tested is the one called, with the context that belongs
  // to it. The context argument is the pattern that TrackAdded registered.
  const THook<TLineChangedHook> hook = pPattern->mLineChangedHook;
  if (hook.mpFunction) {
    hook.mpFunction(hook.mpContext, pPattern, static_cast<TPatternTrack*>(container), index,
                    oldLine, newLine);
  }
}

void TPattern::LineWasSet(TPatternLineContainer* container, int index) {
  if (mLineWrittenHook.mpFunction) {
    mLineWrittenHook.mpFunction(mLineWrittenHook.mpContext, this,
                                static_cast<TPatternTrack*>(container), index);
  }
}

void TPattern::TrackCommandChanged(void* context, TPatternTrack* track, TPatternLineCharPair code) {
  // The hook is read from the pattern at each call, so setting it later also works for tracks
  // already in the list.
  const THook<TCommandChangedHook> hook = static_cast<TPattern*>(context)->mCommandChangedHook;
  if (hook.mpFunction) {
    hook.mpFunction(hook.mpContext, track, code);
  }
}

// ---- track list observers

void TPattern::TrackAdded(TObservable* sender, TNotificationKind kind) {
  const auto* pEvent = dynamic_cast<TDocumentWasAddedObservable*>(sender);
  if (kind != kNotifyAfterChange || !pEvent) {
    return;
  }
  auto* pTrack = static_cast<TPatternTrack*>(pEvent->Node());
  // The indices come first, because the steps that follow may already ask the track where it sits,
  // and LineChanged skips the caches of a track without an index.
  pTrack->SetPatternIndexCache(IndexInPool(), mIndexFixed);
  pTrack->SetTrackIndexCache(pEvent->Index(), mIndexFixed);
  pTrack->AutomationCache().SetCommandChangedCallback(this, &TPattern::TrackCommandChanged);
  pTrack->AddLineListener(this, &TPattern::TrackLineChanged);
  pTrack->AddLineSetListener(this);
  pTrack->SetNumberOfLines(NumberOfLines());
  // An insertion moves the tracks behind it: inserting at 1 turns the former track 1 into 2. The
  // event goes out after this, so listeners see a connected track and the new positions.
  ReindexTracks();
  FireEvent<TPatternTrackWasAddedObservable>(mTrackAdded, kind, pTrack, pEvent->Index(), this,
                                             pTrack->AliasPatternIndex());
}

void TPattern::TrackRemoved(TObservable* sender, TNotificationKind kind) {
  const auto* pEvent = dynamic_cast<TDocumentWasRemovedObservable*>(sender);
  if (!IsChangeKind(kind) || !pEvent) {
    return;
  }
  auto* pTrack = static_cast<TPatternTrack*>(pEvent->Node());
  // Before the removal only the event is sent, with the track still connected. Once it is out of
  // the list the callbacks are taken off and the remaining tracks renumbered, and then the event
  // is sent again.
  if (kind == kNotifyAfterChange) {
    pTrack->AutomationCache().SetCommandChangedCallback(nullptr, nullptr);
    pTrack->RemoveLineListener(this, &TPattern::TrackLineChanged);
    pTrack->RemoveLineSetListener(this);
    ReindexTracks();
  }
  FireEvent<TPatternTrackWasRemovedObservable>(mTrackRemoved, kind, pTrack, pEvent->Index(), this);
}

void TPattern::TracksSwapped(TObservable* sender, TNotificationKind kind) {
  const auto* pEvent = dynamic_cast<TDocumentListElementsSwappedObservable*>(sender);
  if (kind != kNotifyAfterChange || !pEvent) {
    return;
  }
  ReindexTracks();
  // The list has already been swapped, so each track passed along is the one that now stands at
  // the given index.
  FireEvent<TPatternTracksSwappedObservable>(mTracksSwapped, kind, pEvent->First(),
                                             pEvent->Second(), Track(pEvent->First()),
                                             Track(pEvent->Second()), this);
}

void TPattern::NumberOfLinesChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind != kNotifyAfterChange) {
    return;
  }
  // Each track reports the same count back to the pattern, which changes nothing further.
  for (int i = 0; i < TrackCount(); ++i) {
    Track(i)->SetNumberOfLines(NumberOfLines());
  }
}

void TPattern::ReindexTracks() {
  const int patternIndex = IndexInPool();
  for (int i = 0; i < TrackCount(); ++i) {
    Track(i)->SetTrackIndexCache(i, mIndexFixed);
    // A pattern with no index leaves its tracks' pattern index as it is and renews only their
    // positions.
    if (patternIndex != -1) {
      Track(i)->SetPatternIndexCache(patternIndex, mIndexFixed);
    }
  }
}

}  // namespace velmora
