#pragma once

#include "editors/phrase/InstrumentPhraseEditor.h"
#include "editors/phrase/InstrumentPhraseEditorContentView.h"
#include "foundation/threads/Singleton.h"
#include "gui/platform/events/KeyboardKey.h"
#include "gui/views/Control.h"
#include "gui/views/FocusRootView.h"

namespace velmora {

class TButton;
class TPatternMasterFont;
class TVelmoraInstrument;
template <typename T>
class TValueBox;

// The edit-mode toggle of the phrase editor: red with "edit\non" while the
// song's edit mode is on; a click switches it.
class TInstrumentPhraseEditorEditOnOffBoxView : public TControl {
 public:
  explicit TInstrumentPhraseEditorEditOnOffBoxView(TVelmoraSong* song);
  ~TInstrumentPhraseEditorEditOnOffBoxView() override;

  static const TColor kEditColor;

  void OnCaptureEnded(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseUp(int32_t x, int32_t y, int32_t flags) override;
  void OnMouseEnter(int32_t x, int32_t y, int32_t flags) override;
  void OnMouseLeave(int32_t x, int32_t y, int32_t flags) override;
  void Draw(TSurface& surface) override;

 private:
  void OnEditModeChanged(TObservable* sender, TNotificationKind kind);

  bool mHovered = false;
  TPtr<TVelmoraSong> mpSong;
};

// The editor of the selected phrase of the song's selected instrument: the
// length box, the edit-mode box and the lines around a fixed cursor row;
// "Create Phrase" while the instrument has none. It writes notes and
// values typed on the computer keyboard in edit mode, one undo step a key,
// and runs the navigation, column and line commands. The newest editor
// of the instance is `Current`. GUI role.
class TInstrumentPhraseEditorView : public TFocusRootView,
                                    public TGloballyAccessible<TInstrumentPhraseEditorView> {
 public:
  static constexpr int kMaxLines = 512;
  static constexpr int kCreateButtonWidth = 88;
  static constexpr int kCreateButtonHeight = 22;

  explicit TInstrumentPhraseEditorView(TVelmoraSong* song);
  ~TInstrumentPhraseEditorView() override;

  static TInstrumentPhraseEditorView* Current() { return Instance(); }

  // ---- the phrase
  TInstrumentPhrase* Phrase() const { return mpContentView->Phrase(); }
  bool IsEditMode() const;
  bool IsPhrasePlaybackEnabled() const;
  int CursorLine() const;
  // Mode 0 wraps, mode 1 clamps, another mode passes the line on.
  void SetCursorLine(int line, int mode);
  int PhraseLength() const;
  void ResizePhrase(int lines);
  TInstrumentPhraseEditor& BlockEditor() const { return *mpBlockEditor; }
  TPatternSelection* Selection() const;
  TInstrumentPhraseEditorContentView& ContentView() const { return *mpContentView; }
  TInstrumentPhraseEditorEditOnOffBoxView& EditOnOffBox() const { return *mpEditOnOffBox; }
  TValueBox<int>& LengthBox() const { return *mpLengthBox; }
  TButton& CreatePhraseButton() const { return *mpCreatePhraseButton; }
  TPatternMasterFont& MasterFont() const { return *mpMasterFont; }
  void OnCreatePhraseClicked();

  // ---- keys (from the plug-in's keyboard handling)
  bool HandleEditKey(const TKeyboardKey& key, bool released);
  // True when the key is consumed; otherwise the caller plays it live.
  bool HandlePianoKey(const TKeyboardKey& key, bool released);
  // Value 0 .. 35, -1 clears the field.
  void StepRecordValue(bool released, int value);
  void ResetKeyboardState();
  void AdvanceByEditStep();

  // ---- note-offs, clearing, lines
  void AddNoteOff();
  void AddSmartNoteOff();
  void AddNoteOffRow();
  void AddSmartNoteOffRow();
  void ClearCurrentNote();
  void ClearWholeNoteOrEffect();
  void ClearWholeRow();
  void InsertLine();
  void DeleteLine();
  void DeletePreviousLine();
  void InsertLineInColumn();
  void DeleteLineInColumn();
  void DeletePreviousLineInColumn();

  // ---- navigation and columns
  void MoveToPreviousColumn();
  void MoveToNextColumn();
  void MoveToPreviousRowWithNote();
  void MoveToNextRowWithNote();
  void JumpToPreviousColumn();
  void JumpToNextColumn();
  void IncreaseNumberOfColumns();
  void DecreaseNumberOfColumns();
  void ToggleInstrumentColumn();
  void ToggleVolumeColumn();
  void TogglePanningColumn();
  void ToggleDelayColumn();
  void ToggleSampleEffectsColumn();
  void ToggleColumnMute();
  void ToggleColumnSolo();

  bool OnMouseWheelUp(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseWheelDown(int32_t x, int32_t y, int32_t flags) override;
  void Draw(TSurface& surface) override;
  void DrawOverlay(TSurface& surface) override;
  void OnResized() override;
  void OnShowStateChanged() override;
  void OnSkinChanged() override;

 private:
  TVelmoraInstrument* SelectedInstrument() const;
  bool HasFocus() const;
  void NameStep(const char16_t* name);
  // Stores a changed copy of the cursor line (flag 1).
  template <typename TEdit>
  void EditCursorLine(TEdit edit);
  void WriteNoteOffs(bool wholeRow);
  void ShiftColumnLines(bool insert);
  void ToggleColumnFlag(bool (TPatternLineContainer::*isVisible)() const,
                        void (TPatternLineContainer::*setVisible)(bool));
  void AttachSelectedInstrument();
  void UpdateLengthConverter();
  void OnHexFormatChanged(TObservable* sender, TNotificationKind kind);
  void OnEditModeChanged(TObservable* sender, TNotificationKind kind);
  void OnSelectedPhraseChanged(TObservable* sender, TNotificationKind kind);
  void OnSelectedInstrumentChanged(TObservable* sender, TNotificationKind kind);
  void OnPhraseListChanged(TObservable* sender, TNotificationKind kind);
  void OnPlaybackModeChanged(TObservable* sender, TNotificationKind kind);
  int NoteColumnCount() const;
  int EffectColumnCount() const;

  TPtr<TValueBox<int>> mpLengthBox;
  TPtr<TInstrumentPhraseEditorEditOnOffBoxView> mpEditOnOffBox;
  // Filled by the editor's bars; empty until then.
  TPtr<TView> mpLeftLineNumbers;
  TPtr<TView> mpRightLineNumbers;
  TPtr<TView> mpHeaderView;
  TPtr<TInstrumentPhraseEditorContentView> mpContentView;
  TPtr<TView> mpPropertiesView;
  TPtr<TButton> mpCreatePhraseButton;
  TPtr<TPatternMasterFont> mpMasterFont;
  bool mValueEntryShiftActive = false;
  bool mValueEntryInEffectColumn = false;
  bool mValueEntryPending = false;
  int mValueEntrySubColumn = -1;
  bool mChordActive = false;
  bool mChordNoteEntered = false;
  int mChordStartColumn = -1;
  int mChordAddedColumns = -1;
  TPtr<TInstrumentPhraseEditor> mpBlockEditor;
  TWeakPtr<TVelmoraInstrument> mInstrument;
  TPtr<TVelmoraSong> mpSong;
};

}  // namespace velmora
