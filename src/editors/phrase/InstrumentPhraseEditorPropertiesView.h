#pragma once

#include <array>

#include "foundation/text/String.h"
#include "foundation/threads/WeakPtr.h"
#include "gui/views/MenuEntry.h"
#include "gui/views/View.h"
#include "model/song/PatternLine.h"

namespace velmora {

class TButton;
class TDynamicColumnLayoutView;
class TDynamicRowLayoutView;
class TInstrumentPhrase;
class TInstrumentPhraseEditorView;
class TPatternEditorFxMenu;
class TPatternMasterFont;
class TPopUpMenu;
class TTextView;
class TVelmoraInstrument;
class TVelmoraSong;
template <typename T>
class TMiniSlider;
template <typename T>
class TSwitchButton;
template <typename T>
class TValueBox;

// The page of every effect command the menus offer, one table a kind.
TStringList EffectReferencePage();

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

  // The column switches, left to right.
  enum TColumnSwitch : int {
    kInstrumentSwitch = 0,
    kVolumeSwitch,
    kPanningSwitch,
    kDelaySwitch,
    kSampleEffectsSwitch,
    kColumnSwitchCount
  };
  // The labels, left to right.
  enum TLabel : int {
    kNoteLabel = 0,
    kSampleLabel,
    kVolumeLabel,
    kPanningLabel,
    kDelayLabel,
    kEffectLabel,
    kLabelCount
  };
  // Of a command entry the menus show.
  static const char16_t* const kReferenceEntry;

  TInstrumentPhraseEditorPropertiesView(TVelmoraSong* song, TInstrumentPhraseEditorView* editor,
                                        TPatternMasterFont* masterFont);
  ~TInstrumentPhraseEditorPropertiesView() override;

  TInstrumentPhrase* Phrase() const;

  // ---- the controls
  TValueBox<int>& EditStepBox() const { return *mpEditStepBox; }
  TTextView& Label(TLabel label) const { return *mLabels[size_t(label)]; }
  TPopUpMenu& NotePopup() const { return *mpNotePopup; }
  TPopUpMenu& SamplePopup() const { return *mpSamplePopup; }
  TTextView& PlayKeyzonesLabel() const { return *mpPlayKeyzonesLabel; }
  TMiniSlider<int>& VolumeSlider() const { return *mpVolumeSlider; }
  TMiniSlider<int>& PanningSlider() const { return *mpPanningSlider; }
  TMiniSlider<int>& DelaySlider() const { return *mpDelaySlider; }
  TMiniSlider<int>& EffectAmountSlider() const { return *mpEffectAmountSlider; }
  TButton& SampleCommandButton() const { return *mpSampleCommandButton; }
  TButton& VolumeCommandButton() const { return *mpVolumeCommandButton; }
  TButton& PanningCommandButton() const { return *mpPanningCommandButton; }
  TSwitchButton<bool>& ColumnSwitch(TColumnSwitch which) const {
    return *mColumnSwitches[size_t(which)];
  }
  TDynamicRowLayoutView& TopRow() const { return *mpTopRow; }
  // The last command menu opened, kept until the next.
  TPatternEditorFxMenu* CommandMenu() const { return mpCommandMenu.Get(); }
  const TMenuEntry::TEntries& CommandMenuEntries() const { return mCommandMenuEntries; }

  void AttachToInstrument();
  // "None", then "00 name" .. for at most 254 samples.
  void RebuildSampleEntries();
  void UpdateLabelHighlight();
  void UpdateCommandLabels();
  void ShowVolumeCommandMenu();
  void ShowPanningCommandMenu();
  void ShowSampleCommandMenu();
  void OpenEffectReference();

  void Refresh() override;
  void OnResized() override;
  void OnSkinChanged() override;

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
  bool CanEditEffectAmount() const;
  TVelmoraInstrument* SelectedInstrument() const;
  // The column flags the switches show and set.
  bool InstrumentColumnShown() const;
  void ShowInstrumentColumn(bool shown);
  bool VolumeColumnShown() const;
  void ShowVolumeColumn(bool shown);
  bool PanningColumnShown() const;
  void ShowPanningColumn(bool shown);
  bool DelayColumnShown() const;
  void ShowDelayColumn(bool shown);
  bool SampleEffectsColumnShown() const;
  void ShowSampleEffectsColumn(bool shown);
  const TInstrumentPhrase* ShownPhrase() const { return Phrase(); }
  int CursorPositionValue() const;
  void BuildControls();
  // Opens the entries with the reference entry below them under the button.
  void OpenCommandMenu(TButton& button, TMenuEntry::TEntries entries);
  void OnCursorChanged(TObservable* sender, TNotificationKind kind);
  void OnColumnShown(TObservable* sender, TNotificationKind kind);
  void OnSelectedInstrumentChanged(TObservable* sender, TNotificationKind kind);
  void OnSamplesChanged(TObservable* sender, TNotificationKind kind);
  void OnFontChanged(TObservable* sender, TNotificationKind kind);
  void UpdateEditStepWidth();
  // The row's minimum size becomes the view's.
  void FitToRow();
  bool EditsSampleEffectAmount() const;
  // Reads the cursor's note column, changes it and writes it back.
  template <typename TEdit>
  void EditCursorNoteColumn(TEdit edit);

  TPtr<TValueBox<int>> mpEditStepBox;
  std::array<TPtr<TTextView>, kLabelCount> mLabels;
  TPtr<TPopUpMenu> mpNotePopup;
  TPtr<TPopUpMenu> mpSamplePopup;
  TPtr<TTextView> mpPlayKeyzonesLabel;
  TPtr<TMiniSlider<int>> mpVolumeSlider;
  TPtr<TMiniSlider<int>> mpPanningSlider;
  TPtr<TMiniSlider<int>> mpDelaySlider;
  TPtr<TMiniSlider<int>> mpEffectAmountSlider;
  TPtr<TButton> mpSampleCommandButton;
  TPtr<TButton> mpVolumeCommandButton;
  TPtr<TButton> mpPanningCommandButton;
  std::array<TPtr<TSwitchButton<bool>>, kColumnSwitchCount> mColumnSwitches;
  TPtr<TPatternEditorFxMenu> mpCommandMenu;
  TMenuEntry::TEntries mCommandMenuEntries;
  TPtr<TDynamicRowLayoutView> mpTopRow;
  TPtr<TVelmoraSong> mpSong;
  TWeakPtr<TVelmoraInstrument> mInstrument;
  TWeakPtr<TInstrumentPhraseEditorView> mEditor;
  TWeakPtr<TPatternMasterFont> mMasterFont;
  // The fields the command labels were last made from; -1 before the first.
  int64_t mCommandLabelKey = -1;
};

}  // namespace velmora
