#pragma once

#include "editors/phrase/InstrumentPhraseEditor.h"
#include "editors/phrase/InstrumentPhraseEditorContentView.h"
#include "editors/phrase/InstrumentPhraseEditorLineNumbers.h"
#include "editors/phrase/InstrumentPhraseEditorPropertiesView.h"
#include "foundation/threads/Singleton.h"
#include "foundation/threads/WeakPtr.h"
#include "gui/views/DragContent.h"
#include "gui/platform/events/KeyboardKey.h"
#include "gui/views/Control.h"
#include "gui/views/FocusRootView.h"
#include "gui/views/MenuEntry.h"

namespace velmora {

class TButton;
class TInstrumentPhraseColumnDragContent;
class TInstrumentPhraseEditorHeaderView;
class TInstrumentPhrasePreviewState;
class TPatternMasterFont;
class TScrollBar;
class TScrollerView;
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

// A block selection of a phrase on its way to another place of the same
// phrase: a copy of its lines, where it was grabbed and whether it spans
// every column (then it moves by lines only).
class TInstrumentPhraseSelectionDragContent : public TDragContent {
 public:
  static const char16_t* const kType;

  TInstrumentPhraseSelectionDragContent(TInstrumentPhraseEditorView* editor,
                                        TInstrumentPhrase* phrase);
  ~TInstrumentPhraseSelectionDragContent() override;

  bool StaysInSourceView() const override { return true; }
  bool CanBeDroppedOntoSource() const override { return true; }

  TPtr<TPatternClipboard::TBlockBuffer> mpBlockBuffer;
  TWeakPtr<TInstrumentPhrase> mPhrase;
  bool mWholeRows = false;
  int mGrabOffsetX = 0;
  int mGrabOffsetY = 0;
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
  TVelmoraSong* Song() const { return mpSong.Get(); }
  TInstrumentPhrase* Phrase() const { return mpContentView->Phrase(); }
  bool IsEditMode() const;
  bool IsPhrasePlaybackEnabled() const;
  int CursorLine() const;
  // Mode 0 wraps, mode 1 clamps, another mode passes the line on.
  void SetCursorLine(int line, int mode);
  int PhraseLength() const;
  void ResizePhrase(int lines);
  // One line more or less, within 1 .. 512.
  void IncreasePhraseLength();
  void DecreasePhraseLength();
  TInstrumentPhraseEditor& BlockEditor() const { return *mpBlockEditor; }
  TPatternSelection* Selection() const;
  TInstrumentPhraseEditorContentView& ContentView() const { return *mpContentView; }
  TInstrumentPhraseEditorEditOnOffBoxView& EditOnOffBox() const { return *mpEditOnOffBox; }
  TInstrumentPhraseEditorPropertiesView& PropertiesView() const { return *mpPropertiesView; }
  TInstrumentPhraseEditorHeaderView& HeaderView() const { return *mpHeaderView; }
  TInstrumentPhraseEditorLineNumbers& LeftLineNumbers() const { return *mpLeftLineNumbers; }
  TInstrumentPhraseEditorLineNumbers& RightLineNumbers() const { return *mpRightLineNumbers; }
  TScrollerView& Scroller() const { return *mpScrollerView; }
  TScrollBar& LineScrollBar() const { return *mpLineScrollBar; }
  TValueBox<int>& LengthBox() const { return *mpLengthBox; }
  TButton& CreatePhraseButton() const { return *mpCreatePhraseButton; }
  TPatternMasterFont& MasterFont() const { return *mpMasterFont; }
  void OnCreatePhraseClicked();

  // ---- the phrase played on its own through the instance's engine
  // (nothing without a phrase or in playback mode Off)
  void PlayStopPreview();
  // As PlayStopPreview, starting at the next line instead of the next beat.
  void PlayStopPreviewFromCursor();
  // Starts the phrase again when it sounds.
  void StartPreview();
  void StopPreview();
  // Sounded after the last preview command the Audio role ran, or a start
  // of this view is on its way.
  bool IsPreviewPlaying() const;
  TInstrumentPhrasePreviewState& PreviewState() const { return *mpPreview; }

  // ---- the block editor's operations on the selection (block scope),
  // the cursor's column or the whole phrase, as the keys and the context
  // menu run them; the editing ones are one named undo step each
  enum TBlockOperation : int {
    kCutOperation,
    kCopyOperation,
    kPasteOperation,
    kPasteContinuouslyOperation,
    kClearOperation,
    kFlipOperation,
    kRandomizeOperation,
    kShrinkOperation,
    kExpandOperation,
    kHumanizeOperation,
    kQuantizeOperation,
    kQuantizePreservingLengthsOperation,
    kInterpolateLinearOperation,
    kInterpolateLogarithmicOperation,
    kInterpolateExponentialOperation,
    kTransposeNoteUpOperation,
    kTransposeNoteDownOperation,
    kTransposeOctaveUpOperation,
    kTransposeOctaveDownOperation
  };
  // In block scope everything but the pastes and quantizations needs a
  // selection.
  void RunBlockOperation(TBlockOperation operation, TInstrumentPhraseEditor::TScope scope);
  // The editor's menu: clipboard entries, then the Selection, Column and
  // Phrase sub-menus.
  TMenuEntry::TEntries ContextMenuEntries();
  void ShowContextMenu(int32_t x, int32_t y);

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
  // The cursor's note column; nothing in the effect columns.
  void ToggleColumnMute();
  void ToggleColumnSolo();
  // A given note column: the header's mute buttons name their own.
  void ToggleNoteColumnMute(int column);
  void ToggleNoteColumnSolo(int column);

  // ---- points and the block selection (window coordinates)
  TRect ContentRect() const;
  bool IsInContentArea(int x, int y) const;
  // 0 .. the phrase length: the length itself stands for a point below the
  // last line.
  int LineAtY(int y) const;
  bool IsInNoteColumns(int x) const;
  int NoteColumnAtX(int x) const;
  int NoteSubColumnAtX(int x) const;
  int EffectColumnAtX(int x) const;
  int EffectSubColumnAtX(int x) const;
  // Note columns first, then effect columns.
  int ColumnAtX(int x) const;
  int SubColumnAtX(int x) const;
  bool IsPointInSelection(int x, int y) const;
  // The line too when forced or in edit mode.
  void MoveCursorToPoint(int x, int y, bool force);
  void SelectToPoint(int x, int y, bool extend, bool granular);
  // After every key the plug-in's keyboard handled: Shift with the
  // navigation keys selects from the row the cursor left.
  bool HandleSelectionKey(const TKeyboardKey& key);
  enum TMouseMode : int {
    kNoGesture = 0,
    // Pressed with single-click navigation; nothing dragged yet.
    kClickPending = 1,
    // Pressed outside the lines: whole rows.
    kRowSelection = 2,
    kBlockSelection = 3
  };
  TMouseMode MouseMode() const { return mMouseMode; }

  // ---- marks; the line ranges are the whole phrase, the block loop
  // range around the cursor, above and below the cursor line
  enum TMarkRange : int { kWholeRange = 1, kBlockLoopRange = 2, kAboveRange = 3, kBelowRange = 4 };
  TRange<int> MarkLines(TMarkRange range) const;
  void BeginSelection();
  void EndSelection();
  void MarkField(TMarkRange range);
  void MarkColumn(TMarkRange range);
  void MarkPhrase(TMarkRange range);
  // The same range again with the cursor inside the mark widens it from
  // the field to the column to the phrase and starts over.
  void FlexibleMark(TMarkRange range);

  // ---- drag and drop inside the phrase (window coordinates)
  // The current selection grabbed at the point; null without one.
  TPtr<TInstrumentPhraseSelectionDragContent> CreateSelectionDragContent(int x, int y);
  // What the running selection drag would cover dropped here; cleared
  // when it would start at or past the phrase's end.
  TPatternSelection DropSelectionAt(int x, int y) const;
  // The boundary the running column drag's column would go before, or -1.
  int DropColumnAt(int x) const;
  const TPatternSelection& DropPreviewSelection() const { return mDropPreviewSelection; }
  int DropMarkerColumn() const { return mDropMarkerColumn; }
  void ClearDropPreview();
  // During a drag, at the last mouse point: the target in the selection
  // colour at 0.4, or a 3-pixel bar at the column boundary.
  void DrawSelectionDropPreview(TSurface& surface);
  void DrawColumnDropMarker(TSurface& surface);
  bool CanAcceptDrop(int32_t x, int32_t y, TDragContent* content, int32_t operation) override;
  void OnDragOver(int32_t x, int32_t y, TDragContent* content) override;
  void OnDragLeave(int32_t x, int32_t y, TDragContent* content) override;
  void OnDrop(int32_t x, int32_t y, TDragContent* content, int32_t operation) override;

  bool WantsMouseCapture(int32_t x, int32_t y, int32_t flags) override;
  void OnCaptureStarted(int32_t x, int32_t y, int32_t flags) override;
  void OnCaptureEnded(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseDown(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseDrag(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseUp(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseDoubleClick(int32_t x, int32_t y, int32_t flags) override;
  bool OnRightMouseDown(int32_t x, int32_t y, int32_t flags) override;
  bool OnRightMouseUp(int32_t x, int32_t y, int32_t flags) override;
  void OnTimer() override;
  // A column drag a header started ends here.
  void OnDragDropped(TDragContent* content, int32_t flags) override;
  void OnDragCancelled(TDragContent* content) override;
  bool OnMouseWheelUp(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseWheelDown(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseWheelLeft(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseWheelRight(int32_t x, int32_t y, int32_t flags) override;
  void Draw(TSurface& surface) override;
  void DrawOverlay(TSurface& surface) override;
  void OnResized() override;
  void OnChildResized(TView* child) override;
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
  void PlaceNoteOff(const char16_t* step, bool smart, bool wholeRow);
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
  // Some track's column runs the edited phrase now.
  bool IsPlayedByPlayer() const;
  // The cursor's column across the line and its sub-column.
  int CursorColumn() const;
  int CursorSubColumn() const;
  void AutoScroll(const TPoint& point);
  // To sub-column 0 of the next (1) or previous (-1) column, round the line.
  void JumpColumns(int direction);
  // The cursor line's bar: the rows from the cursor down make its page.
  int LineBarPage() const;
  int LineBarTotal() const;
  void SetLineBarPosition(int line);
  // By one scroll step of the lines' scroller, -1 left or 1 right.
  void ScrollSideways(int direction);
  // The wheel over the lines: the cursor line, with Alt the scroller.
  bool WheelLines(int32_t x, int32_t y, int32_t flags, int direction);

  void DropSelection(int x, int y, TInstrumentPhraseSelectionDragContent& content, int operation);
  void DropColumn(int x, const TInstrumentPhraseColumnDragContent& content);

  TPtr<TValueBox<int>> mpLengthBox;
  TPtr<TInstrumentPhraseEditorEditOnOffBoxView> mpEditOnOffBox;
  TPtr<TInstrumentPhraseEditorLineNumbers> mpLeftLineNumbers;
  TPtr<TInstrumentPhraseEditorLineNumbers> mpRightLineNumbers;
  TPtr<TInstrumentPhraseEditorHeaderView> mpHeaderView;
  TPtr<TInstrumentPhraseEditorContentView> mpContentView;
  TPtr<TInstrumentPhraseEditorPropertiesView> mpPropertiesView;
  TPtr<TScrollerView> mpScrollerView;
  TPtr<TInstrumentPhraseEditorContentScrollerView> mpContentScrollerView;
  TPtr<TScrollBar> mpLineScrollBar;
  TPtr<TButton> mpCreatePhraseButton;
  TPtr<TPatternMasterFont> mpMasterFont;
  TMouseMode mMouseMode = kNoGesture;
  bool mKeySelectionActive = false;
  int mKeySelectionAnchorLine = 0;
  int mKeySelectionAnchorColumn = 0;
  int mKeySelectionAnchorSubColumn = 0;
  int mFlexibleMarkStage = 0;
  int mLastFlexibleMarkKind = 0;
  TPatternSelection mSelectionAtPress;
  bool mDoubleClicked = false;
  bool mDragCancelled = false;
  // Every field moves with a dragged selection.
  TPatternClipboard::TMask mDragMask = TPatternClipboard::FullMask();
  TPatternSelection mDropPreviewSelection;
  int mDropMarkerColumn = -1;
  int mAutoScrollTicks = -1;
  // The pointer rested on the selection in this gesture: the drop cursor
  // showed, so the next move drags.
  bool mHeldStill = false;
  // The timer saw the running drag from this view and primed its scroll.
  bool mDragSeenByTimer = false;
  bool mValueEntryShiftActive = false;
  bool mValueEntryInEffectColumn = false;
  bool mValueEntryPending = false;
  int mValueEntrySubColumn = -1;
  bool mChordActive = false;
  bool mChordNoteEntered = false;
  int mChordStartColumn = -1;
  int mChordAddedColumns = -1;
  TPtr<TInstrumentPhraseEditor> mpBlockEditor;
  TPtr<TInstrumentPhrasePreviewState> mpPreview;
  TWeakPtr<TVelmoraInstrument> mInstrument;
  TPtr<TVelmoraSong> mpSong;
};

}  // namespace velmora
