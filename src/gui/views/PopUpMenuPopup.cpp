/*
 * Opens a menu's popup window and carries a choice made in it back to the menu. OpenPopup runs the
 * before-open handler, places a window and gives it a main frame holding the list of entries. The
 * list handles mouse and keys, turns its selected row into an entry index and passes that to the
 * frame, which writes the value first and notifies the menu second. The back references between
 * menu, frame, list and value are weak, so they are tested for null before use.
 */
#include <algorithm>

#include "gui/platform/surface/Surface.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/views/PopUpMenu.h"
#include "gui/views/PopupListView.h"
#include "gui/views/TextField.h"
#include "gui/views/ViewWindow.h"

namespace velmora {

// ---- TPopUpMenu: the popup window

bool TPopUpMenu::IsPopupOpen() const {
  // The window object can outlast its native handle, so a non-null pointer alone does not mean
  // open.
  const TViewWindow* window = mPopupWindow.Get();
  return window && window->HasHandle();
}

void TPopUpMenu::OpenPopup() {
  if (!IsEnabled() || IsPopupOpen()) return;
  // The handler may drop the last other reference to this menu; this one keeps the members valid
  // until the end.
  const TPtr<TPopUpMenu> keep(this);
  // Runs before the main frame, the rectangle and the entry texts are fetched, so entries set by
  // the handler already show in this popup.
  if (mBeforeOpenHandler) mBeforeOpenHandler();
  TMainFrameView* frame = MainFrame();
  TViewWindow* parent = frame ? frame->Window() : nullptr;
  if (!parent) return;
  const TRect rect = PopupClientRect(ScreenOfControl());
  const TPtr<TViewWindow> window(new TViewWindow(parent, kPopupWindowKind));
  mPopupWindow = window.Get();
  // Placed first: the main frame takes the client size.
  window->SetClientRect(rect);
  // With mHasEntries false the rows are only placeholders: a choice then leaves the value alone
  // but still reaches the select handler.
  window->SetMainFrameView(TPtr<TMainFrameView>(
      new TPopupMainFrameView(this, mValue.Get(), PopupEntryTexts(), mHasEntries)));
  window->Show(false, true);
  // Hidden views lose the focus: the shown list takes it back.
  if (auto* popupFrame = dynamic_cast<TPopupMainFrameView*>(window->MainFrameView())) {
    popupFrame->TakeKeyboardFocus();
  }
}

void TPopUpMenu::RefreshOpenPopup() {
  TViewWindow* window = mPopupWindow.Get();
  auto* frame = window ? dynamic_cast<TPopupMainFrameView*>(window->MainFrameView()) : nullptr;
  if (!frame) return;
  // Only the list's contents change here; the window keeps the rectangle it got at opening.
  frame->SetEntries(PopupEntryTexts(), mHasEntries);
  frame->Invalidate();
}

// ---- TPopupListView

TPopupListView::TPopupListView(TPopUpMenu* menu, TPopupMainFrameView* mainFrame,
                               const TStringList& items)
    : TListView(items), mMenu(menu), mMainFrame(mainFrame) {}

// May be called again after the window is gone, for instance when a select handler has already
// closed it: without a frame or a handle nothing happens.
void TPopupListView::ClosePopup() {
  TPopupMainFrameView* frame = mMainFrame.Get();
  TViewWindow* window = frame ? frame->Window() : nullptr;
  if (window && window->HasHandle()) window->Destroy();
}

void TPopupListView::ChooseSelectedRow(bool rightButton) {
  if (!HasSelection()) return;
  // The selection counts rows, the value counts entries. If a search leaves entries 2 and 5, row 1
  // becomes entry 5.
  const int32_t index = ItemIndexOfRow(SelectedIndex());
  if (TPopupMainFrameView* frame = mMainFrame.Get(); frame && index >= 0) {
    frame->Choose(index, rightButton);
  }
}

// Shared by both buttons. The base class handles the release first, then the row is chosen while
// the frame still exists, and closing comes last. The list holds itself because the select handler
// or the closing may release it.
bool TPopupListView::Release(int32_t x, int32_t y, int32_t flags, bool rightButton) {
  if (IsRepeatedClick(flags)) return false;
  const TPtr<TPopupListView> keep(this);
  TListView::OnMouseUp(x, y, flags);
  if (ContainsPoint(x, y)) ChooseSelectedRow(rightButton);
  ClosePopup();
  return true;
}

bool TPopupListView::OnMouseUp(int32_t x, int32_t y, int32_t flags) {
  return Release(x, y, flags, false);
}

bool TPopupListView::OnRightMouseUp(int32_t x, int32_t y, int32_t flags) {
  return Release(x, y, flags, true);
}

bool TPopupListView::OnMouseMove(int32_t /*x*/, int32_t y, int32_t /*flags*/) {
  const int32_t visible = VisibleRowCount();
  if (visible <= 0) return true;
  // Clamped to the visible rows, so a pointer above or below them picks the first or last one.
  // With rows 16 high, 37 pixels below the top gives row 2; scrolled down by 5 rows, that is index
  // 7.
  const int32_t row = std::clamp((y - RowsTop()) / RowHeight(), 0, visible - 1);
  const int32_t index = FirstVisibleRow() + row;
  if (index < ItemCount()) {
    SelectIndex(index);
  } else {
    // Over the blank space below a short list nothing stays selected, so a release there closes
    // without choosing.
    ClearSelection();
  }
  return true;
}

bool TPopupListView::OnMouseDrag(int32_t x, int32_t y, int32_t flags) {
  return OnMouseMove(x, y, flags);
}

bool TPopupListView::OnKeyboardEvent(const TKeyboardKey& key, int32_t released, bool repeat) {
  const TPtr<TPopupListView> keep(this);
  if (!released && key.Modifiers() == kKeyModifierNone) {
    const int32_t code = key.KeyCode();
    if (code == kKeyCodeEscape) {
      ClosePopup();
      return true;
    }
    if (code == kKeyCodeReturn || code == kKeyCodeNumpadEnter) {
      // Without a selection, as when a search matches nothing, this chooses nothing and the popup
      // still closes.
      ChooseSelectedRow(false);
      ClosePopup();
      return true;
    }
  }
  return TListView::OnKeyboardEvent(key, released, repeat);
}

void TPopupListView::DrawRow(TSurface& surface, int32_t y, int32_t index, const TColor& textColor,
                             const TColor& backColor) {
  TPopUpMenu* menu = mMenu.Get();
  TPopupMainFrameView* frame = mMainFrame.Get();
  if (!menu || !frame) {
    TListView::DrawRow(surface, y, index, textColor, backColor);
    return;
  }
  const int32_t entry = ItemIndexOfRow(index);
  // The current mark compares entry indexes, the selection compares rows. The test for entry >= 0
  // matters because a row without an entry and a menu without a value both give -1 and would
  // otherwise match.
  menu->DrawPopupEntry(surface, TRect{AbsoluteOrigin().mX, y, RowsWidth(), RowHeight()}, entry,
                       entry >= 0 && entry == frame->CurrentIndex(), IsSelected(index));
}

// ---- TPopupMainFrameView

TPopupMainFrameView::TPopupMainFrameView(TPopUpMenu* menu, TValue<int>* value,
                                         const TStringList& entryTexts, bool setsValue)
    : mValue(value), mMenu(menu), mSetsValue(setsValue) {
  mpList = new TPopupListView(menu, this, entryTexts);
  mpList->SetRowHeight(kRowHeight);
  mpList->UseValueBoxColors();
  AddChild(mpList);
  // Scrolled to once the list has its size.
  mpList->SelectIndex(CurrentIndex());
  if (menu && menu->HasPopupSearch()) mpList->ShowSearchField();
  TakeKeyboardFocus();
}

TFocusRootView* TPopupMainFrameView::DefaultFocusView() {
  if (mpList->IsSearchFieldShown()) return mpList->SearchField();
  return mpList.Get();
}

void TPopupMainFrameView::TakeKeyboardFocus() {
  GrabKeyboardFocus(DefaultFocusView());
  // The window's activation would give it back to a root remembered
  // before.
  SetPreviousFocusRoot(nullptr);
  // A focus taken before the window had a handle: a search field types
  // only with the window's text input on.
  if (TViewWindow* window = Window()) window->UpdateImeState();
}

TPopupMainFrameView::~TPopupMainFrameView() = default;

// The stored value is not limited to the entries; one outside them simply matches no row in
// DrawRow.
int32_t TPopupMainFrameView::CurrentIndex() const {
  const TValue<int>* value = mValue.Get();
  return value ? value->Value() : -1;
}

void TPopupMainFrameView::SetEntries(const TStringList& entryTexts, bool setsValue) {
  mSetsValue = setsValue;
  mpList->SetItems(entryTexts);
}

void TPopupMainFrameView::Choose(int32_t index, bool rightButton) {
  // Observers of the value and the select handler can both close the popup, so the frame stays
  // alive until both have run.
  const TPtr<TPopupMainFrameView> keep(this);
  // Set before the notification, so that the select handler already reads the new value.
  if (TValue<int>* value = mValue.Get(); value && mSetsValue) value->SetValue(index);
  if (const TPtr<TPopUpMenu> menu = mMenu.Get()) menu->NotifySelect(rightButton);
}

void TPopupMainFrameView::Draw(TSurface& surface) {
  surface.FillRect(AbsoluteRect(), MainThemeColor(TSkinColors::kMainBack), 1.0f);
}

void TPopupMainFrameView::OnResized() {
  TMainFrameView::OnResized();
  mpList->SetPosition(0, 0);
  mpList->SetSize(Width(), Height());
  mpList->ScrollToSelection();
}

}  // namespace velmora
