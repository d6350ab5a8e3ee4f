/*
 * Implements a drop-down chooser bound to an integer value, and a look-alike that shows a text
 * value and passes clicks and steps to handlers. In the chooser, the step buttons and the wheel
 * compute a new index and hand it to SelectIndex, which writes the value; the value's notification
 * then redraws the control. Entries are texts, bitmaps or both, and changes to them end in
 * EntriesChanged, which updates the arrow button and an open popup. The popup's rectangle is
 * worked out from the control's place and the monitor's work area. Both controls share the helpers
 * for button layout, visibility and enabling.
 */
#include "gui/views/PopUpMenu.h"

#include <algorithm>

#include "foundation/product/ProductMacros.h"
#include "gui/platform/graphport/TextFitting.h"
#include "gui/platform/surface/Surface.h"
#include "gui/platform/windows/GraphPortPrefs.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/views/Button.h"
#include "gui/views/IncDecButtonPair.h"
#include "gui/views/ViewWindow.h"

namespace velmora {

namespace {

constexpr int32_t kArrowButtonSide = 18;

// The drop-down arrow of popup menus and their look-alikes: square, hidden
// until entries show it, repeating while held.
TPtr<TButton> NewDropDownArrowButton() {
  const TPtr<TButton> button(new TButton());
  const TString path(u"Icons/ArrowDown.bmp");
  button->SetBitmaps(TPtr<TBitmap>(LoadSkinBitmap<TRecolorableBitmap>(path)),
                     TPtr<TBitmap>(LoadSkinBitmap<TRecolorableBitmap>(path)), true);
  button->SetSize(kArrowButtonSide, kArrowButtonSide);
  button->SetAutoRepeat(true);
  return button;
}

// The arrow pair at the left, centred vertically, and the square arrow
// button at the right end.
void LayOutChooserChildren(TView& control, TView* stepButtons, TView* arrowButton) {
  if (stepButtons) {
    stepButtons->SetPosition(1, (control.Height() - stepButtons->Height()) / 2);
  }
  if (arrowButton) {
    // The side follows the control's height: a control of 60 x 18 gets an 18 x 18 button at x =
    // 42.
    arrowButton->SetSize(control.Height(), control.Height());
    arrowButton->SetPosition(control.Width() - control.Height(), 0);
  }
}

// Null counts as hidden, so layout and drawing also work while a control has no such child.
bool IsShownChild(const TView* view) { return view && view->IsVisible(); }

int32_t ShownWidth(const TView* view) { return IsShownChild(view) ? view->Width() : 0; }

// Step buttons work while stepping is on and the control is enabled; the
// arrow button follows the control.
void EnableChooserChildren(bool enabled, bool stepping, TControl* stepButtons,
                           TControl* arrowButton) {
  if (stepButtons) stepButtons->SetEnabled(enabled && stepping);
  if (arrowButton) arrowButton->SetEnabled(enabled);
}

TColor ThemeColor(TSkinColors::TMainColor color) { return MainThemeColor(color); }

// Where the screen is unknown (no monitor service installed), a popup
// opens below its control at its full height.
TRect PopupWorkAreaAt(const TPoint& point) {
  // The middle of this area lies at y = 1048576, far below real controls, so the test for the
  // lower half fails and the popup opens downwards. The rectangle stays in force when
  // KnownWorkAreaAt leaves it alone.
  TRect area{-(1 << 20), 0, 1 << 21, 1 << 21};
  KnownWorkAreaAt(point, area);
  return area;
}

}  // namespace

// ---- TPopUpMenu

TPopUpMenu::TPopUpMenu() = default;

TPopUpMenu::TPopUpMenu(TValue<int>* value) { SetValue(value); }

TPopUpMenu::~TPopUpMenu() {
  // The value is held weakly and may be gone before the menu; only a living one has an observer to
  // remove.
  if (TValue<int>* value = mValue.Get()) {
    value->RemoveObserver(this, &TPopUpMenu::OnValueChanged);
  }
}

void TPopUpMenu::OnRemovedFromParent() {
  // A menu taken out of its window closes its popup. (A dying window takes
  // its popups along itself.)
  if (const TPtr<TViewWindow> window = mPopupWindow.Get()) window->Destroy();
}

void TPopUpMenu::SetValue(TValue<int>* value) {
  // Null is accepted: SelectedIndex then answers -1 and SelectIndex does nothing.
  mValue = value;
  if (value) value->AddObserver(this, &TPopUpMenu::OnValueChanged, kDeliverDirect);
  BuildChildren();
}

void TPopUpMenu::OnValueChanged(TObservable*, TNotificationKind kind) {
  // Draw reads the value itself, so a redraw makes sense once the new value is in place.
  if (kind == kNotifyAfterChange) Invalidate();
}

// Sets the defaults before the children are made, because the buttons' visibility is taken from
// them. The placeholder text has to be known before PutBackNoEntryText copies it into the entry
// lists.
void TPopUpMenu::BuildChildren() {
  mPopupSearch = false;
  mSeparatorAfterFirst = false;
  mSeparatorBeforeLast = false;
  mArrowButtonAllowed = true;
  mStepButtonsVisible = false;
  mSteppingEnabled = true;
  mNoEntryText = ExpandProductMacros(TString(u"None"));
  PutBackNoEntryText();
  // The placeholder sits in the lists like an entry, so EntryCount answers 1; this flag is what
  // tells it from a real one and keeps SelectIndex from storing its index.
  mHasEntries = false;

  mpStepButtons = new TIncDecButtonPair();
  mpStepButtons->HideBackground();
  // The buttons belong to the menu and keep these handlers. A weak pointer avoids a cycle of
  // references that would keep the menu alive, and a handler that runs late finds null.
  TWeakPtr<TPopUpMenu> self(this);
  mpStepButtons->SetClickHandlers(
      [self] {
        if (TPopUpMenu* menu = self.Get()) menu->StepNext(false);
      },
      [self] {
        if (TPopUpMenu* menu = self.Get()) menu->StepPrevious(false);
      });
  mpStepButtons->SetRightClickHandlers(
      [self] {
        if (TPopUpMenu* menu = self.Get()) menu->StepNext(true);
      },
      [self] {
        if (TPopUpMenu* menu = self.Get()) menu->StepPrevious(true);
      });
  mpStepButtons->SetVisible(mStepButtonsVisible);
  AddChild(mpStepButtons);

  mpArrowButton = NewDropDownArrowButton();
  mpArrowButton->SetVisible(false);
  mpArrowButton->SetClickedCallback([self] {
    if (TPopUpMenu* menu = self.Get()) menu->OpenPopup();
  });
  AddChild(mpArrowButton);

  OnSkinChanged();
  // Comes after both buttons exist, since the layout passes over missing ones.
  SetSize(60, 18);
}

// ---- entries

int32_t TPopUpMenu::EntryCount() const {
  // Texts decide the count when there are any; bitmaps count only in a menu without texts.
  return mNames.Count() > 0 ? mNames.Count() : mEntryBitmaps.Count();
}

int32_t TPopUpMenu::SelectedIndex() const {
  const TValue<int>* value = mValue.Get();
  return value ? value->Value() : -1;
}

// The index is not checked here, so callers bring it into range first. Without real entries the
// value keeps what it had.
void TPopUpMenu::SelectIndex(int32_t index) {
  TValue<int>* value = mValue.Get();
  if (mHasEntries && value) value->SetValue(index);
}

TStringList TPopUpMenu::PopupEntryTexts() const {
  // A menu of bitmaps alone answers one empty text per bitmap, so that the number of texts still
  // equals the number of rows.
  if (mNames.Count() > 0 || mEntryBitmaps.Count() == 0) return mNames;
  TStringList texts;
  for (int32_t i = 0; i < mEntryBitmaps.Count(); ++i) texts.Append(TString());
  return texts;
}

void TPopUpMenu::PutBackNoEntryText() {
  mNames.ClearCount();
  mDisplayNames.ClearCount();
  mNames.Append(mNoEntryText);
  mDisplayNames.Append(mNoEntryText);
}

void TPopUpMenu::SetEntries(const TStringList& names, const TStringList& displayNames) {
  // The display names appear in the closed control, while the popup rows, the popup's width and
  // the tooltip use the names.
  const TStringList& shown = displayNames.IsEmpty() ? names : displayNames;
  // A real single entry that reads like the placeholder still counts.
  if (names == mNames && shown == mDisplayNames && mEntryBitmaps.IsEmpty() &&
      mHasEntries == !names.IsEmpty()) {
    return;
  }
  mNames = names;
  mDisplayNames = shown;
  mEntryBitmaps.ClearCount();
  // Taken from the given list, because the placeholder put back next makes mNames non-empty again.
  mHasEntries = !names.IsEmpty();
  if (!mHasEntries) PutBackNoEntryText();
  // Passes the given count, which is 0 when the placeholder stands in.
  EntriesChanged(names.Count());
}

void TPopUpMenu::SetEntryBitmaps(const TList<TPtr<TBitmap>>& bitmaps) {
  // The same bitmaps count as unchanged only if no texts are shown beside them; a menu that has
  // texts must drop them first.
  if (bitmaps == mEntryBitmaps && mNames.IsEmpty()) return;
  mNames.ClearCount();
  mDisplayNames.ClearCount();
  mEntryBitmaps = bitmaps;
  mHasEntries = !bitmaps.IsEmpty();
  if (!mHasEntries) PutBackNoEntryText();
  EntriesChanged(bitmaps.Count());
}

void TPopUpMenu::SetBitmapEntries(const TList<TPtr<TBitmap>>& bitmaps, const TStringList& names,
                                  const TStringList& displayNames) {
  // Nothing is compared with the earlier entries, so each call refreshes an open popup and
  // redraws.
  mEntryBitmaps = bitmaps;
  mNames = names;
  mDisplayNames = displayNames.IsEmpty() ? names : displayNames;
  mHasEntries = !names.IsEmpty();
  EntriesChanged(bitmaps.Count());
}

void TPopUpMenu::EntriesChanged(int32_t arrowEntries) {
  // With a single entry there is nothing to choose between, so the arrow needs at least two.
  // HideArrowButton clears the permission, and later entry changes then leave the arrow hidden.
  if (mpArrowButton) mpArrowButton->SetVisible(mArrowButtonAllowed && arrowEntries > 1);
  RefreshOpenPopup();
  Invalidate();
}

void TPopUpMenu::SetNoEntryText(const TString& text) {
  if (text == mNoEntryText) return;
  mNoEntryText = text;
  Invalidate();
}

void TPopUpMenu::SetStepButtonsVisible(bool visible) {
  if (visible == mStepButtonsVisible) return;
  mStepButtonsVisible = visible;
  if (mpStepButtons) mpStepButtons->SetVisible(visible);
  Invalidate();
}

void TPopUpMenu::HideArrowButton() {
  mArrowButtonAllowed = false;
  if (mpArrowButton) mpArrowButton->SetVisible(false);
}

// ---- stepping

void TPopUpMenu::StepNext(bool rightButton) {
  // The select handler runs foreign code that may release the menu; the reference keeps it valid
  // to the end of the step.
  const TPtr<TPopUpMenu> keep(this);
  NotifySelect(rightButton);
  // Read after the handler has run, since the handler may have changed the entries.
  const int32_t count = EntryCount();
  if (count < 1) return;
  // Wide: a stored index at the type's limit must not wrap.
  const int64_t current = SelectedIndex();
  // Wraps at the end: with 3 entries, 1 goes to 2 and 2 goes to 0. A negative index, meaning no
  // selection, goes to the first entry.
  SelectIndex(current < 0 ? 0 : static_cast<int32_t>((current + 1) % count));
}

void TPopUpMenu::StepPrevious(bool rightButton) {
  const TPtr<TPopUpMenu> keep(this);
  NotifySelect(rightButton);
  const int32_t count = EntryCount();
  if (count < 1) return;
  const int64_t current = SelectedIndex();
  // Adding the count keeps the left side of the remainder from going negative: with 3 entries, 0
  // gives (0 + 3 - 1) % 3 = 2. No selection goes to the last entry.
  SelectIndex(current < 0 ? count - 1 : static_cast<int32_t>((current + count - 1) % count));
}

bool TPopUpMenu::CanStepByWheel() const {
  // The placeholder counts as one entry, so a menu without real entries fails the last test and
  // leaves the wheel event unhandled.
  return IsEnabled() && mSteppingEnabled && !IsPopupOpen() && EntryCount() >= 2;
}

bool TPopUpMenu::OnMouseWheelUp(int32_t, int32_t, int32_t) {
  if (!CanStepByWheel()) return false;
  // Unlike the step buttons, the wheel stops at the ends and does not call the select handler.
  // Index 0 stays 0, and -1 becomes 0 too.
  SelectIndex(static_cast<int32_t>(std::max<int64_t>(int64_t{SelectedIndex()} - 1, 0)));
  return true;
}

bool TPopUpMenu::OnMouseWheelDown(int32_t, int32_t, int32_t) {
  if (!CanStepByWheel()) return false;
  SelectIndex(
      static_cast<int32_t>(std::min<int64_t>(int64_t{SelectedIndex()} + 1, EntryCount() - 1)));
  return true;
}

// ---- the popup's size and place

int32_t TPopUpMenu::PopupHeight(const TPopupScreen& screen) const {
  const TRect& area = screen.mWorkArea;
  const int32_t count = EntryCount();
  // The search field in the popup is as high as the control itself.
  const int32_t search = mPopupSearch ? Height() : 0;
  const int32_t needed = kPopupRowHeight * count + search;
  const int32_t top = screen.mClientOrigin.mY + AbsoluteOrigin().mY;
  int32_t rows = 0;
  // A control in the lower half of the work area opens its popup upwards. PopupPosition makes the
  // same test, and the two must agree or the height would be fitted to the wrong side.
  if (top > area.mY + area.mHeight / 2) {
    // The space below is the smaller side here, so a height that fits there also fits above. In an
    // area from 0 to 1000 with the control at 600, a height of 300 passes; one of 500 goes on to
    // the row limit, computed from the 600 above.
    if (top + needed <= area.mY + area.mHeight) return needed;
    rows = (top - area.mY - search) / kPopupRowHeight - 1;
  } else {
    if (top - needed > area.mY) return needed;
    rows = (area.mY + area.mHeight - top - search) / kPopupRowHeight - 1;
  }
  // Gives whole rows, no more than there are entries and not fewer than 0; with no room for rows
  // only the search field's height remains.
  return std::max(std::min(count, rows), 0) * kPopupRowHeight + search;
}

int32_t TPopUpMenu::PopupWidth(const TPopupScreen& screen, int32_t visibleRows) const {
  int32_t width = 0;
  if (!mEntryBitmaps.IsEmpty()) {
    int32_t widest = 0;
    for (const TPtr<TBitmap>& bitmap : mEntryBitmaps) {
      widest = std::max(widest, SafeBitmapSize(bitmap.Get()).mWidth);
    }
    // Bitmap and text stand side by side, so their widths add up: a widest bitmap of 40 and a
    // widest text of 90 need 44 + 96 = 140.
    width += widest + 4;
  }
  if (!mNames.IsEmpty()) {
    int32_t widest = 0;
    for (const TString& name : mNames) {
      widest = std::max(widest, TextWidthInRole(name, TFontRole::kStandard));
    }
    width += widest + 6;
  }
  // Rows that don't all fit call for a scroll bar, which is why the height has to be settled
  // before the width.
  if (visibleRows < EntryCount()) width += kScrollBarWidth;
  width = std::max(width, Width());
  // The upper limit is applied last and so wins over the control's own width: a work area 1920
  // wide allows 1440.
  return std::min(width, screen.mWorkArea.mWidth * 3 / 4);
}

// The work area is in screen coordinates and the result in those of the window's client area, so
// the client origin is added for the comparisons and subtracted from the answer.
TPoint TPopUpMenu::PopupPosition(const TPopupScreen& screen, int32_t width, int32_t height) const {
  const TRect& area = screen.mWorkArea;
  const TPoint origin = AbsoluteOrigin();
  const TPoint& client = screen.mClientOrigin;
  const int32_t top = client.mY + origin.mY;
  const int32_t y = top > area.mY + area.mHeight / 2 ? origin.mY - height : origin.mY + Height();
  int32_t x = origin.mX;
  if (client.mX + origin.mX + width > area.mX + area.mWidth) {
    // With the work area ending at 1920, the client area at 100, the control at 1700 and a width
    // of 200, the right end would be at 2000, so x becomes 1920 - 200 - 100 = 1620.
    x = area.mX + area.mWidth - width - client.mX;
  } else if (client.mX + origin.mX < area.mX) {
    x = area.mX - client.mX;
  }
  return TPoint{x, y};
}

TRect TPopUpMenu::PopupClientRect(const TPopupScreen& screen) const {
  // The order matters: the height decides the visible rows, those decide whether the width
  // includes a scroll bar, and the position needs both.
  const int32_t height = PopupHeight(screen);
  const int32_t width = PopupWidth(screen, PopupVisibleRows(height));
  const TPoint position = PopupPosition(screen, width, height);
  // Back to screen coordinates, with one pixel taken off at the left and at the right.
  return TRect{screen.mClientOrigin.mX + position.mX + 1, screen.mClientOrigin.mY + position.mY,
               width - 2, height};
}

TPopupScreen TPopUpMenu::ScreenOfControl() const {
  TPopupScreen screen;
  TMainFrameView* frame = MainFrame();
  TViewWindow* window = frame ? frame->Window() : nullptr;
  // Without a window the client origin keeps its initial value.
  if (window) screen.mClientOrigin = window->ClientPosition();
  const TPoint origin = AbsoluteOrigin();
  // The probe point lies 8 pixels inside the control, so the monitor is chosen by the control's
  // own corner and not by that of the window.
  screen.mWorkArea = PopupWorkAreaAt(
      TPoint{screen.mClientOrigin.mX + origin.mX + 8, screen.mClientOrigin.mY + origin.mY + 8});
  return screen;
}

// ---- choosing

void TPopUpMenu::NotifySelect(bool rightButton) {
  if (!mSelectHandler) return;
  // The handler may replace itself.
  const TSelectHandler handler = mSelectHandler;
  handler(rightButton);
}

bool TPopUpMenu::OnMouseUp(int32_t, int32_t, int32_t flags) {
  // A release counts only if the control holds the capture, so a press that began elsewhere opens
  // nothing.
  if (!HoldsMouseCapture(this)) return false;
  // The later release of a double click is swallowed while the popup is open, so it does not call
  // OpenPopup again.
  if (IsRepeatedClick(flags) && IsPopupOpen()) return true;
  const TPtr<TPopUpMenu> keep(this);
  OpenPopup();
  // Asked again because opening the popup may already have moved the capture elsewhere.
  if (HoldsMouseCapture(this)) ReleaseMouseCapture(0, 0, 0);
  return true;
}

// ---- drawing

TBitmap* TPopUpMenu::CurrentBitmap() const {
  const int32_t index = SelectedIndex();
  // No selection and a stored index beyond the bitmaps both give null.
  return index >= 0 && index < mEntryBitmaps.Count() ? mEntryBitmaps[index].Get() : nullptr;
}

void TPopUpMenu::Draw(TSurface& surface) {
  TSkin* skin = TSkin::Instance();
  if (!skin) return;
  const TRect rect = AbsoluteRect();
  // The box is drawn with an empty text over the whole control; bitmap and text follow separately
  // in the space the buttons leave.
  skin->DrawChooserBox(surface, rect, rect, TString(), 0, true);
  TRect content = rect;
  const int32_t stepWidth = ShownWidth(mpStepButtons.Get());
  content.mX += stepWidth;
  content.mWidth -= stepWidth + ShownWidth(mpArrowButton.Get());
  if (content.mWidth <= 4) return;

  TColor color = ThemeColor(TSkinColors::kValueBoxFont);
  if (!IsEnabled()) color = DisabledMix(color, ThemeColor(TSkinColors::kButtonBack));
  if (TBitmap* bitmap = LoadableOrNull(CurrentBitmap())) {
    bitmap->SetColorKey(true, TColor{0, 0, 0});
    if (auto* recolorable = dynamic_cast<TRecolorableBitmap*>(bitmap)) {
      // Set at each drawing, because the popup rows draw the same bitmap objects in colours of
      // their own.
      recolorable->SetRecolorColors(color, ThemeColor(TSkinColors::kButtonBack));
    }
    content.mX += 2;
    content.mWidth -= 2;
    const TSurfaceSize size = SafeBitmapSize(bitmap);
    DrawBitmapSafely(bitmap, surface,
                     TPoint{content.mX + 1, content.mY + (content.mHeight - size.mHeight) / 2},
                     1.0f);
    // Leaves at least one pixel of width, so a bitmap wider than the control can't make the
    // remaining text area negative.
    const int32_t used = std::min(size.mWidth, content.mWidth - 1);
    content.mX += used;
    content.mWidth -= used;
  }
  if (mNames.IsEmpty()) return;
  const TRect inset = ShrunkRect(content, 2);
  const int32_t index = SelectedIndex();
  // An index without a display name, -1 included, shows the text for no entry.
  const TString& text =
      index >= 0 && index < mDisplayNames.Count() ? mDisplayNames[index] : mNoEntryText;
  skin->DrawText(surface, inset,
                 FitTextToWidth(text, std::max(inset.mWidth - 2, 0), TFontRole::kStandard), 0,
                 color, TFontRole::kStandard);
}

void TPopUpMenu::DrawPopupEntry(TSurface& surface, const TRect& rect, int32_t index, bool isCurrent,
                                bool isSelected) {
  const TColor font = ThemeColor(TSkinColors::kValueBoxFont);
  // Ordinary rows are dimmed and the current one is brightened by the same factor. The selection
  // colours are set last and so replace either.
  TColor text = DivideColor(font, 1.2f);
  TColor back = ThemeColor(TSkinColors::kValueBoxBack);
  if (isCurrent) text = ScaleColor(font, 1.2f);
  if (isSelected) {
    text = ThemeColor(TSkinColors::kSelectionFont);
    back = ThemeColor(TSkinColors::kSelectionBack);
  }
  surface.FillRect(rect, back, 1.0f);
  int32_t textX = rect.mX + 2;
  TBitmap* bitmap = index >= 0 && index < mEntryBitmaps.Count()
                        ? LoadableOrNull(mEntryBitmaps[index].Get())
                        : nullptr;
  if (bitmap) {
    bitmap->SetColorKey(true, TColor{0, 0, 0});
    if (auto* recolorable = dynamic_cast<TRecolorableBitmap*>(bitmap)) {
      recolorable->SetRecolorColors(text, back);
    }
    const TSurfaceSize size = SafeBitmapSize(bitmap);
    DrawBitmapSafely(bitmap, surface,
                     TPoint{rect.mX + 2, rect.mY + (rect.mHeight - size.mHeight) / 2}, 1.0f);
    // A bitmap 30 wide puts the text at 34 from the row's left edge. In a row 100 wide, a bitmap
    // of 97 moves it to 101, beyond the right edge, where the clipping below hides it.
    textX += size.mWidth > rect.mWidth - 4 ? rect.mWidth - 1 : size.mWidth + 2;
  }
  if (index >= 0 && index < mNames.Count()) {
    const TRect savedClip = surface.ClipRect();
    // The text is shortened to the row's width without regard to the bitmap before it, so the
    // clipping is what stops it at the row's right edge. The earlier clip rectangle is put back
    // afterwards.
    surface.SetClipRect(IntersectRects(savedClip, rect));
    surface.DrawText(TPoint{textX, rect.mY + 2},
                     FitTextToWidth(mNames[index], rect.mWidth - 2, TFontRole::kStandard), text,
                     TFontRole::kStandard);
    surface.SetClipRect(savedClip);
  }
  const int32_t count = EntryCount();
  // The line belongs to the row above the gap: with 5 entries, the one before the last is drawn at
  // index 3. With 2 entries both flags mean index 0, and a single entry gets no line.
  const bool separator = count > 1 && ((mSeparatorAfterFirst && index == 0) ||
                                       (mSeparatorBeforeLast && index == count - 2));
  if (separator) {
    const TColor line = BlendColors(ThemeColor(TSkinColors::kValueBoxBack), font, 128);
    surface.FillRect(TRect{rect.mX + 1, rect.mY + rect.mHeight - 1, rect.mWidth - 2, 1}, line,
                     1.0f);
  }
}

int32_t TPopUpMenu::TextWidth() const {
  // Follows the deductions Draw makes for buttons, bitmap and inset, so that ToolTip judges the
  // text by nearly the width it is drawn in. A change to the layout in Draw belongs here too.
  int32_t width = Width() - ShownWidth(mpStepButtons.Get());
  if (TBitmap* bitmap = CurrentBitmap()) {
    width = std::max(width - 2 - SafeBitmapSize(bitmap).mWidth, 1);
  }
  return width - ShownWidth(mpArrowButton.Get()) - 4;
}

TString TPopUpMenu::ToolTip() const {
  if (mNames.IsEmpty()) return TString();
  const int32_t index = SelectedIndex();
  const TString& name = index >= 0 && index < mNames.Count() ? mNames[index] : mNoEntryText;
  // A text that fits comes back unchanged and needs no tooltip; only a shortened one is given in
  // full.
  if (FitTextToWidth(name, TextWidth(), TFontRole::kStandard) == name) return TString();
  return name;
}

void TPopUpMenu::OnResized() {
  TControl::OnResized();
  LayOutChooserChildren(*this, mpStepButtons.Get(), mpArrowButton.Get());
}

void TPopUpMenu::OnEnabledChanged() {
  EnableChooserChildren(IsEnabled(), mSteppingEnabled, mpStepButtons.Get(), mpArrowButton.Get());
}

// ---- TPopUpMenuDummy

TPopUpMenuDummy::TPopUpMenuDummy(TConstValue<TString>* text, const THandler& clickHandler,
                                 int32_t mode)
    : mTextValue(text), mClickHandler(clickHandler), mMode(mode) {
  mpArrowButton = NewDropDownArrowButton();
  // Weak for the same reason as in the menu: the button is a child of this control and would
  // otherwise keep its owner alive.
  TWeakPtr<TPopUpMenuDummy> self(this);
  mpArrowButton->SetClickedCallback([self] {
    if (TPopUpMenuDummy* dummy = self.Get()) dummy->Click();
  });
  AddChild(mpArrowButton);
  // The text may be null; Draw then shows an empty one.
  if (text) text->AddObserver(this, &TPopUpMenuDummy::OnTextChanged, kDeliverDirect);
  SetSize(60, 18);
}

TPopUpMenuDummy::~TPopUpMenuDummy() {
  if (TConstValue<TString>* text = mTextValue.Get()) {
    text->RemoveObserver(this, &TPopUpMenuDummy::OnTextChanged);
  }
}

void TPopUpMenuDummy::OnTextChanged(TObservable*, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) Invalidate();
}

void TPopUpMenuDummy::Click() {
  // The handler may release this control, so it is held until the call returns.
  const TPtr<TPopUpMenuDummy> keep(this);
  if (mClickHandler) mClickHandler();
}

// Creates or removes the step buttons altogether instead of hiding them. Handlers and enabling are
// kept in the control's own fields, so a new pair starts with what was set while there was none.
void TPopUpMenuDummy::ToggleStepButtons() {
  if (mpStepButtons) {
    RemoveChild(mpStepButtons.Get());
    mpStepButtons = nullptr;
  } else {
    mpStepButtons = new TIncDecButtonPair();
    mpStepButtons->HideBackground();
    mpStepButtons->SetClickHandlers(mNextStepHandler, mPreviousStepHandler);
    mpStepButtons->SetEnabled(mSteppingEnabled && IsEnabled());
    AddChild(mpStepButtons);
  }
  // The size is unchanged, so the layout is run by hand to place a new pair.
  OnResized();
  Invalidate();
}

void TPopUpMenuDummy::SetStepButtonsEnabled(bool enabled) {
  if (enabled == mSteppingEnabled) return;
  mSteppingEnabled = enabled;
  if (mpStepButtons) mpStepButtons->SetEnabled(enabled && IsEnabled());
}

void TPopUpMenuDummy::SetStepHandlers(const THandler& next, const THandler& previous) {
  mNextStepHandler = next;
  mPreviousStepHandler = previous;
  // The handlers are stored above in any case; this passes them to a pair that already exists.
  if (mpStepButtons) mpStepButtons->SetClickHandlers(next, previous);
}

bool TPopUpMenuDummy::IsArrowVisible() const { return IsShownChild(mpArrowButton.Get()); }

void TPopUpMenuDummy::HideArrow() {
  if (!IsArrowVisible()) return;
  mpArrowButton->SetVisible(false);
  Invalidate();
}

bool TPopUpMenuDummy::OnMouseUp(int32_t, int32_t, int32_t) {
  if (!IsEnabled() || !HoldsMouseCapture(this)) return false;
  Click();
  return true;
}

bool TPopUpMenuDummy::OnMouseWheelUp(int32_t, int32_t, int32_t) {
  // Without a handler for this direction the event is reported as unhandled. Up means the previous
  // step, as in the menu.
  if (!IsEnabled() || !mSteppingEnabled || !mPreviousStepHandler) return false;
  const TPtr<TPopUpMenuDummy> keep(this);
  mPreviousStepHandler();
  return true;
}

bool TPopUpMenuDummy::OnMouseWheelDown(int32_t, int32_t, int32_t) {
  if (!IsEnabled() || !mSteppingEnabled || !mNextStepHandler) return false;
  const TPtr<TPopUpMenuDummy> keep(this);
  mNextStepHandler();
  return true;
}

void TPopUpMenuDummy::Draw(TSurface& surface) {
  TSkin* skin = TSkin::Instance();
  if (!skin) return;
  const TRect rect = AbsoluteRect();
  TRect content = rect;
  const int32_t stepWidth = ShownWidth(mpStepButtons.Get());
  content.mX += stepWidth;
  content.mWidth -= stepWidth + ShownWidth(mpArrowButton.Get());
  const TConstValue<TString>* value = mTextValue.Get();
  const TString text = value ? value->Value() : TString();
  // Mode 0 draws the chooser box with the text in it; any other mode draws the text alone, in a
  // colour that does not depend on the control being enabled.
  if (mMode == 0) {
    skin->DrawChooserBox(surface, rect, content, text, 0, IsEnabled());
  } else {
    skin->DrawText(surface, content, text, 0, ThemeColor(TSkinColors::kValueBoxFont),
                   TFontRole::kStandard);
  }
}

void TPopUpMenuDummy::OnResized() {
  TControl::OnResized();
  LayOutChooserChildren(*this, mpStepButtons.Get(), mpArrowButton.Get());
}

void TPopUpMenuDummy::OnEnabledChanged() {
  EnableChooserChildren(IsEnabled(), mSteppingEnabled, mpStepButtons.Get(), mpArrowButton.Get());
}

}  // namespace velmora
