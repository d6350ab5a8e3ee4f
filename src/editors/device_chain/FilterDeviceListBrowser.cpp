// The device browser as a view: rows with stars, activation, drags of new
// devices, keys, focus and its context menu.

#include <algorithm>

#include "editors/device_chain/DeviceDragContents.h"
#include "editors/device_chain/FilterDeviceChainView.h"
#include "editors/device_chain/FilterDeviceListPopup.h"
#include "editors/device_chain/FilterDeviceListView.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/system/Colour.h"
#include "gui/platform/graphport/Bitmap.h"
#include "gui/platform/graphport/TextFitting.h"
#include "gui/skins/Skin.h"
#include "gui/platform/windows/GraphPortPrefs.h"
#include "gui/views/BackgroundView.h"
#include "gui/views/BaseViewsPrefs.h"
#include "gui/views/Button.h"
#include "gui/views/Dialog.h"
#include "gui/views/ContextMenu.h"
#include "gui/views/SkinBitmaps.h"
#include "gui/widgets/DragImages.h"

namespace velmora {

namespace {

// Runs the device browser on screen: it turns the factory's device records into a tree of rows,
// draws them with favourite stars and answers mouse, keyboard and drags. The factory calls back
// with a full list or with one changed record, and two observables report the short-name and
// hidden-device switches; these paths update mpRoot, from which the rows are then rebuilt. A full
// list that arrives while nobody holds the view builds just the tree, and joining a parent hands
// that tree to the base view. Star clicks act on the current selection, so a press selects its row
// first.
constexpr int32_t kBrowserRowHeight = 13;

// The star of a row: a favourite in the text colour (brighter while
// hovered), else between background and text.
TColor StarColor(bool favourite, bool hovered, const TColor& text, const TColor& back) {
  if (favourite) return hovered ? ScaleColor(text, 2.0f) : text;
  // Works per channel in whole numbers: with text 200 on background 40 the plain star gets (120 +
  // 200) / 4 = 80 and the hovered one (40 + 200) / 2 = 120.
  const auto mix = [&](int t, int b) {
    return std::min(255, hovered ? (b + t) / 2 : (3 * b + t) / 4);
  };
  return TColor(mix(text.mRed, back.mRed), mix(text.mGreen, back.mGreen),
                mix(text.mBlue, back.mBlue));
}

}  // namespace

TFilterDeviceListView::TFilterDeviceListView(const TString& categoryPath,
                                             TObservableBaseType<bool>* showShortNames,
                                             TObservableBaseType<bool>* showHiddenDevices,
                                             bool withMore)
    : mCategoryPath(categoryPath),
      mShowShortNames(showShortNames),
      mShowHiddenDevices(showHiddenDevices),
      mWithMore(withMore) {
  HideRootRow();
  // The factory calls DevicesChangedCallback during this registration, so the path and both
  // switches must be in place by now; the initialiser list sees to that. Set below this call, they
  // would be missing from the first tree.
  if (TFilterDeviceFactory* factory = TFilterDeviceFactory::Instance()) {
    factory->AddChangeListener({&DevicesChangedCallback, this}, {&DeviceChangedCallback, this},
                               mCategoryPath);
  }
  // A null switch is accepted: it counts as off, and its entry is left out of the context menu.
  if (showShortNames) {
    showShortNames->AddObserver(this, &TFilterDeviceListView::OnShowShortNamesChanged);
  }
  if (showHiddenDevices) {
    showHiddenDevices->AddObserver(this, &TFilterDeviceListView::OnShowHiddenDevicesChanged);
  }
  SetRowHeight(kBrowserRowHeight);
  SetMultiSelection(true);
  mpStar = LoadKeyedSkinIcon(TString(u"Icons/Node_Star.bmp"));
}

// The factory holds a bare pointer to the list as callback context, so the removal names the same
// functions, context and path as the constructor did. A listener left behind would be called with
// a dead pointer.
TFilterDeviceListView::~TFilterDeviceListView() {
  if (TFilterDeviceFactory* factory = TFilterDeviceFactory::Instance()) {
    factory->RemoveChangeListener({&DevicesChangedCallback, this}, {&DeviceChangedCallback, this},
                                  mCategoryPath);
  }
  if (TObservableBaseType<bool>* observable = mShowShortNames.Get()) {
    observable->RemoveObserverObject(this);
  }
  if (TObservableBaseType<bool>* observable = mShowHiddenDevices.Get()) {
    observable->RemoveObserverObject(this);
  }
}

// The factory takes plain functions, so the list travels as a void pointer. The cast is valid
// because the constructor registers a pointer of exactly this type.
void TFilterDeviceListView::DevicesChangedCallback(void* context, const TList<TDeviceInfo>& records) {
  static_cast<TFilterDeviceListView*>(context)->OnDevicesChanged(records);
}

void TFilterDeviceListView::DeviceChangedCallback(void* context, const TDeviceInfo& record) {
  static_cast<TFilterDeviceListView*>(context)->OnDeviceChanged(record);
}

bool TFilterDeviceListView::ShowsShortNames() const {
  const TObservableBaseType<bool>* observable = mShowShortNames.Get();
  return observable && observable->Value();
}

bool TFilterDeviceListView::ShowsHiddenDevices() const {
  const TObservableBaseType<bool>* observable = mShowHiddenDevices.Get();
  return observable && observable->Value();
}

// Replaces the whole tree by one built from the full record list, then carries the open groups and
// the scroll position over. The first visible row is read at the top, before the rows it refers to
// are replaced.
void TFilterDeviceListView::OnDevicesChanged(const TList<TDeviceInfo>& records) {
  const int32_t firstRow = FirstVisibleRow();
  // Keeps the former tree alive past the assignment to mpRoot, since its expansion is still to be
  // copied; it is null for the first list.
  const TPtr<TRootNode> old = mpRoot;
  mpRoot = new TRootNode(mCategoryPath, records, mDeviceFilter, ShowsShortNames(),
                         ShowsHiddenDevices());
  // The factory answers inside the constructor, before anyone holds the
  // list: rebuilding the rows then would take and drop the only reference.
  // The rows come when the list joins its parent; the tree is there at
  // once (a popup sizes itself by it).
  if (ReferenceCount() == 0) {
    mpRoot->BuildChildren();
    return;
  }
  SetRootNode(mpRoot.Get());
  if (old) {
    // The expansion goes over before the rows are built, because the open groups decide which rows
    // there are.
    mpRoot->CopyExpansionFrom(*old);
    RebuildRows();
    // Clamped to the new length: with 50 rows, 20 of them visible, a first row of 40 becomes 30;
    // with 10 rows it becomes 0.
    SetFirstVisibleRow(
        std::min(std::max(firstRow, 0), std::max(ItemCount() - VisibleRowCount(), 0)));
  } else {
    RebuildRows();
  }
}

// What the constructor could not do while nobody held the list.
void TFilterDeviceListView::OnAddedToParent() {
  TNodeListView::OnAddedToParent();
  // A list that joins a parent again already shows its search field, so it gets no second bar.
  if (!IsSearchFieldShown()) {
    ShowSearchField();
    if (mWithMore) {
      TPtr<TBackgroundView> bar(new TBackgroundView(25));
      bar->SetSize(38, 17);
      TPtr<TButton> more(new TButton());
      more->SetCaption(ExpandProductMacros(TString(u"More")));
      more->SetSize(38, 16);
      // The button sits in the list's own search bar, so a counted reference in its callback could
      // keep the list alive through its own child. The weak one makes a click do nothing once the
      // list is gone.
      const TWeakPtr<TFilterDeviceListView> weak(this);
      more->SetClickedCallback([weak] {
        if (TFilterDeviceListView* view = weak.Get()) view->OpenPopup();
      });
      bar->AddChild(more);
      SetSearchBarView(bar);
    }
  }
  // Hands over the tree built during construction. If OnDevicesChanged has already set this root,
  // the comparison leaves it alone.
  if (mpRoot && RootNode() != mpRoot.Get()) SetRootNode(mpRoot.Get());
}

// Changes one record inside the existing tree, so the root stays the same object and no expansion
// has to be copied, unlike in OnDevicesChanged.
void TFilterDeviceListView::OnDeviceChanged(const TDeviceInfo& record) {
  if (!mpRoot) return;
  mpRoot->UpdateDevice(record);
  Repopulate();
}

// Nodes come first, rows second: the rows are made from the children that BuildChildren leaves
// under the root.
void TFilterDeviceListView::Repopulate() {
  if (!mpRoot) return;
  mpRoot->BuildChildren();
  RebuildRows();
}

void TFilterDeviceListView::OnShowShortNamesChanged(TObservable* /*sender*/, TNotificationKind kind) {
  // The new value is read back from the observable rather than passed in, so a notice sent before
  // the change would still yield the old one.
  if (kind != kNotifyAfterChange || !mpRoot) return;
  mpRoot->SetShowShortNames(ShowsShortNames());
  Repopulate();
}

void TFilterDeviceListView::OnShowHiddenDevicesChanged(TObservable* /*sender*/,
                                                       TNotificationKind kind) {
  if (kind != kNotifyAfterChange || !mpRoot) return;
  mpRoot->SetShowHiddenDevices(ShowsHiddenDevices());
  Repopulate();
}

void TFilterDeviceListView::SetDeviceFilter(const TDeviceFilter& filter) {
  // Stored even without a tree, because OnDevicesChanged gives the filter to each root it creates.
  mDeviceFilter = filter;
  if (!mpRoot) return;
  mpRoot->SetDeviceFilter(filter);
  mpRoot->BuildChildren();
  // While a filter is active, groups are opened so that matches inside closed ones come into view;
  // otherwise the rows are rebuilt with the expansion as it is.
  if (IsFiltering()) {
    ExpandAll();
  } else {
    RebuildRows();
  }
}

void TFilterDeviceListView::SetTargetWeakRef(TFilterDeviceChainView* chainView) {
  mTargetChainView = chainView;
}

int32_t TFilterDeviceListView::NodeCount() const {
  // Counts in the tree and not in the rows, so the answer is available before the list has joined
  // a parent.
  if (!mpRoot) return 0;
  TNodeListViewNode::TNodes nodes;
  CollectNodes(nodes, mpRoot.Get());
  return nodes.Count();
}

// ---- rows and stars

bool TFilterDeviceListView::RowShowsStar(int32_t row) const {
  // The cast gives null for groups, so they get no star, and a device gets one where the factory
  // can change favourites for its category. OnMouseUp asks the same question before it toggles.
  const auto* entry = dynamic_cast<const TDeviceInfoNode*>(NodeAtRow(row));
  const TFilterDeviceFactory* factory = TFilterDeviceFactory::Instance();
  return entry && factory && factory->CanChangeFavourite(entry->DeviceInfo().mCategory);
}

// Left edge of the clickable strip, 4 pixels before the drawn star. With origin 100, row width 200
// and a star 10 wide, the strip starts at 282 and the star at 286. It is open to the right, so the
// margin behind the star counts too.
int32_t TFilterDeviceListView::StarZoneLeft() const {
  return AbsoluteOrigin().mX + RowsWidth() - 8 - SafeBitmapSize(mpStar.Get()).mWidth;
}

bool TFilterDeviceListView::IsInStarZone(int32_t x) const { return x >= StarZoneLeft(); }

void TFilterDeviceListView::DrawRowText(TSurface& surface, const TPoint& point, int32_t width,
                                        int32_t row, const TColor& textColor,
                                        const TColor& backColor, TFontRole role) {
  const bool star = RowShowsStar(row) && LoadableOrNull(mpStar.Get());
  const TSurfaceSize starSize = SafeBitmapSize(mpStar.Get());
  // The text gives up the star's width plus a gap of 4, so a long name is shortened before it can
  // run under the star.
  if (star) width -= starSize.mWidth + 4;
  // Deep indentation in a narrow list can use up the width; the text is then left out while the
  // star is still drawn.
  if (width > 0) {
    if (const TSkin* skin = TSkin::Instance()) {
      const TNodeListViewNode* node = NodeAtRow(row);
      const TString text = FitTextToWidth(node ? node->DisplayText() : TString(), width, role);
      skin->DrawText(surface, TRect{point.mX, point.mY, width, RowHeight()}, text, 0, textColor,
                     role);
    }
  }
  if (!star) return;
  // The static cast is valid because RowShowsStar found this node type in the same row by a
  // dynamic cast.
  const auto* entry = static_cast<const TDeviceInfoNode*>(NodeAtRow(row));
  const bool favourite = entry->DeviceInfo().IsFavourite(entry->Preset());
  // One bitmap serves all rows, so its colours are set anew before each drawing.
  mpStar->SetRecolorColors(
      StarColor(favourite, row == mHoveredStarRow, textColor, backColor), backColor);
  // Measured from the right edge of the rows and not from the indented text position, which keeps
  // the stars in one column.
  const int32_t x = AbsoluteOrigin().mX + RowsWidth() - 4 - starSize.mWidth;
  mpStar->DrawWhole(&surface, TPoint{x, point.mY + (RowHeight() - starSize.mHeight) / 2}, 1.0f);
}

// A first press on the star strip selects the row and remembers it; the change waits for
// OnMouseUp. Clearing mStarPressRow at the start means that a repeated click, which goes to the
// base class, leaves nothing for its release to toggle.
bool TFilterDeviceListView::OnMouseDown(int32_t x, int32_t y, int32_t flags) {
  mStarPressRow = -1;
  if (!IsInStarZone(x) || IsRepeatedClick(flags)) return TNodeListView::OnMouseDown(x, y, flags);
  const int32_t row = RowAt(x, y);
  if (row == -1) {
    MarkPressHandled();
    return false;
  }
  // ToggleSelectedFavorite takes its entry from the selection, so the pressed row has to be
  // selected before the release.
  SelectIndex(row);
  mStarPressRow = row;
  return true;
}

bool TFilterDeviceListView::OnMouseUp(int32_t x, int32_t y, int32_t flags) {
  // A press on a star that is released elsewhere leaves mStarPressRow set, which has no effect
  // because the next OnMouseDown clears it.
  if (!IsInStarZone(x)) return TNodeListView::OnMouseUp(x, y, flags);
  if (!IsRepeatedClick(flags)) {
    const int32_t row = RowAt(x, y);
    // Only a release over the row that was pressed and is selected.
    if (row != -1 && row == mStarPressRow && row == SelectedIndex() && RowShowsStar(row)) {
      ToggleSelectedFavorite();
    }
    mStarPressRow = -1;
  }
  return true;
}

bool TFilterDeviceListView::OnMouseMove(int32_t x, int32_t y, int32_t flags) {
  const int32_t row = RowAt(x, y);
  if (row == -1) return TNodeListView::OnMouseMove(x, y, flags);
  if (!IsInStarZone(x)) {
    // Redraws when the hover changes and not on each move within the same star.
    if (mHoveredStarRow != -1) {
      mHoveredStarRow = -1;
      Invalidate();
    }
  } else if (row != mHoveredStarRow) {
    mHoveredStarRow = row;
    Invalidate();
  }
  return TNodeListView::OnMouseMove(x, y, flags);
}

void TFilterDeviceListView::OnMouseLeave(int32_t x, int32_t y, int32_t flags) {
  mHoveredStarRow = -1;
  Invalidate();
  TNodeListView::OnMouseLeave(x, y, flags);
}

// ---- activation, keys, focus, drags

void TFilterDeviceListView::OnRowActivated(int32_t index, int32_t flags) {
  // Groups, and lists without a selection callback, keep the base behaviour.
  const auto* entry = dynamic_cast<const TDeviceInfoNode*>(NodeAtRow(index));
  if (!entry || !mSelectionCallback) {
    TNodeListView::OnRowActivated(index, flags);
    return;
  }
  // The callback may change the list: it works on a copy.
  const TPtr<TView> keep(this);
  const TSelectionCallback callback = mSelectionCallback;
  // The entry is a bare pointer into the tree. It is not read after this call, since a callback
  // that changes the list may have replaced the tree.
  callback(TDeviceChoice{entry->IsFavoriteEntry(), entry->DeviceInfo(),
                         entry->Preset().mPresetName, entry->Preset().mLibraryName});
  // A choice in the popup closes it.
  if (TFilterDeviceListPopup* popup = TFilterDeviceListPopup::Current();
      popup && popup->List() == this) {
    // The capture is given up before the popup goes, because this list belongs to the popup and
    // would otherwise leave while holding the mouse.
    if (HoldsMouseCapture(this)) ReleaseMouseCapture(0, 0, 0);
    popup->Destroy();
  }
}

// Lets the popup cover the list and grow upwards. For a work area starting at 0 and a list at y
// 300, 400 high, it reaches from 46 to 704, so its height is 658. A list 150 wide gives the
// minimum width 188, one 200 wide gives 208.
TRect TFilterDeviceListView::PopupRect() const {
  const TRect list = AbsoluteRect();
  TWindow* window = DialogParentOfView(this);
  const TPoint client = window ? window->ClientPosition() : TPoint{0, 0};
  const TPoint topLeft{client.mX + list.mX, client.mY + list.mY};
  // Starts as zeros so that the arithmetic below has defined values even if no work area is filled
  // in.
  TRect area{0, 0, 0, 0};
  KnownWorkAreaAt(topLeft, area);
  const int32_t top = area.mY + 46;
  const int32_t bottom = topLeft.mY + list.mHeight + 4;
  return TRect{topLeft.mX - 4, top, std::max(188, list.mWidth + 8), bottom - top};
}

void TFilterDeviceListView::OpenPopup() {
  const TPtr<TView> keep(this);
  // Its parent window holds it while it is open.
  const TPtr<TFilterDeviceListPopup> popup(
      new TFilterDeviceListPopup(PopupRect(), this, DialogParentOfView(this)));
}

bool TFilterDeviceListView::HandleKeyboardEvent(const TKeyboardKey& key, int32_t released,
                                                bool repeat) {
  const TBaseViewsPrefs* preferences = TBaseViewsPrefs::Instance();
  const bool locked = preferences && preferences->mLockFocusToMiddleFrame.Value();
  TFilterDeviceChainView* target = mTargetChainView.Get();
  // Tab moves the focus to the chain view on the press alone, without modifiers, and while a
  // target exists and the focus is not locked. In other cases the base class gets the key.
  if (!released && key.KeyCode() == kKeyCodeTab && key.Modifiers() == kKeyModifierNone && target &&
      !locked) {
    GrabKeyboardFocus(target);
    return true;
  }
  return TNodeListView::HandleKeyboardEvent(key, released, repeat);
}

bool TFilterDeviceListView::WantsFocusOnClick(int32_t x, int32_t y, int32_t flags) const {
  const TBaseViewsPrefs* preferences = TBaseViewsPrefs::Instance();
  // With the focus locked, a click can still take it with the middle button or with Alt. The
  // masked bits must equal Alt exactly, so Alt together with another modifier inside the mask does
  // not count.
  if (preferences && preferences->mLockFocusToMiddleFrame.Value() &&
      (flags & 0xF0) != kMouseFlagMiddleHeld && (flags & 0x07) != kMouseFlagAlt) {
    return false;
  }
  return TNodeListView::WantsFocusOnClick(x, y, flags);
}

bool TFilterDeviceListView::CanAcceptDrop(int32_t /*x*/, int32_t /*y*/, TDragContent* content,
                                          int32_t /*flags*/) {
  // Accepts drags that began in this same list and refuses those from other views.
  return content && content->SourceView() == this;
}

bool TFilterDeviceListView::CanDragRows(const TList<int32_t>& indexes) {
  // One device entry at a time: a group or a multiple selection does not start a drag.
  return indexes.Count() == 1 && dynamic_cast<TDeviceInfoNode*>(NodeAtRow(indexes[0])) != nullptr;
}

TPtr<TDragContent> TFilterDeviceListView::CreateDragContent(const TList<int32_t>& indexes) {
  const auto* entry = indexes.IsEmpty() ? nullptr
                                        : dynamic_cast<const TDeviceInfoNode*>(NodeAtRow(indexes[0]));
  TFilterDeviceFactory* factory = TFilterDeviceFactory::Instance();
  if (!entry || !factory) return TPtr<TDragContent>();
  // The drag carries a newly created device and not the list entry. If the node, the factory or
  // the device is missing, the empty pointer returned means there is nothing to drag.
  const TPtr<TFilterDevice> device = factory->CreateDevice(
      entry->DeviceInfo().mCategory, entry->DeviceInfo().mDisplayName, false);
  if (!device) return TPtr<TDragContent>();
  const TPtr<TView> text(new TDefaultDragImage(entry->DisplayText()));
  TDragContent::TDragImages images;
  images.Append(
      TDragContent::TDragImage(TPtr<TView>(new TCaptureView(text.Get())), TPoint{-12, 0}));
  // The preset travels by name and library beside the device, so it is passed on here and not
  // applied.
  return TPtr<TDragContent>(new TNewFilterDeviceDragContent(
      this, device.Get(),
      TNewFilterDeviceDragContent::TPresetReference{entry->Preset().mPresetName,
                                                    entry->Preset().mLibraryName},
      images));
}

bool TFilterDeviceListView::OnRightMouseUp(int32_t x, int32_t y, int32_t flags) {
  // The second release of a double click opens no further menu but still counts as handled.
  if (!IsRepeatedClick(flags)) ShowContextMenu(TPoint{x, y});
  return true;
}

void TFilterDeviceListView::ShowContextMenu(const TPoint& point) {
  const TPtr<TContextMenu> menu(new TContextMenu(this, mTitle, ContextMenuEntries(), point, true));
}

}  // namespace velmora
