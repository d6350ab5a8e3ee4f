#pragma once

#include <cstdint>
#include <optional>

#include "document/undo/ActionRecord.h"
#include "document/observables/ObservableListTemplate.h"
#include "document/observables/Serializable.h"
#include "foundation/memory/List.h"
#include "foundation/system/Colour.h"
#include "foundation/text/String.h"
#include "foundation/threads/WeakPtr.h"
#include "gui/views/FocusRootView.h"
#include "gui/views/MenuEntry.h"

namespace velmora {

class TBackgroundView;
class TDocumentRoot;
class TFindAndReplacePanel;
class TFont;
class TScrollBar;
class TSurface;

using TParagraphStrings = TObservableList<TObservableBaseType<TString>>;

// A place in the text: a paragraph index and a UTF-16 index within it, from
// 0 up to and including the paragraph's length.
struct TTextPosition {
  int32_t mParagraph = 0;
  int32_t mChar = 0;

  bool operator==(const TTextPosition& other) const {
    return mParagraph == other.mParagraph && mChar == other.mChar;
  }
  bool operator!=(const TTextPosition& other) const { return !(*this == other); }
  bool operator<(const TTextPosition& other) const {
    return mParagraph != other.mParagraph ? mParagraph < other.mParagraph : mChar < other.mChar;
  }
  bool operator>(const TTextPosition& other) const { return other < *this; }
  bool operator<=(const TTextPosition& other) const { return !(other < *this); }
  bool operator>=(const TTextPosition& other) const { return !(*this < other); }
};

// The word-wrapping plain-text editor of the toolkit. It edits a list of
// observable strings that lives elsewhere (a document's comment, a view's
// message), one string per paragraph; every edit writes those strings, so a
// document records it for undo, and changes others make (undo, another
// view) come back through their notifications. The list or its strings may
// go first (a closed document): a dead list counts as empty and edits to it
// are dropped. Lines are 14 pixels high. GUI role.
class TMultilineTextField : public TFocusRootView {
 public:
  static constexpr int32_t kLineHeight = 14;
  // The mouse cursor id of the text-editing cursor.
  static constexpr int32_t kEditCursor = 10;

  // The wrapped layout of one paragraph; it watches the paragraph's string.
  class TParagraph : public TObserver {
   public:
    TParagraph(TMultilineTextField* field, TObservableBaseType<TString>* text, int32_t index);
    ~TParagraph() override;

    // Empty once the string is gone.
    TString Text() const;
    int32_t Length() const { return Text().Length(); }
    int32_t LineCount() const { return mpText.Get() ? mLineStarts.Count() : 1; }
    int32_t LineStart(int32_t line) const { return mpText.Get() ? mLineStarts[line] : 0; }
    // The line's end: the next line's start, the paragraph's end for the last.
    int32_t LineEnd(int32_t line) const;
    TString LineText(int32_t line) const;
    // The line holding the char: the last one starting at or before it.
    int32_t LineOfChar(int32_t index) const;
    int32_t Index() const { return mIndex; }
    void SetIndex(int32_t index) { mIndex = index; }

    // Edits of the field itself: not reported back to it. A dead string
    // takes none.
    void SetText(const TString& text);
    void Insert(int32_t index, const TString& text);
    void Append(const TString& text);
    void InsertChar(int32_t index, char16_t c);
    void RemoveCharAt(int32_t index);
    void RemoveRange(int32_t from, int32_t to);
    // Nothing when both are unchanged; else wraps again.
    void SetWrap(int32_t width, const TPtr<TFont>& font);

   private:
    void Wrap();
    void OnTextChanged(TObservable* sender, TNotificationKind kind);

    TWeakPtr<TMultilineTextField> mpField;
    int32_t mUpdateLock = 0;
    TWeakPtr<TObservableBaseType<TString>> mpText;
    TList<int32_t> mLineStarts;
    int32_t mIndex;
    TString mPreviousText;
    int32_t mWrapWidth = -1;
    TPtr<TFont> mpFont;
  };

  // The field's mirror of the bound list: one paragraph per string, in order.
  class TParagraphList : public TObserver {
   public:
    TParagraphList(TMultilineTextField* field, TParagraphStrings* strings);
    ~TParagraphList() override;

    // 0 once the bound list is gone.
    int32_t ParagraphCount() const;
    bool IsEmpty() const { return ParagraphCount() == 0; }
    TParagraph* Paragraph(int32_t index) const { return mParagraphs[index].Get(); }
    // Each writes the bound list; nothing once it is gone.
    void AppendParagraph(const TString& text);
    void InsertParagraph(const TString& text, int32_t index);
    void RemoveParagraph(int32_t index);
    void RemoveAllParagraphs();
    void SetWrap(int32_t width, const TPtr<TFont>& font);
    int32_t WrapWidth() const { return mWrapWidth; }

   private:
    TPtr<TParagraph> MakeParagraph(int32_t index);
    void Renumber(int32_t from);
    void OnAdded(TObservable* sender, TNotificationKind kind);
    void OnRemoved(TObservable* sender, TNotificationKind kind);
    void OnSwapped(TObservable* sender, TNotificationKind kind);

    TWeakPtr<TMultilineTextField> mpField;
    int32_t mUpdateLock = 0;
    TList<TPtr<TParagraph>> mParagraphs;
    TWeakPtr<TParagraphStrings> mpStrings;
    int32_t mWrapWidth = -1;
    TPtr<TFont> mpFont;
  };

  explicit TMultilineTextField(TParagraphStrings& strings);
  ~TMultilineTextField() override;

  // ---- settings
  void SetReadOnly(bool readOnly);
  bool IsReadOnly() const { return mReadOnly; }
  void SetVerticalScrollBarAutoHide(bool autoHide);
  void SetContentDrawMode(int32_t style);
  void SetTextColor(const TColor& color);
  // A font role id (TFontRole); wraps again when it changed.
  void SetFont(int32_t fontId);
  // A font object of the caller's: the role id becomes -1.
  void SetFontObject(const TPtr<TFont>& font);
  const TPtr<TFont>& Font() const { return mpFont; }
  void SetTextAndFitSize(const TString& text, int32_t maximumWidth);

  // ---- text
  void SetText(const TString& text);
  void SetLines(const TStringList& lines);
  // Paragraphs joined by "\n" alone.
  TString TextBetween(const TTextPosition& start, const TTextPosition& end) const;
  bool HasText() const;
  bool HasSelection() const { return mTextCursor != mSelectionAnchor; }
  TString SelectedText() const;
  TParagraphList& Paragraphs() const { return *mpParagraphs; }
  int32_t ParagraphCount() const { return mpParagraphs->ParagraphCount(); }

  // ---- positions
  TTextPosition TextCursor() const { return mTextCursor; }
  TTextPosition SelectionAnchor() const { return mSelectionAnchor; }
  TTextPosition SelectionStart() const { return std::min(mTextCursor, mSelectionAnchor); }
  TTextPosition SelectionEnd() const { return std::max(mTextCursor, mSelectionAnchor); }
  TTextPosition TopLinePosition() const { return mTopLine; }
  int32_t VisibleLines() const { return mVisibleLines; }
  // Sets cursor and anchor, clamped into the text (a programmatic selection).
  void SetSelection(const TTextPosition& anchor, const TTextPosition& cursor);

  bool IsValidPosition(const TTextPosition& p) const;
  TTextPosition ClampPosition(const TTextPosition& p) const;
  TTextPosition StartOfParagraph(int32_t index) const;
  TTextPosition EndOfParagraph(int32_t index) const;
  TTextPosition NextPosition(const TTextPosition& p) const;
  TTextPosition PreviousPosition(const TTextPosition& p) const;
  TTextPosition NextWordPosition(const TTextPosition& p) const;
  TTextPosition PreviousWordPosition(const TTextPosition& p) const;
  // The word (or run of punctuation or blanks) around p; at a paragraph's
  // start the break before it.
  void WordRangeAt(const TTextPosition& p, TTextPosition& start, TTextPosition& end) const;
  int32_t LineOfPosition(const TTextPosition& p) const;
  // Visual line numbers, counted over all paragraphs.
  int32_t CursorLine() const { return VisualLineOf(mTextCursor); }
  int32_t TopLine() const { return VisualLineOf(mTopLine); }
  int32_t TotalLineCount() const;

  // ---- geometry, relative to the text origin
  int32_t CharIndexForX(int32_t x, const TString& lineText) const;
  TTextPosition PositionAtPoint(int32_t x, int32_t y) const;
  TTextPosition LineDown(const TTextPosition& p) const;
  TTextPosition LineUp(const TTextPosition& p) const;
  TTextPosition MoveDown(const TTextPosition& p, int32_t count) const;
  TTextPosition MoveUp(const TTextPosition& p, int32_t count) const;
  void ScrollToLine(int32_t line);
  void ScrollToCursor(bool centre);

  // ---- selection, focus and caret
  void ClearSelection();
  void SelectAll();
  bool HasKeyboardFocus() const;
  // Relative to the field; (0, 0) while the caret's line is not shown.
  TPoint CaretPoint() const;
  void ShowCaret();
  bool IsCaretVisible() const { return mCaretVisible; }
  bool IsRightToLeft() const;

  // ---- named edits, each one undo step of the bound list's document
  void ClearText();
  void ReplaceSelection(const TString& text, bool keepSelected);
  void CutSelection();
  void DeleteSelection();
  void DeleteCurrentParagraph();
  void PasteText();
  void IndentSelection(int32_t amount);
  // Unnamed steps of the above.
  void DeleteRange(const TTextPosition& start, const TTextPosition& end);
  void JoinParagraphs(int32_t first, int32_t second);
  // The clipboard's text slot.
  void CopySelection();
  void CopyCurrentParagraph();

  // ---- keys
  bool HandleCommandKeys(const TKeyboardKey& key, bool repeat);
  bool HandleMovementKeys(const TKeyboardKey& key);
  bool HandleTypingKeys(const TKeyboardKey& key);
  bool HandleEditingKeys(const TKeyboardKey& key);

  // ---- the context menu: its entries for the field as it stands
  TMenuEntry::TEntries ContextMenuEntries();

  // ---- find and replace
  void EnableFindAndReplace() { mFindAndReplaceEnabled = true; }
  bool IsFindAndReplaceEnabled() const { return mFindAndReplaceEnabled; }
  TObservableBaseType<TString>& FindText() { return mFindText; }
  TObservableBaseType<TString>& ReplaceText() { return mReplaceText; }
  void SetFindText(const TString& text) { mFindText.SetValue(text); }
  bool FindNext();
  bool FindPrevious();
  bool FindNextFromSelection();
  bool FindPreviousFromSelection();
  bool ReplaceAndFindNext();
  void ReplaceAll();
  static bool IsWholeWordAt(const TString& text, const TString& word, int32_t index);
  void ShowFindAndReplacePanel();
  void HideFindAndReplacePanel();
  bool IsFindAndReplacePanelEditing() const;
  TFindAndReplacePanel* FindAndReplacePanel() const { return mpFindAndReplacePanel.Get(); }

  TScrollBar* ScrollBar() const { return mpScrollBar.Get(); }
  TBackgroundView* TextArea() const { return mpTextArea.Get(); }

  // ---- virtual operations of the field
  // Pixels reserved left of the text.
  virtual int32_t GutterWidth() const { return 0; }
  // Columns: -1 none, -2 the mark of an empty selected paragraph.
  virtual void DrawLine(TSurface& surface, int32_t visibleLine, int32_t paragraph,
                        const TString& lineText, int32_t selectionStart, int32_t selectionEnd,
                        int32_t caretColumn, bool caretPhase);
  virtual void ShowContextMenu(const TPoint& point);

  // ---- view hooks
  bool WantsMouseCapture(int32_t x, int32_t y, int32_t flags) override;
  void OnCaptureStarted(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseDown(int32_t x, int32_t y, int32_t flags) override;
  bool OnRightMouseDown(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseUp(int32_t x, int32_t y, int32_t flags) override;
  bool OnRightMouseUp(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseDoubleClick(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseDrag(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseWheelUp(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseWheelDown(int32_t x, int32_t y, int32_t flags) override;
  bool OnKeyboardEvent(const TKeyboardKey& key, int32_t released, bool repeat) override;
  void OnTimer() override;
  void Draw(TSurface& surface) override;
  void OnResized() override;
  void OnFocusChanged(TFocusRootView* losing, TFocusRootView* gaining, bool focused) override;
  bool WantsFocusOnClick(int32_t x, int32_t y, int32_t flags) const override;
  bool SwallowsFocusClick(int32_t x, int32_t y, int32_t flags) const override;
  bool TakesComposedText() const override { return !mReadOnly; }
  TPoint ComposedTextPoint() const override;
  void InsertComposedText(const TString& text) override { ReplaceSelection(text, true); }

  // Told by a paragraph or the list of a change made by others.
  void OnParagraphChanged(const TTextPosition& p);

 protected:
  // The text colour of DrawLine's base form.
  TColor LineTextColor() const;
  // Absolute: where line k of the text starts.
  TPoint LineOrigin(int32_t visibleLine) const;
  int32_t MeasureText(const TString& text) const;
  // Draws the text with the field's font; answers the pen advance.
  int32_t DrawTextRun(TSurface& surface, const TPoint& at, const TString& text,
                      const TColor& color) const;
  TDocumentRoot* BoundDocumentRoot() const;

 private:
  // One visible line as Draw walks them.
  struct TVisibleLine {
    int32_t mParagraph;
    int32_t mLine;
  };

  int32_t VisualLineOf(const TTextPosition& p) const;
  TTextPosition PositionOfVisualLine(int32_t line) const;
  TTextPosition LineStartOf(const TTextPosition& p) const;
  bool StepLineBack(TTextPosition& lineStart) const;
  bool IsOnChild(int32_t x, int32_t y) const;
  TTextPosition PositionAtAbsolute(int32_t x, int32_t y) const;
  void MoveCursorToPoint(int32_t x, int32_t y);
  void EnsureParagraph();
  void ResetPositions();
  void MoveToEnd();
  void ClampAllPositions();
  void CheckPositions(TObservable* sender, TNotificationKind kind);
  void OnScrollBarVisibility();
  void LayOut();
  int32_t TextWidthForLayout() const;
  void InsertLines(const TStringList& lines, bool rightToLeft);
  // The first with a selection, else the second when there is text.
  void OnSelectionOrParagraph(void (TMultilineTextField::*onSelection)(),
                              void (TMultilineTextField::*onParagraph)());
  bool FindMatch(bool backwards);
  bool FindFromSelection(bool backwards);
  // The selected text, else the word around the cursor.
  TString SelectionOrWordText() const;
  int32_t FindIn(const TString& text, int32_t from, bool backwards) const;
  bool IsSelectionAMatch() const;
  // The caret's column and visible line, -1 when not shown.
  bool CaretLocation(int32_t& visibleLine, TString& lineText, int32_t& column) const;

  TWeakPtr<TParagraphStrings> mpParagraphStrings;
  TPtr<TParagraphList> mpParagraphs;
  bool mReadOnly = true;
  TTextPosition mTextCursor;
  TTextPosition mSelectionAnchor;
  TTextPosition mTopLine;
  int32_t mVisibleLines = 1;
  TObservableBaseType<TString> mFindText;
  TObservableBaseType<TString> mReplaceText;
  bool mFindAndReplaceEnabled = false;
  TColor mTextColor;
  bool mHasTextColor = false;
  uint64_t mCaretTimerStart = 0;
  bool mCaretVisible = false;
  int32_t mFontId = 0;
  TPtr<TFont> mpFont;
  TPtr<TBackgroundView> mpTextArea;
  TPtr<TScrollBar> mpScrollBar;
  TPtr<TFindAndReplacePanel> mpFindAndReplacePanel;
  // A key press opened the step of the bound document that its release
  // closes.
  bool mKeyStepOpen = false;
  bool mLayingOut = false;
  bool mBarFlipped = false;
};

// Names the open undo step of the bound list's document for one named edit,
// opening (and at its end closing) one when the document is not the
// application's and none is open. Without a document nothing is recorded.
class TTextEditUndoScope {
 public:
  TTextEditUndoScope(const char16_t* name, const TParagraphStrings* strings);
  ~TTextEditUndoScope();
  TTextEditUndoScope(const TTextEditUndoScope&) = delete;
  TTextEditUndoScope& operator=(const TTextEditUndoScope&) = delete;

 private:
  // Empty for the application's own document, whose edits take no step.
  std::optional<TUndoManeuverScope> mStep;
};

}  // namespace velmora
