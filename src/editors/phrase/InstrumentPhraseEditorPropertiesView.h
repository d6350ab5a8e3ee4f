#pragma once

#include "foundation/text/String.h"
#include "foundation/threads/WeakPtr.h"
#include "gui/views/View.h"
#include "model/song/PatternLine.h"

namespace velmora {

class TInstrumentPhrase;
class TInstrumentPhraseEditorView;
class TVelmoraSong;

// The row of controls under the phrase editor's lines: it shows and edits
// the values of the note or effect column under the phrase cursor. Every
// value setter reads the column, changes one field and writes the line
// back, so one change of a control is one line write. Without a phrase, or
// with the cursor outside the column a value needs, getters answer the
// empty column's values and setters write nothing. GUI role.
class TInstrumentPhraseEditorPropertiesView : public TView {
 public:
  // Volume and panning sliders: what an empty field shows.
  static constexpr int kEmptyVolume = 128;
  static constexpr int kEmptyPanning = 64;

  TInstrumentPhraseEditorPropertiesView(TVelmoraSong* song, TInstrumentPhraseEditorView* editor);
  ~TInstrumentPhraseEditorPropertiesView() override;

  TInstrumentPhrase* Phrase() const;

  // ---- the cursor's line and columns
  TPatternLine CursorLine() const;
  void StoreCursorLine(const TPatternLine& line);
  TPatternLineNoteColumn CursorNoteColumn() const;
  void SetCursorNoteColumn(const TPatternLineNoteColumn& column);
  TPatternLineEffectColumn CursorEffectColumn() const;
  void SetCursorEffectColumn(const TPatternLineEffectColumn& column);

  // ---- the value controls' integers. Popups: 0 for empty, else the
  // stored value + 1; sliders: 0 .. 128 (volume, panning), 0 .. 255.
  int NoteValue() const;
  void SetNoteValue(int value);
  int SampleValue() const;
  void SetSampleValue(int value);
  int VolumeValue() const;
  void SetVolumeValue(int value);
  int PanningValue() const;
  void SetPanningValue(int value);
  int DelayValue() const;
  void SetDelayValue(int value);
  // The sample effect amount while the cursor is in a note column with the
  // sample effects shown, else the effect column's amount.
  int EffectAmountValue() const;
  void SetEffectAmountValue(int value);

  // ---- the command labels' texts: a command's short name where the
  // field under the cursor holds a known one, else "Volume", "Panning"
  // and "No FX".
  TString VolumeLabelText() const;
  TString PanningLabelText() const;
  TString EffectLabelText() const;

 private:
  bool IsCursorInNoteColumns() const;
  bool IsCursorInEffectColumns() const;
  bool EditsSampleEffectAmount() const;
  // Reads the cursor's note column, changes it and writes it back.
  template <typename TEdit>
  void EditCursorNoteColumn(TEdit edit);

  TPtr<TVelmoraSong> mpSong;
  TWeakPtr<TInstrumentPhraseEditorView> mEditor;
};

}  // namespace velmora
