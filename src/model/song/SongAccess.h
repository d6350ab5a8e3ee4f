#pragma once

#include "model/devices/Timeline.h"
#include "model/song/PatternSong.h"

namespace velmora {

class TGlobalSongData;
class TMasterTrackMixerDevice;
class TSequencerTrack;

// The song as its parts see it: what its devices ask (TTimelineSong), what
// its patterns ask (TPatternSong), and what its tracks and global data ask
// besides: the master track, the global song data and the column cursor in
// the selected track. It answers the patterns' questions about the tracks
// and the global settings from the tracks and the global song data. The
// song root implements the rest; its nodes find it as their document root.
class TSongAccess : public TTimelineSong, public TPatternSong {
 public:
  ~TSongAccess() override;

  // The song of the node's document, or null.
  static TSongAccess* Of(const TDocumentNode* node);

  // ---- tracks: sequencer and group tracks, the master, the send tracks;
  // all of them sequencer tracks
  int TrackCount() const override = 0;
  int SelectedTrackIndex() const override = 0;
  TSequencerTrack* SequencerTrack(int index) const;
  // The last track of master type; null when the song has none.
  TSequencerTrack* MasterTrack() const;
  // The master track's mixer, its first device; null without one.
  TMasterTrackMixerDevice* MasterMixer() const;
  // The nearest visible track before (after) the index, wrapping around;
  // the index itself when no track is visible.
  int PreviousVisibleTrackIndex(int index) const;
  int NextVisibleTrackIndex(int index) const;

  virtual TGlobalSongData* GlobalSongData() const = 0;

  // ---- the column cursor in the selected track
  virtual void SetSelectedColumn(int position) = 0;
  // The note column under the cursor and the field of it there, -1 for
  // none; the same for effect columns.
  virtual int SelectedNoteColumnIndex() const = 0;
  virtual int SelectedNoteColumn() const = 0;
  virtual int SelectedEffectColumnIndex() const = 0;
  virtual int SelectedEffectColumn() const = 0;
  // Puts the cursor on a place inside a note or an effect column.
  virtual void SelectNoteColumn(int column, int place) = 0;
  virtual void SelectEffectColumn(int column, int place) = 0;
  // Where a field starts inside a note or an effect column of the selected
  // track, as its columns are shown now.
  virtual int NoteColumnFieldPosition(int field) const = 0;
  virtual int EffectColumnFieldPosition(int field) const = 0;

  // ---- the patterns' questions, answered by the tracks
  int TrackType(int track) const override;
  int NumberOfVisibleNoteColumns(int track) const override;
  void SetNumberOfVisibleNoteColumns(int track, int count) override;
  int NumberOfVisibleEffectColumns(int track) const override;
  void SetNumberOfVisibleEffectColumns(int track, int count) override;
  bool VolumeColumnIsVisible(int track) const override;
  void SetVolumeColumnVisible(int track, bool visible) override;
  bool PanningColumnIsVisible(int track) const override;
  void SetPanningColumnVisible(int track, bool visible) override;
  bool DelayColumnIsVisible(int track) const override;
  void SetDelayColumnVisible(int track, bool visible) override;
  bool SampleEffectColumnIsVisible(int track) const override;
  void SetSampleEffectColumnVisible(int track, bool visible) override;
  // ... and by the global song data.
  bool IsSequencerCoupledToPlayback() const override;
  bool EditBlockedWhilePlaying() const override;
  int PlaybackEngineVersion() const override;
};

}  // namespace velmora
