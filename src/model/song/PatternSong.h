#pragma once

namespace velmora {

class TDocumentNode;
class TObservable;
class TPatternPool;
class TPatternSequence;

// What the song model asks of the player engine: whether it plays, and to
// move playback. The song answers null while no engine runs.
class TSongPlayerEngine {
 public:
  virtual ~TSongPlayerEngine();

  virtual bool IsPlaying() const = 0;
  // The engine's second transport flag.
  virtual bool StateByte() const = 0;
  // To a line of the current sequence position.
  virtual void SetPlaybackLine(int line, bool flag) = 0;
  virtual void SetPlaybackSequencePosition(int position, bool flag) = 0;
  // The loop range, first and last sequence position, clamped to a
  // sequence of that many positions; (-1, -1) for none.
  virtual void ClampLoopToSequence(int sequenceLength, int& first, int& last) const = 0;
};

// What patterns, the pattern pool and the sequence need of their song: its
// tracks (type and column layout of the track at an index), the selected
// track, the pool and the sequence, two settings of the global song data
// and the player engine. The song root implements it; patterns find it as
// their document root.
class TPatternSong {
 public:
  virtual ~TPatternSong();

  // The song of the node's document, or null.
  static TPatternSong* Of(const TDocumentNode* node);

  virtual TPatternPool* PatternPool() const = 0;
  virtual TPatternSequence* PatternSequence() const = 0;

  virtual int TrackCount() const = 0;
  // 0 sequencer, 1 master, 2 send, 3 group.
  virtual int TrackType(int track) const = 0;
  virtual int SelectedTrackIndex() const = 0;
  // Fires after the selected track changed.
  virtual TObservable& SelectedTrackBang() = 0;

  // The column layout of the track at an index, which all its pattern
  // tracks show.
  virtual int NumberOfVisibleNoteColumns(int track) const = 0;
  virtual void SetNumberOfVisibleNoteColumns(int track, int count) = 0;
  virtual int NumberOfVisibleEffectColumns(int track) const = 0;
  virtual void SetNumberOfVisibleEffectColumns(int track, int count) = 0;
  virtual bool VolumeColumnIsVisible(int track) const = 0;
  virtual void SetVolumeColumnVisible(int track, bool visible) = 0;
  virtual bool PanningColumnIsVisible(int track) const = 0;
  virtual void SetPanningColumnVisible(int track, bool visible) = 0;
  virtual bool DelayColumnIsVisible(int track) const = 0;
  virtual void SetDelayColumnVisible(int track, bool visible) = 0;
  virtual bool SampleEffectColumnIsVisible(int track) const = 0;
  virtual void SetSampleEffectColumnVisible(int track, bool visible) = 0;

  // The global song data's answers: whether moving the sequence position
  // moves playback, and whether line edits are blocked (the player follows
  // and the edit mode is off or the song plays).
  virtual bool IsSequencerCoupledToPlayback() const = 0;
  virtual bool EditBlockedWhilePlaying() const = 0;

  // Null while no engine runs.
  virtual TSongPlayerEngine* PlayerEngine() const = 0;
};

}  // namespace velmora
