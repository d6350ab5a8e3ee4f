#pragma once

#include <array>

#include "foundation/text/String.h"
#include "foundation/threads/WeakPtr.h"
#include "gui/views/Control.h"
#include "gui/views/DragContent.h"
#include "gui/views/View.h"

namespace velmora {

class TInstrumentPhrase;
class TInstrumentPhraseEditorHeaderView;
class TInstrumentPhraseEditorView;
class TRecolorableBitmap;
class TRecolorableBitmapView;
class TRecolorableMultiBitmapView;
class TTextField;
class TVelmoraSong;

// What a column header drags: one note or effect column of a phrase. A
// column drag always moves and is dropped only on the editor it left.
class TInstrumentPhraseColumnDragContent : public TDragContent {
 public:
  static const char16_t* const kType;

  TInstrumentPhraseColumnDragContent(TInstrumentPhraseEditorView* editor,
                                     TInstrumentPhrase* phrase, int index, bool isNoteColumn);

  TInstrumentPhrase* Phrase() const { return mPhrase.Get(); }
  bool IsNoteColumn() const { return mIsNoteColumn; }
  int ColumnIndex() const { return mColumnIndex; }

  bool CanCopy() const override { return false; }
  bool CanBeCloned() const override { return false; }
  bool StaysInSourceView() const override { return true; }

 private:
  TWeakPtr<TInstrumentPhrase> mPhrase;
  bool mIsNoteColumn;
  int mColumnIndex;
};

// The header of one note or effect column: a click puts the cursor on the
// column, a double click renames a note column, a drag moves the column.
class TInstrumentPhraseColumnHeaderView : public TControl {
 public:
  enum TKind : int { kNoteColumn = 0, kEffectColumn = 1 };
  // 0.1 and 0.35 of 256: how much body shade the face takes.
  static constexpr int kNoteShade = 25;
  static constexpr int kEffectShade = 89;

  TInstrumentPhraseColumnHeaderView(TInstrumentPhraseEditorView* editor, TKind kind, int index);
  ~TInstrumentPhraseColumnHeaderView() override;

  TKind Kind() const { return mKind; }
  int ColumnIndex() const { return mColumnIndex; }
  // "FX", or the note column's name ("Note" when it has none).
  TString Text() const;
  // The note column's own name, empty when it has none.
  TString ColumnName() const;
  bool IsDragging() const { return mDragging; }
  void EndDrag();
  TTextField* RenameField() const { return mpRenameField.Get(); }
  void BeginRename();
  void EndRename();

  void OnCaptureEnded(int32_t x, int32_t y, int32_t flags) override;
  void OnCaptureStarted(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseDown(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseUp(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseDoubleClick(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseDrag(int32_t x, int32_t y, int32_t flags) override;
  void Draw(TSurface& surface) override;

 private:
  TInstrumentPhrase* Phrase() const;
  void OnRenameStateChanged();
  void OnTextChanged(TObservable* sender, TNotificationKind kind);

  TKind mKind;
  int mColumnIndex;
  TPtr<TTextField> mpRenameField;
  bool mRenameStarted = false;
  TWeakPtr<TInstrumentPhraseEditorView> mEditor;
  bool mDragging = false;
};

// The mute button of one note column: left click mutes, right click solos,
// as the mute and solo keys do on the cursor's column; it shows the mute
// key.
class TInstrumentPhraseNoteColumnMuteStateView : public TView {
 public:
  TInstrumentPhraseNoteColumnMuteStateView(TInstrumentPhraseEditorHeaderView* header, int index);
  ~TInstrumentPhraseNoteColumnMuteStateView() override;

  TRecolorableMultiBitmapView& Button() const { return *mpButton; }
  // 1 while the column is muted, 0 playing or without a phrase.
  int StateValue() const;

  void OnSkinChanged() override;

 private:
  TInstrumentPhraseEditorView* Editor() const;
  TInstrumentPhrase* Phrase() const;

  TPtr<TRecolorableMultiBitmapView> mpButton;
  int mColumnIndex;
  TWeakPtr<TInstrumentPhraseEditorHeaderView> mHeader;
};

// The strip above the phrase grid, scrolled sideways with it: the phrase's
// name, buttons that add and remove note and effect columns, the note
// columns' mute buttons and one header per column, laid out over the part
// of the strip in view. GUI role.
class TInstrumentPhraseEditorHeaderView : public TView {
 public:
  static constexpr int kHeight = 58;
  static constexpr int kMaxNoteColumns = 12;
  static constexpr int kMaxEffectColumns = 8;

  TInstrumentPhraseEditorHeaderView(TInstrumentPhraseEditorView* editor, TVelmoraSong* song);
  ~TInstrumentPhraseEditorHeaderView() override;

  TInstrumentPhrase* Phrase() const;
  TInstrumentPhraseEditorView* Editor() const { return mEditor.Get(); }
  void AttachToPhrase();
  void UpdateSize();
  void UpdateVisibleArea();
  // In the strip's own coordinates.
  const TRect& VisibleArea() const { return mVisibleArea; }
  void BeginPhraseRename();
  void EndColumnDrags();

  TTextField& NameField() const { return *mpNameField; }
  TRecolorableBitmapView& AppendNoteColumnButton() const { return *mpAppendNoteButton; }
  TRecolorableBitmapView& DeleteNoteColumnButton() const { return *mpDeleteNoteButton; }
  TRecolorableBitmapView& AppendEffectColumnButton() const { return *mpAppendEffectButton; }
  TRecolorableBitmapView& DeleteEffectColumnButton() const { return *mpDeleteEffectButton; }
  TInstrumentPhraseNoteColumnMuteStateView& MuteButton(int index) const {
    return *mMuteButtons[size_t(index)];
  }
  TInstrumentPhraseColumnHeaderView& NoteColumnHeader(int index) const {
    return *mNoteHeaders[size_t(index)];
  }
  TInstrumentPhraseColumnHeaderView& EffectColumnHeader(int index) const {
    return *mEffectHeaders[size_t(index)];
  }

  void Draw(TSurface& surface) override;
  void OnResized() override;
  void OnVisibleRectChanged() override;
  void OnSkinChanged() override;

 private:
  void Layout();
  // Shown only while it lies wholly in the visible area.
  void PlaceButton(TView& button, int x, bool placed);
  void ChangeColumnCount(bool noteColumns, int delta);
  TString PhraseName() const;
  void SetPhraseName(const TString& name);
  void DetachFromPhrase();
  void OnLayoutChanged(TObservable* sender, TNotificationKind kind);
  void OnSelectedPhraseChanged(TObservable* sender, TNotificationKind kind);

  TPtr<TTextField> mpNameField;
  TPtr<TRecolorableBitmapView> mpAppendNoteButton;
  TPtr<TRecolorableBitmapView> mpDeleteNoteButton;
  TPtr<TRecolorableBitmapView> mpAppendEffectButton;
  TPtr<TRecolorableBitmapView> mpDeleteEffectButton;
  std::array<TPtr<TInstrumentPhraseNoteColumnMuteStateView>, kMaxNoteColumns> mMuteButtons;
  std::array<TPtr<TInstrumentPhraseColumnHeaderView>, kMaxNoteColumns> mNoteHeaders;
  std::array<TPtr<TInstrumentPhraseColumnHeaderView>, kMaxEffectColumns> mEffectHeaders;
  TWeakPtr<TInstrumentPhrase> mPhrase;
  TWeakPtr<TInstrumentPhraseEditorView> mEditor;
  TRect mVisibleArea{0, 0, 0, 0};
  TPtr<TVelmoraSong> mpSong;
};

}  // namespace velmora
