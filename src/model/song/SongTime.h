#pragma once

#include "model/song/PatternSong.h"
#include "model/song/SongTimeAlgorithm.h"

namespace velmora {

class TGlobalSongData;
class TPattern;
class TPlayerEngineAccess;
class TPatternTrack;
class TPatternLine;
class TSongAccess;

// The song document's timing, in the GUI role: the song-time rules over
// the song's sequence, patterns, tracks and global data, with the player
// engine's current values where the song gives none. It follows every
// change that moves timing, and may outlive its song.
class TSongTime : public TSongTimeAlgorithm {
 public:
  explicit TSongTime(TPatternSong* song);
  ~TSongTime() override;

  // Null once the song died.
  TPatternSong* Song() const { return mSong.Get(); }

  bool IsLegacyTiming() const override;
  double LinesPerBeatForSpeed(int speed) const override;
  bool DefaultGrooveState() const override { return false; }
  double GrooveFactor(int /*line*/, int /*linesPerBeat*/) const override { return 1.0; }
  int SequenceLength() const override;
  int HighestPatternIndex() const override;
  const TList<int>& UsedPatterns() const override;
  int PatternAt(int sequenceIndex) const override;
  int TrackCount(int pattern) const override;
  const TPatternTrackAutomationCache* CommandCache(int pattern, int track) const override;
  int NumberOfLines(int pattern) const override;
  int VisibleEffectColumns(int track) const override;
  TPatternLineCharPair EffectCommand(int pattern, int track, int line, int column) const override;
  int EffectValue(int pattern, int track, int line, int column) const override;
  const TMasterTrackMixerDevice* MasterMixerDevice() const override;
  int MasterTrackIndex() const override;
  bool EngineIsPlaying() const override;
  bool EnginePlayingFlag() const override;
  double CurrentTempo() const override;
  int CurrentLinesPerBeat() const override;
  int CurrentTicksPerLine() const override;
  double SampleRate() const override;

  // The pool's line listener, in whatever role the line changed: a line
  // that held or holds a timing command asks for a recalculation.
  static void LineChanged(void* object, TPattern* pattern, TPatternTrack* track, int index,
                          const TPatternLine& oldLine, const TPatternLine& newLine);

 private:
  TSongAccess* Access() const;
  const TPatternTrack* PatternTrackAt(int pattern, int track) const;
  int SongOrEngineValue(TObservableBaseType<int>& (TGlobalSongData::*song)(),
                        int32_t (TPlayerEngineAccess::*engine)() const, int fallback) const;
  void Changed(TObservable* sender, TNotificationKind kind);
  void AutomationChanged(TObservable* sender, TNotificationKind kind);
  void TracksChanged(TObservable* sender, TNotificationKind kind);
  void ObserveTracks();

  const TPatternSongLink mSong;
  TList<TObservable*> mObservedColumns;
};

}  // namespace velmora
