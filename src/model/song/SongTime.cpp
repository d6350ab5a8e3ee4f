/*
 * Supplies the timing rules of TSongTimeAlgorithm with the data of a live song and tells them when
 * that data changed. The getters reach the song through Access() on each call and fall back to
 * fixed values when it is gone, so the object stays usable after its song. The constructor
 * subscribes to the pattern pool, the sequence and the tracks; their notifications end in
 * Invalidate, or in PostInvalidate for line edits, and the base class rebuilds its caches at the
 * next query. Tempo, lines per beat, ticks and sample rate may also come from the player engine.
 */
#include "model/song/SongTime.h"

#include "model/devices/PlaybackEngineVersions.h"
#include "model/devices/TrackFilterDeviceChain.h"
#include "model/devices/TrackMixerDevice.h"
#include "model/playback/PlayerEngineAccess.h"
#include "model/song/GlobalSongData.h"
#include "model/song/PatternPool.h"
#include "model/song/PatternSequence.h"
#include "model/song/SequencerTrack.h"
#include "model/song/SongAccess.h"

namespace velmora {

namespace {

// Without an engine, the rate songs are made for.
constexpr double kDefaultSampleRate = 44100.0;

// "ZT", "ZL", "ZK", "ZG", "ZB" or "ZD" in any effect column.
bool LineHasTimingCommand(const TPatternLine& line) {
  for (int c = 0; c < line.EffectColumnCount(); ++c) {
    const TPatternLineCharPair code = line.EffectColumn(c).mNumber.mValue;
    const char16_t second = SecondChar(code);
    // The command's value plays no part here; the code alone marks the line as one that can move
    // timing.
    if (FirstChar(code) == u'Z' && (second == u'T' || second == u'L' || second == u'K' ||
                                    second == u'G' || second == u'B' || second == u'D')) {
      return true;
    }
  }
  return false;
}

}  // namespace

// If the document is null or does not implement TSongAccess, nothing is subscribed and the getters
// answer with their fallbacks.
TSongTime::TSongTime(TPatternSong* song) : TSongTimeAlgorithm(kThreadRoleGui), mSong(song) {
  TSongAccess* pSong = Access();
  if (!pSong) {
    return;
  }
  TPatternPool* pPool = pSong->PatternPool();
  TPatternSequence* pSequence = pSong->PatternSequence();
  if (pPool) {
    // The pool takes a plain function with an object pointer here, not an observer, which is why
    // the destructor has to remove it separately.
    pPool->AddListener(this, &TSongTime::LineChanged);
    for (TObservable* pEvent :
         {&pPool->PatternsSwappedObservable(), &pPool->PatternTrackAliasChangedObservable(),
          &pPool->NumberOfLinesInPatternChangedObservable()}) {
      pEvent->AddObserver(this, &TSongTime::Changed, kDeliverDirect);
    }
    // Automation has its own handler because most parameters do not affect timing and need not
    // cost a rebuild.
    for (TObservable* pEvent :
         {&pPool->TrackAutomationAddedObservable(), &pPool->TrackAutomationRemovedObservable(),
          &pPool->TrackAutomationChangedObservable()}) {
      pEvent->AddObserver(this, &TSongTime::AutomationChanged, kDeliverDirect);
    }
  }
  if (pSequence) {
    for (TObservable* pEvent :
         {&pSequence->PosAddedObservable(), &pSequence->EntryRemovedObservable(),
          &pSequence->AssignmentChangedObservable(), &pSequence->UsedPatternsChangedObservable()}) {
      pEvent->AddObserver(this, &TSongTime::Changed, kDeliverDirect);
    }
  }
  pSong->TracksChangedObservable().AddObserver(this, &TSongTime::TracksChanged, kDeliverDirect);
  // Covers the tracks that exist already; TracksChanged repeats this whenever the set of tracks
  // changes.
  ObserveTracks();
}

// The line listener has to go before this object does, since the pool holds a raw pointer to it.
// If the song died first, there is no pool left to reach and that step is skipped.
TSongTime::~TSongTime() {
  if (TSongAccess* pSong = Access()) {
    if (TPatternPool* pPool = pSong->PatternPool()) {
      pPool->RemoveListener(this, &TSongTime::LineChanged);
    }
  }
  DetachAll();
}

// Gives null both for a dead song and for one that does not implement TSongAccess, so callers test
// the result before using it.
TSongAccess* TSongTime::Access() const { return dynamic_cast<TSongAccess*>(mSong.Get()); }

// ---- following the song

void TSongTime::LineChanged(void* object, TPattern* /*pattern*/, TPatternTrack* /*track*/,
                            int /*index*/, const TPatternLine& oldLine,
                            const TPatternLine& newLine) {
  // The old line counts too, because deleting a timing command moves timing as much as entering
  // one. Changing only the value of a ZT also passes, since both lines then hold the code.
  if (LineHasTimingCommand(oldLine) || LineHasTimingCommand(newLine)) {
    static_cast<TSongTime*>(object)->PostInvalidate();
  }
}

void TSongTime::Changed(TObservable* /*sender*/, TNotificationKind kind) {
  // Other kinds of notification are ignored: the caches must be rebuilt from the data as it is
  // after the change.
  if (kind == kNotifyAfterChange) {
    Invalidate();
  }
}

// Lets through only finished changes to a tempo parameter on the master track. Automation on
// another track, or of another master parameter, leaves the caches valid.
void TSongTime::AutomationChanged(TObservable* sender, TNotificationKind kind) {
  const auto* pEvent = dynamic_cast<TTrackAutomationEventObservable*>(sender);
  const TMasterTrackMixerDevice* pMixer = MasterMixerDevice();
  if (kind == kNotifyAfterChange && pEvent && pMixer &&
      pEvent->TrackIndex() == MasterTrackIndex() && pMixer->IsTempoParameter(pEvent->Parameter())) {
    Invalidate();
  }
}

void TSongTime::TracksChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) {
    // The set of observed tracks is renewed first, so that column changes on newly added tracks
    // are followed from now on.
    ObserveTracks();
    Invalidate();
  }
}

// Follows the visible effect column count of each track, because the timing caches look for
// commands in visible columns only. The earlier subscriptions are dropped first; otherwise a track
// that stays would be observed twice after each track change.
void TSongTime::ObserveTracks() {
  for (TObservable* pObservable : mObservedColumns) {
    pObservable->RemoveObserver(TObserverDelegate(this, &TSongTime::Changed));
  }
  mObservedColumns.ClearCount();
  const TSongAccess* pSong = Access();
  for (int t = 0; pSong && t < pSong->TrackCount(); ++t) {
    TObservable& columns = pSong->SequencerTrack(t)->NumberOfVisibleEffectColumnsObservable();
    columns.AddObserver(this, &TSongTime::Changed, kDeliverDirect);
    mObservedColumns.Append(&columns);
  }
}

// ---- the song's data

bool TSongTime::IsLegacyTiming() const {
  const TSongAccess* pSong = Access();
  return pSong && pSong->PlaybackEngineVersion() < kEngineVersionNewTiming;
}

// Without global data the adjustment flag passed on is true.
double TSongTime::LinesPerBeatForSpeed(int speed) const {
  const TSongAccess* pSong = Access();
  TGlobalSongData* pData = pSong ? pSong->GlobalSongData() : nullptr;
  return TGlobalSongData::TplFactor(speed, !pData || pData->AdjustVstTempoWithTPL().Value());
}

int TSongTime::SequenceLength() const {
  const TSongAccess* pSong = Access();
  return pSong ? pSong->PatternSequence()->PositionCount() : 0;
}

// Returns 0 without a song, which makes the base class size its pattern table to one unused entry.
int TSongTime::HighestPatternIndex() const {
  const TSongAccess* pSong = Access();
  return pSong ? pSong->PatternSequence()->HighestReferencedPatternIndex() : 0;
}

const TList<int>& TSongTime::UsedPatterns() const {
  // The getter returns a reference, so the empty result needs an object that outlives the call.
  static const TList<int> sNone;
  const TSongAccess* pSong = Access();
  return pSong ? pSong->PatternSequence()->UsedPatternList() : sNone;
}

int TSongTime::PatternAt(int sequenceIndex) const {
  const TSongAccess* pSong = Access();
  const TPatternSequenceEntry* pEntry =
      pSong ? pSong->PatternSequence()->Entry(sequenceIndex) : nullptr;
  // The -1 for a missing entry is out of range for the algorithm's CacheOf, which then treats the
  // entry as having no lines.
  return pEntry ? pEntry->Pattern() : -1;
}

int TSongTime::TrackCount(int pattern) const {
  const TSongAccess* pSong = Access();
  if (!pSong) {
    return 0;
  }
  const TPattern* pPattern = pSong->PatternPool()->Pattern(pattern);
  // A pattern that does not exist is taken to have as many tracks as the song.
  return pPattern ? pPattern->TrackCount() : pSong->TrackCount();
}

const TPatternTrackAutomationCache* TSongTime::CommandCache(int pattern, int track) const {
  const TSongAccess* pSong = Access();
  const TPatternTrack* pTrack =
      pSong ? pSong->PatternPool()->PatternTrack(pattern, track) : nullptr;
  // The pointer leads into the pattern track itself, so it must not be kept beyond the life of
  // that track.
  return pTrack ? &pTrack->AutomationCache() : nullptr;
}

int TSongTime::NumberOfLines(int pattern) const {
  const TSongAccess* pSong = Access();
  return pSong ? pSong->PatternPool()->NumberOfLines(pattern) : 0;
}

int TSongTime::VisibleEffectColumns(int track) const {
  const TSongAccess* pSong = Access();
  // The track index may come from a pattern's own track count, so it is checked against the song's
  // tracks before use.
  return (pSong && track >= 0 && track < pSong->TrackCount())
             ? pSong->NumberOfVisibleEffectColumns(track)
             : 0;
}

TPatternLineCharPair TSongTime::EffectCommand(int pattern, int track, int line, int column) const {
  const TSongAccess* pSong = Access();
  const TPatternTrack* pTrack =
      pSong ? pSong->PatternPool()->PatternTrack(pattern, track) : nullptr;
  return pTrack ? pTrack->Line(line).EffectColumn(column).mNumber.mValue : MakeCharPair('0', '0');
}

int TSongTime::EffectValue(int pattern, int track, int line, int column) const {
  const TSongAccess* pSong = Access();
  const TPatternTrack* pTrack =
      pSong ? pSong->PatternPool()->PatternTrack(pattern, track) : nullptr;
  return pTrack ? pTrack->Line(line).EffectColumn(column).mValue.mValue : 0;
}

const TMasterTrackMixerDevice* TSongTime::MasterMixerDevice() const {
  const TSongAccess* pSong = Access();
  const TSequencerTrack* pMaster = pSong ? pSong->MasterTrack() : nullptr;
  // The master mixer is expected as the first device of the chain. If it is missing or of another
  // type, the null makes the algorithm ignore tempo automation.
  return pMaster
             ? dynamic_cast<const TMasterTrackMixerDevice*>(pMaster->TrackDeviceChain()->Device(0))
             : nullptr;
}

int TSongTime::MasterTrackIndex() const {
  const TSongAccess* pSong = Access();
  const TSequencerTrack* pMaster = pSong ? pSong->MasterTrack() : nullptr;
  // No track has the index -1, so without a master track no automation lookup matches.
  return pMaster ? pMaster->TrackIndex() : -1;
}

// ---- the engine's values

bool TSongTime::EngineIsPlaying() const {
  const TPlayerEngineAccess* pEngine = TPlayerEngineAccess::Instance();
  return pEngine && pEngine->IsPlaying();
}

bool TSongTime::EnginePlayingFlag() const {
  const TPlayerEngineAccess* pEngine = TPlayerEngineAccess::Instance();
  return pEngine && pEngine->IsPlayingFlag();
}

double TSongTime::CurrentTempo() const {
  const TPlayerEngineAccess* pEngine = TPlayerEngineAccess::Instance();
  const TSongAccess* pSong = Access();
  // The engine's tempo takes precedence over the song's here, unlike in SongOrEngineValue; 125
  // remains when there is neither.
  if (pEngine) {
    return pEngine->CurrentBpm();
  }
  return pSong ? pSong->GlobalSongData()->BeatsPerMin().Value() : 125.0;
}

// In the GUI role the song's own values; the engine's elsewhere.
int TSongTime::CurrentLinesPerBeat() const {
  return SongOrEngineValue(&TGlobalSongData::LinesPerBeat, &TPlayerEngineAccess::LinesPerBeat, 4);
}

int TSongTime::CurrentTicksPerLine() const {
  return SongOrEngineValue(&TGlobalSongData::TicksPerLine, &TPlayerEngineAccess::TicksPerLine, 12);
}

// The two member pointers name the same quantity on the song and on the engine. Since the
// constructor sets the GUI role, a living song answers even while an engine exists. The engine is
// asked once the song is gone, and the fallback (4 lines or 12 ticks) is used when both are
// missing.
int TSongTime::SongOrEngineValue(TObservableBaseType<int>& (TGlobalSongData::*song)(),
                                 int32_t (TPlayerEngineAccess::*engine)() const,
                                 int fallback) const {
  const TPlayerEngineAccess* pEngine = TPlayerEngineAccess::Instance();
  const TSongAccess* pSong = Access();
  if (pSong && (!pEngine || Role() == kThreadRoleGui)) {
    return (pSong->GlobalSongData()->*song)().Value();
  }
  return pEngine ? (pEngine->*engine)() : fallback;
}

double TSongTime::SampleRate() const {
  const TPlayerEngineAccess* pEngine = TPlayerEngineAccess::Instance();
  // A rate of zero or less counts as no engine, so line lengths in samples do not collapse to
  // zero.
  return pEngine && pEngine->PlaybackSampleRate() > 0 ? double(pEngine->PlaybackSampleRate())
                                                      : kDefaultSampleRate;
}

}  // namespace velmora
