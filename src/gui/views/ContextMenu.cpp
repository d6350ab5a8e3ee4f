/*
 * Opens a popup menu beside a clicked view and runs it as a chain of levels, each in a window of
 * its own. TContextMenu builds the root level, fits its window into the monitor's work area and
 * shows it; OpenSubMenu places a child level beside its entry in much the same way. A level holds
 * its child's window strongly and its parent weakly, so closing goes downwards: CloseSubMenu
 * closes the deepest window first, and both window classes ask for this again in OnDestroy. Choose
 * ends the chain before it runs the entry.
 */
#include "gui/views/ContextMenu.h"

#include <algorithm>
#include <climits>

#include "document/nodes/DocumentRoot.h"
#include "document/undo/ActionRecord.h"
#include "foundation/memory/ScopeExit.h"
#include "foundation/system/Messages.h"
#include "foundation/text/Exceptions.h"
#include "gui/platform/windows/GraphPortPrefs.h"
#include "gui/platform/windows/WindowServices.h"
#include "gui/skins/Skin.h"
#include "gui/views/BaseViewsPrefs.h"
#include "gui/views/Dialog.h"
#include "gui/views/FocusRootView.h"
#include "gui/views/ScrollerView.h"

namespace velmora {

namespace {

// The work area of the monitor nearest the point; without a known screen
// nothing limits the menu.
TRect MenuWorkAreaAt(const TPoint& point) {
  // Starts as a huge area, built from fractions of the int range so that adding position and size
  // cannot overflow: the right edge is -536870912 + 1073741823 = 536870911.
  TRect area{INT_MIN / 4, INT_MIN / 4, INT_MAX / 2, INT_MAX / 2};
  KnownWorkAreaAt(point, area);
  return area;
}

TPoint Offset(const TPoint& point, int32_t dx, int32_t dy) {
  return TPoint{point.mX + dx, point.mY + dy};
}

TContextMenuMainFrameView* LevelOfWindow(TWindow* window) {
  auto* viewWindow = dynamic_cast<TViewWindow*>(window);
  return viewWindow ? dynamic_cast<TContextMenuMainFrameView*>(viewWindow->MainFrameView())
                    : nullptr;
}

// Whoever closes a level's window (the menu, or the window layer on a click
// elsewhere) closes the sub-menus below it too.
void CloseSubMenusOfWindow(TWindow* window) {
  if (TContextMenuMainFrameView* level = LevelOfWindow(window)) {
    const TPtr<TContextMenuMainFrameView> keep(level);
    level->CloseSubMenu();
  }
}

class TContextSubMenuWindow : public TViewWindow {
 public:
  explicit TContextSubMenuWindow(TWindow* parent) : TViewWindow(parent, kPopupWindowKind) {}

  void OnDestroy() override {
    const TPtr<TWindow> keep(this);
    CloseSubMenusOfWindow(this);
    TViewWindow::OnDestroy();
  }
};

}  // namespace

// ---- TContextMenuMainFrameView

TContextMenuMainFrameView::TContextMenuMainFrameView(const TMenuEntry::TEntries& entries,
                                                     TContextMenuMainFrameView* parent,
                                                     int32_t indexInParent,
                                                     const TPoint& screenPoint, bool iconColumn)
    : mEntries(entries),
      mParentLevel(parent),
      mIndexInParent(indexInParent),
      mIconColumn(iconColumn) {
  mpContent = new TContextMenuScrollableContentView(mEntries, iconColumn);
  mpScroller =
      new TScrollerView(kPlainScrollBar, kScrollBarNone, kPlainScrollBar, kScrollBarWhenNeeded);
  mpScroller->SetClipperDrawMode(kBackgroundNone);
  // The rows take the wheel themselves, a row at a time.
  mpScroller->SetWheelScrolling(false);
  mpScroller->SetContentView(mpContent);
  AddChild(mpScroller);
  mpScroller->SetPosition(0, kMargin);
  const TRect area = MenuWorkAreaAt(Offset(screenPoint, 8, 8));
  // With a work area 1080 high, content above 1076 gets a scroll bar: the window becomes 1076 high
  // and the scroller 1068, which leaves kMargin above and below. ShowScrollBar must run first,
  // since it widens the content whose width is read next.
  if (mpContent->Height() > area.mHeight - 4) {
    mpContent->ShowScrollBar();
    mpScroller->SetSize(mpContent->Width(), area.mHeight - 12);
    SetSize(mpScroller->Width() + 2, area.mHeight - 4);
  } else {
    mpScroller->SetSizeFromSize(mpContent->Size());
    SetSize(mpScroller->Width(), mpScroller->Height() + 2 * kMargin);
  }
}

TContextMenuMainFrameView::~TContextMenuMainFrameView() = default;

TViewWindow* TContextMenuMainFrameView::SubMenuWindow() const {
  // The reference can outlive the window's handle, for example when the window layer closed the
  // window; without a handle it counts as closed.
  return mpSubMenuWindow && mpSubMenuWindow->HasHandle() ? mpSubMenuWindow.Get() : nullptr;
}

TContextMenuMainFrameView* TContextMenuMainFrameView::SubMenu() const {
  return LevelOfWindow(SubMenuWindow());
}

void TContextMenuMainFrameView::OpenSubMenu(int32_t index) {
  if (index < 0 || index >= mEntries.Count() || !mEntries[index]->HasChildren()) return;
  if (SubMenuWindow()) {
    const TContextMenuMainFrameView* open = SubMenu();
    if (open && open->IndexInParent() == index) return;
    CloseSubMenu();
  }
  TViewWindow* window = Window();
  if (!window || !window->HasHandle()) return;
  const TPtr<TContextMenuMainFrameView> keep(this);
  TPtr<TViewWindow> child;
  try {
    const TPoint client = window->ClientPosition();
    // The level is made before its window, because its size decides where the window goes. Its
    // height limit uses the same point as the placement below, so both refer to one monitor.
    const TPtr<TContextMenuMainFrameView> level(new TContextMenuMainFrameView(
        mEntries[index]->Children(), this, index, client, mIconColumn));
    child = new TContextSubMenuWindow(window);
    // One pixel overlaps the parent; the first row lines up with the entry.
    const TPoint frame = window->FramePosition();
    const TRect area = MenuWorkAreaAt(Offset(client, 8, 8));
    const TPoint origin = AbsoluteOrigin();
    int32_t x = origin.mX + Width() - 1;
    // Example: a parent at screen x 1600 and 200 wide gives x 199; a child 150 wide would end at
    // 1949, past 1918 in an area 1920 wide. It flips to the left with x -149, screen 1451, and
    // again overlaps the parent by one pixel.
    if (frame.mX + level->Width() + x >= area.mX + area.mWidth - 2) {
      x = origin.mX - level->Width() + 1;
    }
    int32_t y = origin.mY + mpContent->EntryTop(index) - kMargin;
    // Moves a level that is too low up until it ends 2 pixels above the area's bottom: frame 900,
    // y 20 and height 300 in an area 1080 high give y -122, so the window spans 778 to 1078.
    if (frame.mY + level->Height() + y >= area.mY + area.mHeight - 2) {
      y = area.mY + area.mHeight - 2 - frame.mY - level->Height();
    }
    // The window takes the level's size first: installing the main frame
    // sizes it to the client area.
    child->SetClientRect(TRect{frame.mX + x, frame.mY + y, level->Width(), level->Height()});
    child->SetMainFrameView(level);
    mpSubMenuWindow = child;
    child->Show(false, true);
    GrabKeyboardFocus(level.Get());
  } catch (const TReadableException& exception) {
    mpSubMenuWindow.Reset();
    if (child && child->HasHandle()) child->Destroy();
    ShowMessage(TString::Format(TString(u"Failed to create a context menu window: '%s'."),
                                exception.Message()),
                kErrorMessage);
  }
}

void TContextMenuMainFrameView::CloseSubMenu() {
  // The member is cleared before anything is destroyed, so a call that comes back here meanwhile
  // finds no sub-menu and returns. The local reference keeps the window alive until the end.
  const TPtr<TViewWindow> child = mpSubMenuWindow;
  mpSubMenuWindow.Reset();
  if (!child) return;
  CloseSubMenusOfWindow(child.Get());
  if (child->HasHandle()) child->Destroy();
}

void TContextMenuMainFrameView::Close() {
  const TPtr<TContextMenuMainFrameView> keep(this);
  CloseSubMenu();
  const TPtr<TViewWindow> window(Window());
  if (TContextMenuMainFrameView* parent = ParentMenu()) {
    if (parent->mpSubMenuWindow == window) parent->mpSubMenuWindow.Reset();
  }
  if (window && window->HasHandle()) window->Destroy();
}

void TContextMenuMainFrameView::CloseAll() {
  // Parent links are weak: the walk ends at the level with no living parent, and closing that one
  // closes the levels below it.
  TContextMenuMainFrameView* root = this;
  while (TContextMenuMainFrameView* parent = root->ParentMenu()) root = parent;
  root->Close();
}

void TContextMenuMainFrameView::Choose(int32_t index) {
  if (index < 0 || index >= mEntries.Count()) return;
  // Entry and document are fetched and held now, because closing the chain can free this level and
  // its entry list. After CloseAll the method must not touch members.
  const TPtr<TMenuEntry> entry = mEntries[index];
  const TViewWindow* window = Window();
  const TPtr<TDocumentRoot> document(window ? window->DocumentRoot() : nullptr);
  CloseAll();
  const TUndoManeuverScope step(document.Get(), true);
  entry->Invoke();
}

bool TContextMenuMainFrameView::OnKeyboardEvent(const TKeyboardKey& key, int32_t released,
                                                bool repeat) {
  // While a sub-menu is open the keys belong to it, so this level leaves them unhandled.
  if (released || SubMenuWindow()) return false;
  const TPtr<TContextMenuScrollableContentView> content = mpContent;
  return content->HandleMenuKey(key, released, repeat);
}

bool TContextMenuMainFrameView::OnMouseMove(int32_t x, int32_t y, int32_t flags) {
  // The margins above and below the rows take the highlight away too.
  const TRect rows = mpContent->VisibleRect();
  if (x >= rows.mX && x < rows.mX + rows.mWidth && y >= rows.mY && y < rows.mY + rows.mHeight) {
    // Points over the rows are left to the rows themselves. Others are handed on below, and the
    // content, finding them outside its visible rectangle, clears the highlight.
    return false;
  }
  const TPtr<TContextMenuScrollableContentView> content = mpContent;
  return content->OnMouseMove(x, y, flags);
}

void TContextMenuMainFrameView::Draw(TSurface& surface) {
  const TSkin* skin = TSkin::Instance();
  if (!skin) return;
  const TRect rect = AbsoluteRect();
  skin->DrawFramedPanel(surface, rect);
  if (mpContent->ShowsScrollBar()) {
    // The level is 2 wider than its content and the rows end 18 before the content does, so 20
    // from the right edge is where the rows stop: content 220 wide gives a level of 222, the line
    // at 202 and a RowWidth() of 202.
    skin->DrawShadeVLine(surface, TPoint{rect.mX + rect.mWidth - 20, rect.mY + 2},
                         rect.mHeight - 4);
  }
  if (mIconColumn) {
    skin->DrawShadeVLine(
        surface, TPoint{rect.mX + TContextMenuScrollableContentView::kIconColumnWidth, rect.mY + 2},
        rect.mHeight - 4);
  }
}

// ---- TContextMenu

TWindow* TContextMenu::ContextMenuParentWindow(TView* view) {
  TMainFrameView* frame = view ? view->MainFrame() : nullptr;
  TViewWindow* window = frame ? frame->Window() : nullptr;
  if (window && window->HasHandle()) return window;
  return DefaultDialogParent();
}

TFocusRootView* TContextMenu::FocusRootOfView(TView* view) {
  for (TView* at = view; at; at = at->Parent()) {
    // Tested before the cast, so a main frame that is itself a focus root ends the search with
    // null.
    if (at->IsMainFrameView()) return nullptr;
    if (auto* root = dynamic_cast<TFocusRootView*>(at)) return root;
  }
  return nullptr;
}

TContextMenu::TContextMenu(TView* view, const TString& name, const TMenuEntry::TEntries& entries,
                           const TPoint& position, bool addFocusEntry)
    : TViewWindow(ContextMenuParentWindow(view), kPopupWindowKind), mView(view) {
  mBuilding = true;
  TScopeExit built([this] { mBuilding = false; });
  try {
    Build(view, name, entries, position, addFocusEntry);
  } catch (...) {
    // The parent's reference must not delete the half-made menu: the
    // failing construction frees it.
    if (TWindow* parent = ParentWindow()) {
      AddReference();
      parent->RemoveChildWindow(this);
    }
    throw;
  }
}

void TContextMenu::Build(TView* view, const TString& name, const TMenuEntry::TEntries& entries,
                         const TPoint& position, bool addFocusEntry) {
  TMenuEntry::TEntries list = entries;

  const TBaseViewsPrefs* prefs = TBaseViewsPrefs::Instance();
  TFocusRootView* focusRoot = FocusRootOfView(view);
  if (addFocusEntry && prefs && prefs->mLockFocusToMiddleFrame.Value() && focusRoot &&
      !HasKeyboardFocus(focusRoot)) {
    if (!list.IsEmpty()) list[0]->SetSecondaryText(true, TString());
    // Weak, so that an open menu does not keep the view alive; if the view is gone when the entry
    // runs, nothing happens.
    const TWeakPtr<TFocusRootView> target(focusRoot);
    const TPtr<TMenuEntry> focusEntry(new TMenuEntry([target] {
      if (TFocusRootView* root = target.Get()) GrabKeyboardFocus(root);
    }));
    focusEntry->SetCaption(TContextMenuScrollableContentView::FocusEntryCaption());
    list.Insert(focusEntry, 0);
  }
  if (!name.IsEmpty()) ExtendMenuEntries(name, list);

  TMainFrameView* viewFrame = view ? view->MainFrame() : nullptr;
  const TWindow* viewWindow = viewFrame ? viewFrame->Window() : nullptr;
  const TPoint client = viewWindow ? viewWindow->ClientPosition() : TPoint{0, 0};
  const TPoint screenPoint = Offset(client, position.mX, position.mY);
  const TPtr<TContextMenuMainFrameView> level(
      new TContextMenuMainFrameView(list, nullptr, -1, screenPoint, true));

  const int32_t width = level->Width();
  const int32_t height = level->Height();
  int32_t x = position.mX + 1;
  int32_t y = position.mY + 1;
  const TRect area = MenuWorkAreaAt(Offset(screenPoint, 8, 8));
  const int32_t right = area.mX + area.mWidth - 2;
  const int32_t bottom = area.mY + area.mHeight - 2;
  if (client.mX + x + width > right) {
    x = right - client.mX - width;
  } else if (client.mX + x < area.mX + 2) {
    x = area.mX + 2 - client.mX;
  }
  if (client.mY + y + height > bottom) {
    // The maximum favours the top edge: a menu taller than the space starts 2 pixels below the
    // area's top rather than above it.
    y = std::max(area.mY + 2 - client.mY, bottom - client.mY - height);
  } else if (client.mY + y < area.mY + 2) {
    y = area.mY + 2 - client.mY;
  }
  SetClientRect(TRect{client.mX + x, client.mY + y, width, height});
  SetMainFrameView(level);
  GrabKeyboardFocus(level.Get());
  Show(false, true);
}

TContextMenu::~TContextMenu() = default;

TContextMenuMainFrameView* TContextMenu::RootLevel() const {
  return dynamic_cast<TContextMenuMainFrameView*>(MainFrameView());
}

void TContextMenu::OnDestroy() {
  const TPtr<TWindow> keep(this);
  // Sub-menus go first, also when the root window is destroyed from outside the menu, so that no
  // level stays open without its parent.
  CloseSubMenusOfWindow(this);
  TViewWindow::OnDestroy();
}

}  // namespace velmora
