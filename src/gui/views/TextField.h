#pragma once

#include <cstdint>

#include "document/observables/Serializable.h"
#include "foundation/memory/List.h"
#include "foundation/text/String.h"
#include "foundation/threads/MemberCallback.h"
#include "foundation/threads/WeakPtr.h"
#include "gui/views/FocusRootView.h"

namespace velmora {

class TBackgroundView;
enum class TFontRole : int;

// The single-line text entry of the toolkit. It shows a linked string and,
// while it holds the keyboard focus, edits a private copy of it with a
// cursor, a selection, scrolling, clipboard and an undo history of its own.
// Return, focus loss and hiding write the copy back (one document change);
// Escape puts the linked text back. In live-update mode every change is
// written at once. GUI role.
class TTextField : public TFocusRootView {
 public:
  // One undo state of an edit.
  struct TTextFieldHistory {
    TString mText;
    int32_t mCursor = 0;
    int32_t mScroll = 0;
    int32_t mAnchor = 0;
  };
  // Offered every key first; true takes it.
  using TKeyHandler = bool (*)(void* object, const TKeyboardKey& key, int32_t released,
                               bool repeat);
  using TEditStateCallback = TCallbackSlot<>;

  enum TTextDirection : int32_t {
    kTextLeftToRight = 0,
    kTextRightToLeft = 1,
    kTextDirectionOfKeyboard = -1
  };
  // The mouse cursor id of the text-editing cursor.
  static constexpr int32_t kEditCursor = 10;
  // What the view window adds below the cursor point for the IME window.
  static constexpr int32_t kLineHeight = 14;

  // Style: the background view's style number.
  TTextField(TValue<TString>& value, int32_t style);
  ~TTextField() override;

  // ---- editing
  bool IsEditing() const;
  void BeginEditing();
  // Commits.
  void EndEditing();
  // Puts the linked text back, then ends.
  void CancelEditing();
  // The edit buffer while editing, else the linked text.
  TString Text() const;
  void SetText(const TString& text);
  void SetSelection(int32_t start, int32_t end);
  void SelectAll();
  void CollapseSelection();
  // Composed text: inserted without writing the linked value.
  void InsertText(const TString& text);
  TPoint CursorOffset() const;
  int32_t LineHeight() const { return kLineHeight; }
  int32_t CursorPosition() const { return mCursor; }
  int32_t AnchorPosition() const { return mAnchor; }
  int32_t ScrollPosition() const { return mScroll; }
  bool IsCursorShown() const { return mCursorShown; }

  // ---- settings
  void SetEditStateCallback(const TEditStateCallback& callback) { mEditStateCallback = callback; }
  void SetKeyHandler(void* object, TKeyHandler handler) {
    mpKeyHandlerObject = object;
    mpKeyHandler = handler;
  }
  void SetAcceptsTextInput(bool accepts) { mAcceptsTextInput = accepts; }
  bool AcceptsTextInput() const { return mAcceptsTextInput; }
  void SetNumeric(bool numeric) { mNumeric = numeric; }
  bool IsNumeric() const { return mNumeric; }
  void SetUpperCase(bool upperCase) { mUpperCase = upperCase; }
  bool IsUpperCase() const { return mUpperCase; }
  void SetNoKeyRepeat(bool noRepeat) { mNoKeyRepeat = noRepeat; }
  bool NoKeyRepeat() const { return mNoKeyRepeat; }
  void SetLiveUpdate(bool live) { mLiveUpdate = live; }
  bool IsLiveUpdate() const { return mLiveUpdate; }
  void SetTextDirection(int32_t direction);
  int32_t TextDirection() const { return mTextDirection; }
  bool IsRightToLeft() const;
  void SetReadOnly(bool readOnly);
  bool IsReadOnly() const { return mReadOnly; }
  void SetMiddleEllipsis(bool middle);
  void SetPlaceholderText(const TString& text);
  TString PlaceholderText() const { return mPlaceholderText; }
  void SetBackgroundStyle(int32_t style);
  void SetTextAlignment(int32_t alignment);
  void SetFontRole(TFontRole role);
  TFontRole FontRole() const;
  TBackgroundView* Background() const { return mpBackground.Get(); }

  // ---- view hooks
  bool HandleMouseEvent(int32_t x, int32_t y, int32_t kind, int32_t flags) override;
  bool WantsMouseCapture(int32_t x, int32_t y, int32_t flags) override;
  void OnCaptureEnded(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseDown(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseUp(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseDoubleClick(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseDrag(int32_t x, int32_t y, int32_t flags) override;
  bool OnKeyboardEvent(const TKeyboardKey& key, int32_t released, bool repeat) override;
  void OnTimer() override;
  void Draw(TSurface& surface) override;
  void OnResized() override;
  void OnShowStateChanged() override;
  TString ToolTip() const override;
  void OnFocusChanged(TFocusRootView* losing, TFocusRootView* gaining, bool focused) override;
  bool WantsFocusOnClick(int32_t x, int32_t y, int32_t flags) const override;
  bool TakesComposedText() const override { return mAcceptsTextInput; }
  TPoint ComposedTextPoint() const override;
  void InsertComposedText(const TString& text) override { InsertText(text); }

  // Where a point of the window lands between characters, from scroll to
  // scroll + the visible characters.
  int32_t CharIndexAtX(int32_t x) const;

 private:
  struct TRange {
    int32_t mStart;
    int32_t mEnd;
  };

  void StartEdit();
  void FinishEdit();
  void OnValueChanged(TObservable* sender, TNotificationKind kind);
  void OnEditBufferChanged(TObservable* sender, TNotificationKind kind);
  void ClampPositions();
  void RefreshShownText();
  void ScrollToCursor();
  void RestartBlink();
  uint64_t Now() const;

  int32_t TextTopInset() const;
  TPoint TextOrigin() const;
  int32_t CursorHeight() const;
  int32_t VisibleWidth() const { return Width() - 7; }
  TString VisibleText() const;
  TPoint CursorPoint() const;
  int32_t TextWidth(const TString& text) const;
  TRange WordRangeAt(int32_t index) const;

  // Key actions on a working copy of the edit buffer.
  void ApplyKey(const TKeyboardKey& key, bool repeat, TString& text, bool& keepSelection);
  bool HasSelection() const { return mCursor != mAnchor; }
  void DeleteSelection(TString& text);
  void Paste(TString& text);
  void CopySelection(const TString& text) const;

  TTextFieldHistory CurrentState() const;
  void RestoreState(const TTextFieldHistory& state);
  void RecordHistory();
  void RememberLatestState() { mLatestState = CurrentState(); }
  void Undo();
  void Redo();
  void ClearHistory();

  int32_t mCursor = 0;
  int32_t mScroll = 0;
  int32_t mAnchor = 0;
  uint64_t mBlinkStart = 0;
  uint64_t mScrollStart = 0;
  bool mCursorShown = false;
  TList<TTextFieldHistory> mHistory;
  TTextFieldHistory mLastState;
  TTextFieldHistory mLatestState;
  int32_t mHistoryIndex = 0;
  bool mAcceptsTextInput = true;
  bool mNumeric = false;
  bool mUpperCase = false;
  bool mMiddleEllipsis = false;
  bool mNoKeyRepeat = false;
  bool mLiveUpdate = false;
  bool mReadOnly = false;
  int32_t mTextDirection = kTextDirectionOfKeyboard;
  TString mPlaceholderText;
  bool mSelecting = false;
  bool mEnteredByClick = false;
  // A press is being routed through the field.
  bool mPressing = false;
  TPtr<TBackgroundView> mpBackground;
  TWeakPtr<TValue<TString>> mValue;
  TObservableBaseType<TString> mEditBuffer;
  TEditStateCallback mEditStateCallback;
  void* mpKeyHandlerObject = nullptr;
  TKeyHandler mpKeyHandler = nullptr;
};

// The text of the clipboard's text slot as one line: lines trimmed (tabs as
// two blanks), empty ones dropped, joined by single blanks.
TString ClipboardTextAsLine();

}  // namespace velmora
