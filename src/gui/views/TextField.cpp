/*
 * Implements a one-line text editor bound to an observed string value. Outside an edit the
 * background's caption shows the value, shortened to fit; gaining the focus copies it into an edit
 * buffer, which keys and paste change along with the cursor, anchor and scroll indices, and losing
 * the focus writes it back. When text-field windows are enabled and the field lies in the main
 * window, a second field in a window of its own does the editing and this one mirrors it. The undo
 * history lives for one edit, and a timer drives the blinking and the scrolling during a drag.
 */
#include "gui/views/TextField.h"

#include <algorithm>
#include <exception>

#include "foundation/application/Clipboard.h"
#include "foundation/application/TimerDispatcher.h"
#include "foundation/system/SystemServices.h"
#include "foundation/text/ValueText.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/graphport/TextFitting.h"
#include "gui/platform/surface/Surface.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/views/BackgroundView.h"
#include "gui/views/MainFrameView.h"
#include "gui/views/TextFieldWindow.h"

namespace velmora {

namespace {

// Key codes the field acts on that the key enum leaves unnamed.
enum TTextFieldKeyCode : int32_t {
  kFieldKeyLeft = 95,
  kFieldKeyRight = 96,
};

// "%.9g" as printf writes it; the precise format's own text adds the
// shortcuts "0.0" and "1.0", which a typed number never shows.
constexpr char16_t kNumberFormat[] = u"%1.9g";

constexpr uint64_t kBlinkMs = 400;
constexpr uint64_t kAutoScrollMs = 25;

bool IsPlainKey(const TKeyboardKey& key, int32_t code) {
  return key.KeyCode() == code && key.Modifiers() == kKeyModifierNone;
}

// Process-wide: every instance's GUI runs on the host's GUI thread.
bool gTextFieldWindowsEnabled = false;

}  // namespace

void EnableTextFieldWindows(bool enabled) { gTextFieldWindowsEnabled = enabled; }

bool AreTextFieldWindowsEnabled() { return gTextFieldWindowsEnabled; }

TString ClipboardTextAsLine() {
  TClipboard* slot = TClipboard::TextSlot();
  if (!slot || !TClipboard::HasContent(slot)) return TString();
  TString joined;
  for (TString line : TClipboard::GetTextContent(slot).SplitLines()) {
    line.Trim();
    // Skipped lines add no space either: the lines "a", "" and " b " become "a b".
    if (line.IsEmpty()) continue;
    if (!joined.IsEmpty()) joined.AppendChar(u' ');
    joined.Append(line);
  }
  return joined;
}

TTextField::TTextField(TValue<TString>& value, int32_t style)
    : mpBackground(new TBackgroundView(kBackgroundBodyPanel)),
      mValue(&value),
      mEditBuffer(value.Value()) {
  mBlinkStart = mScrollStart = GuiClockNow();
  SetLosesFocusOnOutsideClick(true);
  SetEventOrder(0);
  SetDrawOrder(0);
  mpBackground->SetStyle(style);
  AddChild(mpBackground);
  SetSize(80, 18);
  SetCursor(kEditCursor);
  value.AddObserver(this, &TTextField::OnValueChanged);
  // Whatever changes the buffer, this observer brings cursor, scroll and anchor back within the
  // new text.
  mEditBuffer.AddObserver(this, &TTextField::OnEditBufferChanged);
  RefreshShownText();
}

TTextField::~TTextField() {
  // A value or window field that outlives this field must not go on notifying it.
  if (TValue<TString>* value = mValue.Get()) value->RemoveObserverObject(this);
  if (TTextField* windowField = mWindowField.Get())
    windowField->mEditBuffer.RemoveObserverObject(this);
}

// ---- editing

bool TTextField::IsEditing() const {
  const TTextFieldWindow* window = mTextFieldWindow.Get();
  // A field that is edited through its window counts as editing although the focus is elsewhere,
  // for as long as that window has a handle.
  return HasKeyboardFocus(this) || (window && window->HasHandle());
}

void TTextField::BeginEditing() {
  if (IsEditing() || mReadOnly) return;
  // Taking the focus runs StartEdit and its callback, which may release the field.
  const TPtr<TTextField> keep(this);
  // The focus starts the edit, in a text-field window when it needs one.
  GrabKeyboardFocus(this);
  // An edit begun by code has no press of its own to protect, so the next press may place the
  // cursor.
  mEnteredByClick = false;
}

void TTextField::EndEditing() {
  if (!IsEditing()) return;
  if (mTextFieldWindow.Get()) {
    DropWindowEdit();
    return;
  }
  // Losing the focus leads through OnFocusChanged to FinishEdit, which writes the buffer to the
  // value.
  ReleaseKeyboardFocus(this);
}

void TTextField::DropWindowEdit() {
  const TPtr<TTextField> keep(this);
  const TPtr<TTextFieldWindow> window(mTextFieldWindow.Get());
  if (!window) return;
  // The window's edit is dropped: nothing is written. The link stays while
  // it closes, so that the focus coming back opens no other.
  window->mpSourceField.Reset();
  window->RequestClose();
  ForgetWindow();
  // The focus first: the callback finds the edit over.
  HandFocusBack();
  RefreshShownText();
  mEditStateCallback();
  Invalidate();
}

void TTextField::ForgetWindow() {
  mTextFieldWindow = nullptr;
  if (TTextField* windowField = mWindowField.Get()) {
    windowField->mEditBuffer.RemoveObserverObject(this);
  }
  mWindowField = nullptr;
}

void TTextField::CancelEditing() {
  if (!IsEditing()) return;
  // The old text goes back into the buffer first, so the write that ends an edit in place stores
  // what the value already holds.
  if (const TValue<TString>* value = mValue.Get()) mEditBuffer.SetValue(value->Value());
  EndEditing();
}

TString TTextField::Text() const {
  if (IsEditing()) return mEditBuffer.Value();
  const TValue<TString>* value = mValue.Get();
  return value ? value->Value() : TString();
}

void TTextField::SetText(const TString& text) {
  // During an edit the text goes to the buffer alone and reaches the value when the edit is
  // written. Otherwise it goes straight to the value, whose notification refreshes the caption.
  if (IsEditing()) {
    mEditBuffer.SetValue(text);
    mCursor = mAnchor = text.Length();
    Invalidate();
  } else if (TValue<TString>* value = mValue.Get()) {
    value->SetValue(text);
  }
}

void TTextField::SetSelection(int32_t start, int32_t end) {
  if (!IsEditing()) return;
  start = std::max(start, 0);
  end = std::min(end, mEditBuffer.Value().Length());
  // The cursor takes the end towards which the text runs: selecting 2 to 5 gives anchor 2 and
  // cursor 5 left to right, but anchor 5 and cursor 2 right to left.
  if (IsRightToLeft()) {
    mCursor = start;
    mAnchor = end;
  } else {
    mAnchor = start;
    mCursor = end;
  }
  Invalidate();
}

void TTextField::SelectAll() {
  if (!IsEditing()) return;
  const int32_t length = mEditBuffer.Value().Length();
  mAnchor = IsRightToLeft() ? length : 0;
  mCursor = IsRightToLeft() ? 0 : length;
  // With the middle ellipsis the view starts from the cursor's end of the text, and ScrollToCursor
  // then takes in as many characters before it as fit. Without it the scroll stays where it was.
  if (mMiddleEllipsis) {
    mScroll = mCursor;
    ScrollToCursor();
  }
  Invalidate();
}

void TTextField::CollapseSelection() {
  if (!IsEditing()) return;
  mAnchor = mCursor;
  Invalidate();
}

void TTextField::InsertText(const TString& text) {
  if (!IsEditing() || text.IsEmpty()) return;
  // The history takes the state before the change, so this comes before the selection is deleted
  // and the cursor moves.
  RecordHistory();
  TString buffer = mEditBuffer.Value();
  DeleteSelection(buffer);
  buffer.Insert(mCursor, text);
  if (!IsRightToLeft()) mCursor += text.Length();
  mEditBuffer.SetValue(buffer);
  ClampPositions();
  // Right to left the composed text stays selected; left to right the
  // selection collapses behind it, or the next text would replace it.
  mAnchor = IsRightToLeft() ? std::min(mCursor + text.Length(), buffer.Length()) : mCursor;
  RememberLatestState();
  Invalidate();
}

bool TTextField::NeedsTextFieldWindow() const {
  if (!gTextFieldWindowsEnabled) return false;
  const TMainFrameView* mainFrame = MainFrameOf(this);
  const TViewWindow* window = mainFrame ? mainFrame->Window() : nullptr;
  // A field that already lies in a text-field window edits in place, which keeps such windows from
  // nesting.
  if (!window || dynamic_cast<const TTextFieldWindow*>(window)) return false;
  void* handle = window->NativeHandle();
  // Fields in windows other than the main one edit in place. The handle is checked on its own
  // first, because two null handles would compare equal.
  return handle && handle == MainWindowHandle();
}

TPoint TTextField::CursorOffset() const {
  if (!IsEditing()) return TPoint{};
  const TPoint point = CursorPoint();
  return TPoint{point.mX - AbsoluteOrigin().mX, point.mY - AbsoluteOrigin().mY};
}

TPoint TTextField::ComposedTextPoint() const {
  const TPoint origin = AbsoluteOrigin();
  const TPoint cursor = CursorOffset();
  return TPoint{origin.mX + cursor.mX, origin.mY + cursor.mY + LineHeight()};
}

// ---- settings

void TTextField::SetTextDirection(int32_t direction) {
  if (direction == mTextDirection) return;
  mTextDirection = direction;
  Invalidate();
}

bool TTextField::IsRightToLeft() const {
  if (mTextDirection == kTextLeftToRight || mTextDirection == kTextRightToLeft) {
    return mTextDirection == kTextRightToLeft;
  }
  // Any other setting follows the keyboard layout, so the answer may change in the middle of an
  // edit.
  return IsRightToLeftKeyboardLayout();
}

void TTextField::SetReadOnly(bool readOnly) {
  if (readOnly == mReadOnly) return;
  mReadOnly = readOnly;
  SetCursor(readOnly ? -1 : kEditCursor);
}

void TTextField::SetMiddleEllipsis(bool middle) {
  mMiddleEllipsis = middle;
  RefreshShownText();
  Invalidate();
}

void TTextField::SetPlaceholderText(const TString& text) {
  if (text == mPlaceholderText) return;
  mPlaceholderText = text;
  Invalidate();
}

void TTextField::SetBackgroundStyle(int32_t style) { mpBackground->SetStyle(style); }

void TTextField::SetTextAlignment(int32_t alignment) {
  mpBackground->SetCaptionAlignment(alignment);
}

void TTextField::SetFontRole(TFontRole role) {
  mpBackground->SetCaptionFontRole(role);
  // During an edit the caption is empty and has to stay so, or the value would show beneath the
  // buffer that Draw paints.
  if (!IsEditing()) RefreshShownText();
  Invalidate();
}

TFontRole TTextField::FontRole() const { return mpBackground->CaptionFontRole(); }

// ---- start and end of an edit

void TTextField::OnFocusChanged(TFocusRootView* losing, TFocusRootView* gaining, bool focused) {
  if (losing == this && !focused) {
    // A field whose edit runs in its window loses the focus to that window.
    if (mEditsInPlace) FinishEdit();
  } else if (gaining == this && focused) {
    StartEdit(losing);
  }
}

bool TTextField::HandleMouseEvent(int32_t x, int32_t y, int32_t kind, int32_t flags) {
  // A press that gives the field the focus starts the edit inside the
  // base's handling; it keeps the selection of the start.
  const TPtr<TTextField> keep(this);
  // The former state is put back instead of false, so a nested call does not end the press of the
  // outer one.
  const bool wasPressing = mPressing;
  mPressing = kind == kMouseLeftDown || kind == kMouseRightDown;
  const bool handled = TFocusRootView::HandleMouseEvent(x, y, kind, flags);
  mPressing = wasPressing;
  return handled;
}

void TTextField::StartEdit(TFocusRootView* previousFocus) {
  if (NeedsTextFieldWindow() && StartWindowEdit(previousFocus)) return;
  mEditsInPlace = true;
  // While this is set, OnMouseDown leaves cursor and anchor alone, and the selection made by
  // SelectAll below survives the press.
  if (mPressing) mEnteredByClick = true;
  if (const TValue<TString>* value = mValue.Get()) mEditBuffer.SetValue(value->Value());
  // From here on Draw paints the visible part of the buffer itself, so the background must show no
  // text.
  mpBackground->SetCaption(TString());
  mEditStateCallback();
  StartFrameTimer(1);
  ScrollToCursor();
  SelectAll();
  RestartBlink();
  Invalidate();
}

bool TTextField::StartWindowEdit(TFocusRootView* previousFocus) {
  // One window per edit: the focus coming back while it still closes (or
  // is open) starts none.
  if (mTextFieldWindow.Get()) return true;
  TMainFrameView* mainFrame = MainFrameOf(this);
  if (!mainFrame || !mainFrame->Window() || !mValue.Get()) return false;
  if (previousFocus && previousFocus != this) mainFrame->SetPreviousFocusRoot(previousFocus);
  // Another field of this window would open a window of its own again.
  const bool fieldBefore = dynamic_cast<TTextField*>(previousFocus) != nullptr;
  mFocusBeforeWindow = fieldBefore ? nullptr : previousFocus;
  // The source shows the mirrored edit without a cursor of its own.
  mEditBuffer.SetValue(mValue.Get()->Value());
  mpBackground->SetCaption(TString());
  mCursorShown = false;
  TPtr<TTextFieldWindow> window;
  try {
    window = new TTextFieldWindow(mainFrame->Window(), this);
  } catch (const std::exception&) {
    // The platform could not make it: the field edits in place instead.
    RefreshShownText();
    return false;
  }
  mTextFieldWindow = window.Get();
  mWindowField = window->Field();
  // Observed before the edit begins, so that the first change in the window's field is mirrored
  // too.
  window->Field()->mEditBuffer.AddObserver(this, &TTextField::OnWindowFieldChanged);
  mEditStateCallback();
  window->BeginFieldEdit();
  return true;
}

void TTextField::OnWindowFieldChanged(TObservable* /*sender*/, TNotificationKind kind) {
  const TTextField* windowField = mWindowField.Get();
  if (kind != kNotifyAfterChange || !windowField) return;
  mEditBuffer.SetValue(windowField->mEditBuffer.Value());
  mCursor = windowField->mCursor;
  mScroll = windowField->mScroll;
  mAnchor = windowField->mAnchor;
  // On a key the window's field sets its buffer before it moves its anchor and scroll. The copies
  // are those of that moment and are fitted to the text here.
  ClampPositions();
  Invalidate();
}

void TTextField::OnTextFieldWindowClosed() {
  const TPtr<TTextField> keep(this);
  // The link has to go first: with a window still linked, FinishEdit would drop the edit. Without
  // one it writes the buffer, which already mirrors the window's last text, to the value.
  ForgetWindow();
  HandFocusBack();
  FinishEdit();
}

void TTextField::HandFocusBack() {
  TMainFrameView* mainFrame = MainFrameOf(this);
  // Held by a strong reference, as the member is cleared before the focus moves.
  const TPtr<TFocusRootView> before(mFocusBeforeWindow.Get());
  mFocusBeforeWindow = nullptr;
  if (!mainFrame) return;
  // Neither the window's focus coming back nor a release may give the
  // focus to this field again: that would open a new window.
  if (HasKeyboardFocus(this)) {
    mainFrame->SetPreviousFocusRoot(before.Get());
    ReleaseKeyboardFocus(this);
  } else if (mainFrame->PreviousFocusRoot() == this) {
    mainFrame->SetPreviousFocusRoot(before.Get());
  }
}

void TTextField::FinishEdit() {
  const TPtr<TTextField> keep(this);
  if (mTextFieldWindow.Get()) {
    DropWindowEdit();
    return;
  }
  mEditsInPlace = false;
  mSelecting = false;
  ClearHistory();
  if (TValue<TString>* value = mValue.Get()) value->SetValue(mEditBuffer.Value());
  // Done before the callback so that it finds the new caption, and again after it for whatever it
  // may have changed.
  RefreshShownText();
  mEditStateCallback();
  RefreshShownText();
  StopTimer();
  Invalidate();
}

void TTextField::OnShowStateChanged() {
  if (!IsShownInTree()) EndEditing();
}

void TTextField::OnResized() {
  mpBackground->SetSize(Width(), Height());
  if (!IsEditing()) RefreshShownText();
}

TString TTextField::ToolTip() const {
  const TValue<TString>* value = mValue.Get();
  // Only a caption that was shortened differs from the value, and only then does the tip show the
  // whole text.
  if (IsEditing() || !value || mpBackground->Caption() == value->Value()) return TString();
  return value->Value();
}

bool TTextField::WantsFocusOnClick(int32_t x, int32_t y, int32_t flags) const {
  return !mReadOnly && TFocusRootView::WantsFocusOnClick(x, y, flags);
}

// ---- observers

void TTextField::OnValueChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind != kNotifyAfterChange) return;
  const TValue<TString>* value = mValue.Get();
  if (!value) return;
  if (IsEditing()) {
    // With live update each key writes the buffer to the value, whose notification comes back
    // here. The comparison ends that round trip.
    if (value->Value() != mEditBuffer.Value()) {
      mEditBuffer.SetValue(value->Value());
      Invalidate();
    }
  } else {
    RefreshShownText();
  }
}

void TTextField::OnEditBufferChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) ClampPositions();
}

void TTextField::ClampPositions() {
  const int32_t length = mEditBuffer.Value().Length();
  mCursor = std::clamp(mCursor, 0, length);
  mScroll = std::clamp(mScroll, 0, length);
  mAnchor = std::clamp(mAnchor, 0, length);
}

void TTextField::RefreshShownText() {
  const TValue<TString>* value = mValue.Get();
  const TString text = value ? value->Value() : TString();
  // Without a size there is no width to fit to; the whole text stands until OnResized fits it.
  if (Width() <= 0 || Height() <= 0) {
    mpBackground->SetCaption(text);
  } else if (mMiddleEllipsis) {
    mpBackground->SetCaption(FitTextMiddleToWidth(text, Width() - 2, FontRole()));
  } else {
    mpBackground->SetCaption(FitTextToWidth(text, Width() - 2, FontRole()));
  }
}

// ---- geometry

int32_t TTextField::TextWidth(const TString& text) const {
  return TextWidthInRole(text, FontRole());
}

int32_t TTextField::TextTopInset() const {
  const int32_t style = mpBackground->Style();
  return style == 2 || (style >= 6 && style <= 8) ? 2 : 0;
}

TPoint TTextField::TextOrigin() const {
  const TPoint origin = AbsoluteOrigin();
  // The inset counts at the top and at the bottom: a field 18 high with an inset of 2 leaves 14
  // pixels in which TextTopOffset places the line.
  const int32_t inset = TextTopInset();
  return TPoint{origin.mX + 4,
                origin.mY + inset + TextTopOffset(TString(), Height() - 2 * inset, FontRole())};
}

int32_t TTextField::CursorHeight() const { return FontRole() == TFontRole::kStandardBig ? 16 : 14; }

TString TTextField::VisibleText() const {
  return FitTextTailToWidth(mEditBuffer.Value(), mScroll, VisibleWidth(), FontRole());
}

TPoint TTextField::CursorPoint() const {
  const TPoint origin = TextOrigin();
  const TString visible = VisibleText();
  // Visible positions are buffer indices less mScroll: with scroll 4 and cursor 7, three
  // characters stand before the cursor. A cursor outside the visible part is held at the nearer
  // end of it.
  const int32_t shown = std::clamp(mCursor - mScroll, 0, visible.Length());
  return TPoint{origin.mX + TextWidth(visible.SubString(0, shown)), origin.mY};
}

int32_t TTextField::CharIndexAtX(int32_t x) const {
  // Walks back from the last visible character and gives up an index while the point lies no
  // further right than that character's middle. With "abc" in characters 8 wide and no scroll,
  // offset 17 lies left of the middle of c at 24 but right of that of b at 16, so the result is 2.
  TString visible = VisibleText();
  int32_t n = visible.Length();
  int32_t i = mScroll + n;
  const int32_t offset = x - AbsoluteOrigin().mX;
  while (n > 0) {
    const TString last = visible.SubString(n - 1, n);
    visible = visible.SubString(0, n - 1);
    --n;
    // Down to the scroll index itself: a point left of the first shown
    // character's middle lands before it.
    if (TextWidth(visible) + TextWidth(last) / 2 + 4 >= offset && i - 1 >= mScroll) {
      --i;
    } else {
      break;
    }
  }
  return i;
}

TTextField::TRange TTextField::WordRangeAt(int32_t index) const {
  // No character stands before index 0, so the range there is empty.
  if (index <= 0) return TRange{0, 0};
  const TString& text = mEditBuffer.Value();
  index = std::min(index, text.Length());
  int32_t start = index;
  int32_t end = index;
  // The character before the index decides whether a word or a run of separators is taken. At
  // index 4 of "ab cd" that is the c, and the range becomes 3 to 5.
  const bool separators = IsWordSeparatorChar(text.CharAt(index - 1));
  while (start > 0 && IsWordSeparatorChar(text.CharAt(start - 1)) == separators) --start;
  while (end < text.Length() && IsWordSeparatorChar(text.CharAt(end)) == separators) ++end;
  return TRange{start, end};
}

void TTextField::ScrollToCursor() {
  const TString text = Text();
  const int32_t width = VisibleWidth();
  auto widthFrom = [&](int32_t from, int32_t to) { return TextWidth(text.SubString(from, to)); };
  // Moves the scroll back while the rest of the text would still fit with one more character, so
  // that no room stays unused on the right after a deletion.
  if (mScroll > 0 && widthFrom(mScroll - 1, -1) < width) {
    --mScroll;
    while (mScroll > 0 && widthFrom(mScroll - 1, -1) < width) --mScroll;
  }
  // A cursor before the visible part becomes its first character.
  if (mScroll >= mCursor) {
    mScroll = mCursor;
    return;
  }
  if (widthFrom(mScroll, mCursor) < width) return;
  // The cursor lies beyond the right edge, so the smallest scroll that still shows it is sought
  // backwards from it. The loop goes one character too far and the last line takes that back: with
  // characters 8 wide, width 40 and cursor 10 it stops at 5, where the text measures 40, and the
  // scroll becomes 6.
  mScroll = mCursor;
  while (mScroll > 0 && widthFrom(mScroll, mCursor) < width) --mScroll;
  if (widthFrom(mScroll, mCursor) >= width) ++mScroll;
}

void TTextField::RestartBlink() {
  mBlinkStart = GuiClockNow();
  mCursorShown = true;
}

// ---- keys

bool TTextField::OnKeyboardEvent(const TKeyboardKey& key, int32_t released, bool repeat) {
  if (mReadOnly || !IsEditing()) return false;
  if (key.IsModifierKey()) return true;
  mSelecting = false;
  if (mpKeyHandler) {
    // The handler may destroy the field.
    const TWeakPtr<TTextField> self(this);
    if (mpKeyHandler(mpKeyHandlerObject, key, released, repeat)) {
      if (TTextField* field = self.Get()) field->RestartBlink();
      return true;
    }
    // With the field gone no member may be touched any more, so the key counts as handled.
    if (!self.Get()) return true;
  }
  if (released) return true;
  const char16_t lower = ToLowerChar(key.CharCode());
  // Undo and redo return before RecordHistory, so they add no entries of their own.
  if (key.Modifiers() == kKeyModifierControl && lower == u'z') {
    Undo();
    return true;
  }
  if ((key.Modifiers() == kKeyModifierControl && lower == u'y') ||
      (key.Modifiers() == (kKeyModifierControl | kKeyModifierShift) && lower == u'z')) {
    Redo();
    return true;
  }
  if (IsPlainKey(key, kKeyCodeReturn) || IsPlainKey(key, kKeyCodeNumpadEnter)) {
    // Repeats are swallowed, so a key still held down from before the edit cannot end it at once.
    if (!repeat) EndEditing();
    return true;
  }
  if (IsPlainKey(key, kKeyCodeEscape)) {
    if (!repeat) CancelEditing();
    return true;
  }
  const TPtr<TTextField> keep(this);
  bool keepSelection = key.IsNavigationKey() && (key.Modifiers() & kKeyModifierShift) != 0;
  TString text = mEditBuffer.Value();
  RecordHistory();
  // Works on a copy of the text and may leave the cursor outside it: the left key at 0 gives -1.
  // ClampPositions is called below in its own right, because a mere cursor move leaves the
  // buffer's text as it was.
  ApplyKey(key, repeat, text, keepSelection);
  mEditBuffer.SetValue(text);
  ClampPositions();
  // Bringing the anchor to the cursor is what ends a selection. ApplyKey sets keepSelection for
  // keys that must leave it standing, such as copy and select all.
  if (!keepSelection) mAnchor = mCursor;
  ScrollToCursor();
  RestartBlink();
  RememberLatestState();
  if (mLiveUpdate) {
    if (TValue<TString>* value = mValue.Get()) value->SetValue(mEditBuffer.Value());
  }
  Invalidate();
  return true;
}

void TTextField::ApplyKey(const TKeyboardKey& key, bool repeat, TString& text,
                          bool& keepSelection) {
  const bool control = (key.Modifiers() & kKeyModifierControl) != 0;
  const bool alt = (key.Modifiers() & kKeyModifierAlt) != 0;
  const bool shift = (key.Modifiers() & kKeyModifierShift) != 0;
  const bool ignoredRepeat = mNoKeyRepeat && repeat;
  const int32_t length = text.Length();
  switch (key.KeyCode()) {
    case kFieldKeyLeft:
      if (control) {
        mCursor = std::max(text.FindWordBoundary(mCursor, true), 0);
      } else if (HasSelection() && !shift) {
        // Without shift an arrow only collapses the selection to the side it points to: with 2 to
        // 5 selected, left goes to 2 and right goes to 5.
        mCursor = mAnchor = std::min(mCursor, mAnchor);
      } else {
        --mCursor;
      }
      return;
    case kFieldKeyRight:
      if (control) {
        const int32_t boundary = text.FindWordBoundary(mCursor, false);
        // A boundary that is negative or beyond the text stands for the end of the text.
        mCursor = boundary < 0 || boundary > length ? length : boundary;
      } else if (HasSelection() && !shift) {
        mCursor = mAnchor = std::max(mCursor, mAnchor);
      } else {
        ++mCursor;
      }
      return;
    case kKeyCodeHome: mCursor = 0; return;
    case kKeyCodeEnd: mCursor = length; return;
    case kKeyCodeDelete:
      if (ignoredRepeat) {
        // A swallowed repeat changes nothing, and so the selection must survive it as well.
        keepSelection = true;
      } else if (HasSelection()) {
        DeleteSelection(text);
      } else if (mCursor < length) {
        const int32_t boundary = control ? text.FindWordBoundary(mCursor, false) : mCursor + 1;
        text.RemoveRange(mCursor, boundary < 0 || boundary > length ? length : boundary);
      }
      return;
    case kKeyCodeBack:
      if (ignoredRepeat) {
        keepSelection = true;
      } else if (HasSelection()) {
        DeleteSelection(text);
      } else if (mCursor > 0) {
        const int32_t from =
            control ? std::max(text.FindWordBoundary(mCursor, true), 0) : mCursor - 1;
        text.RemoveRange(from, mCursor);
        mCursor = from;
      }
      return;
    default: break;
  }
  // Control together with Alt goes on to the typing below, because AltGr on Windows reports both
  // and produces characters on many keyboard layouts.
  if (control && !alt && key.HasCharacter()) {
    switch (ToLowerChar(key.CharCode())) {
      case u'a':
        // SelectAll measures the edit buffer, which still equals the text here because nothing has
        // changed the copy yet.
        SelectAll();
        keepSelection = true;
        return;
      case u'c':
        if (HasSelection()) CopySelection(text);
        keepSelection = true;
        return;
      case u'k':
        // Takes the whole text, whatever is selected; the caller then moves the anchor to the
        // cursor at 0.
        TClipboard::SetTextContent(TClipboard::TextSlot(), text);
        text = TString();
        mCursor = 0;
        return;
      case u'v':
        if (!ignoredRepeat) Paste(text);
        return;
      case u'x':
        if (HasSelection()) {
          CopySelection(text);
          DeleteSelection(text);
        }
        return;
      default: return;
    }
  }
  // A key that types nothing leaves the selection alone. Tab has to be named, as it is let through
  // although it need not count as a character key.
  if ((!key.IsCharacterKeyCode() && key.KeyCode() != kKeyCodeTab) ||
      (mNumeric && !key.IsNumericInputKey()) || ignoredRepeat) {
    keepSelection = true;
    return;
  }
  DeleteSelection(text);
  if (key.KeyCode() == kKeyCodeTab) {
    text.Insert(mCursor, TString(u"  "));
    // Right to left the cursor stays in front of what was inserted, here and for a single
    // character below.
    if (!IsRightToLeft()) mCursor += 2;
    return;
  }
  char16_t character = key.StoredCharacter();
  if (character == 0) return;
  if (mUpperCase) character = ToUpperChar(character);
  text.InsertChar(mCursor, character);
  if (!IsRightToLeft()) ++mCursor;
}

void TTextField::DeleteSelection(TString& text) {
  const int32_t from = std::min(mCursor, mAnchor);
  const int32_t to = std::max(mCursor, mAnchor);
  if (from != to) text.RemoveRange(from, to);
  // The cursor ends where the removed text began, which is where the callers insert. Without a
  // selection both indices already stand there.
  mCursor = mAnchor = from;
}

void TTextField::CopySelection(const TString& text) const {
  const int32_t from = std::min(mCursor, mAnchor);
  const int32_t to = std::max(mCursor, mAnchor);
  TClipboard::SetTextContent(TClipboard::TextSlot(), text.SubString(from, to));
}

void TTextField::Paste(TString& text) {
  const TString pasted = ClipboardTextAsLine();
  if (mNumeric) {
    // The pasted text passes through a float and back, so "12.50" arrives as "12.5". It replaces
    // the whole text and not just the selection.
    text = FloatToString(StringToFloatOrZero(pasted), TString(kNumberFormat));
    mScroll = 0;
    mCursor = text.Length();
    return;
  }
  DeleteSelection(text);
  text.Insert(mCursor, pasted);
  // The scroll starts over at 0, and the caller's ScrollToCursor moves it as far as the cursor
  // then needs.
  mScroll = 0;
  mCursor += pasted.Length();
}

// ---- history

TTextField::TTextFieldHistory TTextField::CurrentState() const {
  return TTextFieldHistory{mEditBuffer.Value(), mCursor, mScroll, mAnchor};
}

void TTextField::RestoreState(const TTextFieldHistory& state) {
  mEditBuffer.SetValue(state.mText);
  mCursor = state.mCursor;
  mScroll = state.mScroll;
  mAnchor = state.mAnchor;
  ClampPositions();
}

void TTextField::RecordHistory() {
  // Runs before a change, so an entry holds the text as it was. Cursor moves alone add none, and
  // entries from the index on, left over by an undo, are cut off before a new one is added.
  // Starting from "abc", typing d and then e stores "abc" and "abcd" and leaves the index at 2.
  if (mEditBuffer.Value() != mLastState.mText) {
    while (mHistory.Count() > mHistoryIndex) mHistory.RemoveLast();
    mHistory.Append(CurrentState());
    ++mHistoryIndex;
  }
  mLastState = CurrentState();
}

void TTextField::Undo() {
  if (mHistory.IsEmpty()) return;
  // After those two keys, undo restores "abcd" and then "abc". With the index at 0, one more
  // returns to the value's text and selects all of it.
  if (mHistoryIndex > 0) {
    --mHistoryIndex;
    RestoreState(mHistory[mHistoryIndex]);
  } else {
    if (const TValue<TString>* value = mValue.Get()) mEditBuffer.SetValue(value->Value());
    SelectAll();
  }
  Invalidate();
}

void TTextField::Redo() {
  // The list holds states from before a change, so the newest one is kept apart in mLatestState
  // and counts as the step behind the last entry. With two entries and the index at 0, redo
  // restores entry 1 and then mLatestState.
  const int32_t next = mHistoryIndex + 1;
  if (next < mHistory.Count()) {
    mHistoryIndex = next;
    RestoreState(mHistory[next]);
  } else if (next == mHistory.Count()) {
    mHistoryIndex = next;
    RestoreState(mLatestState);
  }
  Invalidate();
}

void TTextField::ClearHistory() {
  mHistory.ClearCount();
  mHistoryIndex = 0;
  // The history lives for one edit: the next one starts from nothing.
  mLastState = TTextFieldHistory();
  mLatestState = TTextFieldHistory();
}

// ---- mouse

bool TTextField::WantsMouseCapture(int32_t /*x*/, int32_t /*y*/, int32_t /*flags*/) {
  return !mReadOnly;
}

void TTextField::OnCaptureEnded(int32_t /*x*/, int32_t /*y*/, int32_t /*flags*/) {
  mSelecting = false;
  mEnteredByClick = false;
}

bool TTextField::OnMouseDown(int32_t x, int32_t /*y*/, int32_t flags) {
  if (!IsEditing()) return false;
  // Passed over for the press that began the edit, and for a further press while a selection is
  // being dragged.
  if (!mEnteredByClick && !mSelecting) {
    mSelecting = true;
    const int32_t index = CharIndexAtX(x);
    const bool shift = (flags & kMouseFlagShift) != 0;
    // With shift only the cursor moves and the selection stretches from the old anchor; otherwise
    // both go to the pressed index. If nothing would move, nothing is redrawn.
    if (shift ? mCursor != index : (mAnchor != index || mCursor != index)) {
      if (!shift) mAnchor = index;
      mCursor = index;
      Invalidate();
    }
  }
  mEnteredByClick = false;
  return true;
}

bool TTextField::OnMouseDrag(int32_t x, int32_t /*y*/, int32_t /*flags*/) {
  if (!IsEditing()) return false;
  if (mSelecting) {
    const int32_t index = CharIndexAtX(x);
    if (index != mCursor) {
      mCursor = index;
      Invalidate();
    }
  }
  return true;
}

bool TTextField::OnMouseUp(int32_t /*x*/, int32_t /*y*/, int32_t flags) {
  if (!IsEditing()) return false;
  if ((flags & kMouseFlagRepeated) == 0) {
    mSelecting = false;
    mEnteredByClick = false;
  }
  return true;
}

bool TTextField::OnMouseDoubleClick(int32_t x, int32_t /*y*/, int32_t /*flags*/) {
  if (!IsEditing()) return false;
  const TRange word = WordRangeAt(CharIndexAtX(x));
  const int32_t anchor = IsRightToLeft() ? word.mEnd : word.mStart;
  const int32_t cursor = IsRightToLeft() ? word.mStart : word.mEnd;
  if (anchor != mAnchor || cursor != mCursor) {
    mAnchor = anchor;
    mCursor = cursor;
    Invalidate();
  }
  // Otherwise a drag before the button is released would pull the cursor away from the end of the
  // word.
  mSelecting = false;
  mEnteredByClick = false;
  return true;
}

// ---- timer and drawing

void TTextField::OnTimer() {
  if (!IsShownInTree() || !IsEditing()) return;
  const uint64_t now = GuiClockNow();
  if (now - mBlinkStart > kBlinkMs) {
    mBlinkStart = now;
    mCursorShown = !mCursorShown;
    const TPoint point = CursorPoint();
    // Only the narrow strip of the cursor changes, so the rest of the field is not redrawn.
    InvalidateAbsoluteRect(TRect{point.mX, point.mY, 2, CursorHeight()});
  }
  if (now - mScrollStart > kAutoScrollMs) {
    mScrollStart = now;
    if (!mSelecting) return;
    // A pointer held still outside the field sends no drag events, so the timer reads its last
    // known place and scrolls one character per pass.
    const int32_t mouseX = LastMousePoint().mX;
    const int32_t left = AbsoluteOrigin().mX;
    bool scrolled = false;
    // On the left the scroll ends at index 0, on the right as soon as the text from mScroll on is
    // narrower than the visible width.
    if (mouseX < left && mScroll > 0) {
      --mScroll;
      scrolled = true;
    } else if (mouseX > left + Width() && VisibleText().Length() < mEditBuffer.Value().Length() &&
               TextWidth(mEditBuffer.Value().SubString(mScroll)) >= VisibleWidth()) {
      ++mScroll;
      scrolled = true;
    }
    if (scrolled) {
      // Outside the field this gives the first or the last visible position, so the selection
      // grows along with the scroll.
      mCursor = CharIndexAtX(mouseX);
      Invalidate();
    }
  }
}

void TTextField::Draw(TSurface& surface) {
  const TFontRole role = FontRole();
  const TColor caption = mpBackground->CaptionColor();
  if (!IsEditing()) {
    const TValue<TString>* value = mValue.Get();
    // Outside an edit the background's caption shows the text, which leaves only the placeholder
    // of an empty value to draw here.
    if (mPlaceholderText.IsEmpty() || !value || !value->Value().IsEmpty()) return;
    const TSkin* skin = TSkin::Instance();
    TSkinColors* colors = TSkinColors::Instance();
    if (!skin || !colors) return;
    const TColor back = colors->MainColor(0).Value();
    // This is the mean of the two channels: 200 and 50 give 250 * 128 >> 8 = 125, halfway between
    // caption and background.
    auto mix = [](int a, int b) { return std::clamp((a + b) * 128 >> 8, 0, 255); };
    const TColor dim(mix(caption.mRed, back.mRed), mix(caption.mGreen, back.mGreen),
                     mix(caption.mBlue, back.mBlue));
    skin->DrawText(surface, AbsoluteRect(), FitTextToWidth(mPlaceholderText, Width() - 2, role), 0,
                   dim, role);
    return;
  }
  const TString visible = VisibleText();
  const TPoint origin = TextOrigin();
  // From here on both ends count from the first visible character: with scroll 3, a selection from
  // 5 to 8 becomes 2 to 5.
  int32_t s = std::min(mCursor, mAnchor) - mScroll;
  int32_t e = std::max(mCursor, mAnchor) - mScroll;
  if (e < 0 || s >= visible.Length() || s == e) {
    surface.DrawText(origin, visible, caption, role);
  } else {
    // A selection that runs out of the visible part is cut to it: 1 to 6 at scroll 3 gives -2 to 3
    // and is drawn from 0 to 3.
    s = std::max(s, 0);
    e = std::min(e, visible.Length());
    const TString before = visible.SubString(0, s);
    const TString selected = visible.SubString(s, e);
    surface.DrawText(origin, before, caption, role);
    // Each piece starts where the measured width of the one before it ends, so the fill and the
    // selected text share the same left edge.
    const int32_t x1 = origin.mX + TextWidth(before);
    const int32_t selectedWidth = TextWidth(selected);
    surface.FillRect(TRect{x1, origin.mY, selectedWidth, CursorHeight()}, SelectionBackColor(),
                     1.0f);
    surface.DrawText(TPoint{x1, origin.mY}, selected, SelectionTextColor(), role);
    surface.DrawText(TPoint{x1 + selectedWidth, origin.mY}, visible.SubString(e), caption, role);
  }
  if (mCursorShown) {
    if (const TSkin* skin = TSkin::Instance())
      skin->DrawCaret(surface, CursorPoint(), CursorHeight());
  }
}

}  // namespace velmora
