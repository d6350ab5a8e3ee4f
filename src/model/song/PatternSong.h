#pragma once

#include "foundation/threads/WeakPtr.h"

namespace velmora {

class TDocumentNode;
class TObservable;
class TPatternPool;
class TPatternSequence;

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
  // The global song data's playback engine version; the current one for a
  // song without global data.
  static constexpr int kCurrentPlaybackEngineVersion = 6;
  virtual int PlaybackEngineVersion() const { return kCurrentPlaybackEngineVersion; }
};

// A part's link to its song that reads null once the song died: a pool or
// a sequence may outlive its song (events and mirrors hold them).
class TPatternSongLink {
 public:
  // The song must be a document node (it is its document's root).
  explicit TPatternSongLink(TPatternSong* song);

  TPatternSong* Get() const { return mSong ? mpSong : nullptr; }

 private:
  TPatternSong* mpSong;
  TWeakPtr<TWeakReferenceable> mSong;
};

}  // namespace velmora
