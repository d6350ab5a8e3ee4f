/*
 * Answers the questions of the song-time algorithm by reading the player song, its sequence, its
 * pattern pool and its engine anew on each call. The object holds nothing of its own but the song
 * pointer, so the song has to outlive it. Lookups into a pattern go from the pool to the pattern
 * to the track, and a step that yields null leads to a default. The engine and the song are used
 * without a check, so both must exist before the algorithm asks.
 */
#include "player/engine/PlayerSongTime.h"

#include "model/devices/TrackMixerDevice.h"
#include "model/song/GlobalSongData.h"
#include "model/song/SequencerTrack.h"
#include "player/engine/PlayerEngine.h"
#include "player/engine/PlayerPatternSequence.h"
#include "player/engine/PlayerSong.h"

namespace velmora {

TPlayerSongTime::TPlayerSongTime(TPlayerSong* song)
    : TSongTimeAlgorithm(kThreadRoleAudio), mpSong(song) {}

TPlayerSongTime::~TPlayerSongTime() = default;

bool TPlayerSongTime::IsLegacyTiming() const { return !mpSong->Engine()->UsesNewTiming(); }

double TPlayerSongTime::LinesPerBeatForSpeed(int speed) const {
  return TGlobalSongData::TplFactor(speed, mpSong->Engine()->mAdjustVstTempoWithTPL.Value());
}

bool TPlayerSongTime::DefaultGrooveState() const { return *mpSong->ShuffleSwitch(); }

double TPlayerSongTime::GrooveFactor(int line, int linesPerBeat) const {
  return mpSong->Engine()->TickTimeCounter().GrooveFactorAt(line, linesPerBeat);
}

int TPlayerSongTime::SequenceLength() const { return mpSong->Sequence().SlotCount(); }

int TPlayerSongTime::HighestPatternIndex() const { return mpSong->Sequence().MaxPatternIndex(); }

const TList<int>& TPlayerSongTime::UsedPatterns() const {
  return mpSong->Sequence().UsedPatterns();
}

int TPlayerSongTime::PatternAt(int sequenceIndex) const {
  return mpSong->Sequence().PatternAt(sequenceIndex);
}

int TPlayerSongTime::TrackCount(int pattern) const {
  const TPlayerPatternPool* pool = mpSong->PatternPool();
  const TPlayerPattern* pPattern = pool ? pool->Pattern(pattern) : nullptr;
  // A pattern the pool does not have counts as wide as the song, so that loops over its tracks
  // still cover them all.
  return pPattern ? pPattern->TrackCount() : mpSong->TrackCount();
}

const TPatternTrackAutomationCache* TPlayerSongTime::CommandCache(int pattern, int track) const {
  const TPlayerPatternPool* pool = mpSong->PatternPool();
  const TPlayerPattern* pPattern = pool ? pool->Pattern(pattern) : nullptr;
  const TPlayerPatternTrack* pTrack = pPattern ? pPattern->Track(track) : nullptr;
  // Null tells the caller that the pattern or the track has no commands to look at.
  return pTrack ? &pTrack->AutomationCache() : nullptr;
}

int TPlayerSongTime::NumberOfLines(int pattern) const {
  const TPlayerPatternPool* pool = mpSong->PatternPool();
  // Without a pool the answer is the default length and not zero, so a position still falls into a
  // pattern that has lines.
  return pool ? pool->NumberOfLines(pattern) : TPlayerPatternPool::kDefaultNumberOfLines;
}

int TPlayerSongTime::VisibleEffectColumns(int track) const {
  const TPlayerTrack* pTrack = mpSong->Track(track);
  return pTrack ? pTrack->mNumberOfVisibleEffectColumns.Value() : 0;
}

// Falls back to a shared empty line, so the result is a valid reference and EffectCommand and
// EffectValue can read a column without checking the pattern or track first. The line and column
// themselves are not checked here.
const TPlayerPatternLine& TPlayerSongTime::LineAt(int pattern, int track, int line) const {
  const TPlayerPatternPool* pool = mpSong->PatternPool();
  const TPlayerPattern* pPattern = pool ? pool->Pattern(pattern) : nullptr;
  const TPlayerPatternTrack* pTrack = pPattern ? pPattern->Track(track) : nullptr;
  return pTrack ? pTrack->LineAt(line) : TPlayerPatternLine::SharedEmpty();
}

TPatternLineCharPair TPlayerSongTime::EffectCommand(int pattern, int track, int line,
                                                    int column) const {
  return LineAt(pattern, track, line).EffectColumn(column).mNumber.mValue;
}

int TPlayerSongTime::EffectValue(int pattern, int track, int line, int column) const {
  return LineAt(pattern, track, line).EffectColumn(column).mValue.mValue;
}

const TMasterTrackMixerDevice* TPlayerSongTime::MasterMixerDevice() const {
  const TPlayerTrack* pMaster = mpSong->MasterTrack();
  const TSequencerTrack* pDocument = pMaster ? pMaster->Document() : nullptr;
  // The mixer is the first device of the master's chain. The cast gives null when another kind of
  // device stands there, the same answer as for a master without a document.
  return pDocument ? dynamic_cast<const TMasterTrackMixerDevice*>(
                         pDocument->TrackDeviceChain()->Device(0))
                   : nullptr;
}

int TPlayerSongTime::MasterTrackIndex() const {
  const TPlayerTrack* pMaster = mpSong->MasterTrack();
  return pMaster ? pMaster->Index() : -1;
}

bool TPlayerSongTime::EngineIsPlaying() const { return mpSong->Engine()->IsPlaying(); }

bool TPlayerSongTime::EnginePlayingFlag() const { return mpSong->Engine()->IsPlayingFlag(); }

double TPlayerSongTime::CurrentTempo() const { return mpSong->Engine()->CurrentBpm(); }

int TPlayerSongTime::CurrentLinesPerBeat() const { return mpSong->Engine()->LinesPerBeat(); }

int TPlayerSongTime::CurrentTicksPerLine() const { return mpSong->Engine()->TicksPerLine(); }

double TPlayerSongTime::SampleRate() const { return double(mpSong->Engine()->SampleRate()); }

}  // namespace velmora
