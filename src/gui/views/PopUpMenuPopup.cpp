#include "gui/platform/surface/Surface.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/views/PopUpMenu.h"
#include "gui/views/PopupListView.h"
#include "gui/views/ViewWindow.h"

namespace velmora {

// ---- TPopUpMenu: the popup window

bool TPopUpMenu::IsPopupOpen() const {
  const TViewWindow* window = mPopupWindow.Get();
  return window && window->HasHandle();
}

void TPopUpMenu::OpenPopup() {
  if (!IsEnabled() || IsPopupOpen()) return;
  const TPtr<TPopUpMenu> keep(this);
  if (mBeforeOpenHandler) mBeforeOpenHandler();
  TMainFrameView* frame = MainFrame();
  TViewWindow* parent = frame ? frame->Window() : nullptr;
  if (!parent) return;
  const TRect rect = PopupClientRect(ScreenOfControl());
  const TPtr<TViewWindow> window(new TViewWindow(parent, kPopupWindowKind));
  mPopupWindow = window.Get();
  window->SetMainFrameView(TPtr<TMainFrameView>(
      new TPopupMainFrameView(this, mValue.Get(), PopupEntryTexts(), mHasEntries)));
  window->SetClientRect(rect);
  window->Show(false, true);
}

void TPopUpMenu::RefreshOpenPopup() {
  TViewWindow* window = mPopupWindow.Get();
  auto* frame = window ? dynamic_cast<TPopupMainFrameView*>(window->MainFrameView()) : nullptr;
  if (!frame) return;
  frame->SetEntries(PopupEntryTexts(), mHasEntries);
  frame->Invalidate();
}

// ---- TPopupMainFrameView

TPopupMainFrameView::TPopupMainFrameView(TPopUpMenu* menu, TValue<int>* value,
                                         const TStringList& entryTexts, bool setsValue)
    : mValue(value), mMenu(menu), mEntryTexts(entryTexts), mSetsValue(setsValue) {}

TPopupMainFrameView::~TPopupMainFrameView() = default;

void TPopupMainFrameView::SetEntries(const TStringList& entryTexts, bool setsValue) {
  mEntryTexts = entryTexts;
  mSetsValue = setsValue;
}

void TPopupMainFrameView::Draw(TSurface& surface) {
  surface.FillRect(AbsoluteRect(), MainThemeColor(TSkinColors::kMainBack), 1.0f);
}

void TPopupMainFrameView::OnResized() { TMainFrameView::OnResized(); }

}  // namespace velmora
