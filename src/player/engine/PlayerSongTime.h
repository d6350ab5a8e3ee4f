#pragma once

#include "model/song/SongTimeAlgorithm.h"
#include "player/engine/PlayerPatternLine.h"

namespace velmora {

class TPlayerSong;

// The song-time rules over the player's mirror of the song, so that the
// audio thread converts positions and beats without the document. Its
// caches are rebuilt lazily in the Audio role after Invalidate.
class TPlayerSongTime : public TSongTimeAlgorithm {
 public:
  explicit TPlayerSongTime(TPlayerSong* song);
  ~TPlayerSongTime() override;

  bool IsLegacyTiming() const override;
  double LinesPerBeatForSpeed(int speed) const override;
  bool DefaultGrooveState() const override;
  double GrooveFactor(int line, int linesPerBeat) const override;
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

 private:
  const TPlayerPatternLine& LineAt(int pattern, int track, int line) const;

  TPlayerSong* mpSong;
};

}  // namespace velmora
