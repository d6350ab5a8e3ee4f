#pragma once

#include "model/devices/Timeline.h"

namespace velmora {

class TPatternLineContainer;
class TSequencerTrack;

// What the parts of a song ask of the song root, beyond what its devices
// ask (TTimelineSong: the tracks, the selected track): the master track,
// the column cursor in the selected track, the patterns' tracks and the
// pattern pool's edit line. The song root implements it; its nodes find it
// as their document root.
class TSongAccess : public TTimelineSong {
 public:
  ~TSongAccess() override;

  // The song of the node's document, or null.
  static TSongAccess* Of(const TDocumentNode* node);

  // ---- tracks: sequencer and group tracks, the master, the send tracks;
  // all of them sequencer tracks
  TSequencerTrack* SequencerTrack(int index) const;
  // Null when the song has none.
  virtual TSequencerTrack* MasterTrack() const = 0;
  // The nearest visible track before the index, wrapping around; the index
  // itself when no track is visible.
  virtual int PreviousVisibleTrackIndex(int index) const = 0;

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

  // ---- patterns
  virtual int PatternCount() const = 0;
  // The lines of the pattern's track at the track index. Without
  // `throughAliases` null for an alias track; with it an alias answers the
  // lines it plays, null when it names no pattern.
  virtual TPatternLineContainer* PatternTrackLines(int pattern, int track,
                                                   bool throughAliases) const = 0;
  // The pattern pool's edit line.
  virtual int EditLine() const = 0;
};

}  // namespace velmora
