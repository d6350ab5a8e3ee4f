/*
 * Shows a category's device list in a modeless window of its own and keeps that list for the next
 * opening. The constructor takes the list from the per-instance map or makes one, sizes the
 * window, lets BuildContent place the list above its buttons, and then copies search, filter,
 * folding, selection and scroll from the embedded source list. OnDestroy carries all of these but
 * the filter back. The popup reaches both lists through weak pointers, so closing copes with
 * either one being gone.
 */
#include "editors/device_chain/FilterDeviceListPopup.h"

#include <algorithm>

#include "editors/device_chain/FilterDeviceListView.h"
#include "foundation/product/ProductMacros.h"
#include "gui/views/Button.h"
#include "gui/views/SkinBitmaps.h"

namespace velmora {

TDeviceBrowserPopupLists::~TDeviceBrowserPopupLists() = default;

TFilterDeviceListView* TDeviceBrowserPopupLists::ListOf(const TString& categoryPath) const {
  // Looking up with find keeps a query from adding an empty entry. The returned pointer is
  // borrowed: the map holds its reference until SetList or Clear drops it.
  const auto found = mLists.find(categoryPath);
  return found == mLists.end() ? nullptr : found->second.Get();
}

void TDeviceBrowserPopupLists::SetList(const TString& categoryPath,
                                       const TPtr<TFilterDeviceListView>& list) {
  mLists[categoryPath] = list;
}

void FreeDeviceBrowserStaticMap() {
  if (TDeviceBrowserPopupLists* lists = TDeviceBrowserPopupLists::Instance()) lists->Clear();
}

namespace {

constexpr int32_t kPopupRowHeight = 14;
constexpr int32_t kButtonGap = 2;
// Room between the button groups, where the separators stand.
constexpr int32_t kGroupGap = 8;

// A new list for the popup: the source's category and switches.
TPtr<TFilterDeviceListView> NewPopupList(const TFilterDeviceListView& source) {
  TPtr<TFilterDeviceListView> list(new TFilterDeviceListView(
      source.CategoryPath(), source.ShowShortNamesValue(), source.ShowHiddenDevicesValue()));
  list->SetRowHeight(kPopupRowHeight);
  return list;
}

}  // namespace

TFilterDeviceListPopup::TFilterDeviceListPopup(const TRect& screenRect,
                                               TFilterDeviceListView* source, TWindow* parent)
    : TDialog(parent, kModelessDialogKind, 1, false), mSource(source) {
  TDeviceBrowserPopupLists* lists = TDeviceBrowserPopupLists::Instance();
  TPtr<TFilterDeviceListView> list(lists ? lists->ListOf(source->CategoryPath()) : nullptr);
  if (!list) {
    list = NewPopupList(*source);
    if (lists) lists->SetList(source->CategoryPath(), list);
  }
  // Without a cache the popup keeps its list itself.
  if (!lists) mpOwnedList = list;
  // Weak, because the map or mpOwnedList holds the lasting reference; the local pointer covers the
  // rest of the constructor.
  mList = list.Get();

  TRect rect = screenRect;
  // At least eight rows are allowed for, so the smallest content height is 14 * 8 + 42 = 154. When
  // more than 12 would be left over, the window shrinks from the top and its bottom edge stays:
  // with 500 offered and 170 wanted, mY moves down by 330.
  const TSurfaceSize wanted = WindowSizeForContent(TSurfaceSize{
      20, kPopupRowHeight * std::max(8, list->NodeCount()) + 42});
  if (wanted.mHeight + 12 < rect.mHeight) {
    rect.mY += rect.mHeight - wanted.mHeight;
    rect.mHeight = wanted.mHeight;
  }
  // The frame's share is found by treating the window size as content. If a width of 300 grows to
  // 310, the frame takes 10 and the content gets 2 * 300 - 310 = 290.
  const TSurfaceSize window = WindowSizeForContent(TSurfaceSize{rect.mWidth, rect.mHeight});
  const TSurfaceSize content{2 * rect.mWidth - window.mWidth, 2 * rect.mHeight - window.mHeight};
  BuildContent(content);
  SetButtonHandlers(nullptr, 0, [this] { Destroy(); }, u'c');
  SetupFrame(ExpandProductMacros(TString(u"Select/organize Plugins")), content);

  // The source's state, once the list shows in the window.
  list->SetSearchText(source->SearchText());
  list->SetDeviceFilter(source->DeviceFilter());
  list->RestoreExpansion(source->RootNode());
  // Indexes and row numbers go last, after search, filter and folding have settled which rows
  // there are.
  list->SelectIndexes(source->SelectedIndexes());
  list->SetFirstVisibleRow(source->FirstVisibleRow());
  list->SetSelectionCallback(source->SelectionCallback());
  ShowAt(rect, false, true);
  if (list->SearchField()) GrabKeyboardFocus(list.Get());
}

TFilterDeviceListPopup::~TFilterDeviceListPopup() = default;

void TFilterDeviceListPopup::BuildContent(const TSurfaceSize& size) {
  TDialogBackgroundView* content = ContentView();
  TFilterDeviceListView* list = mList.Get();
  if (!content || !list) return;
  // A cached list may still be the child of an earlier popup, and mList is weak. This reference
  // keeps the list alive between leaving that parent and joining the new one.
  const TPtr<TView> keep(list);
  if (TView* parent = list->Parent()) parent->RemoveChild(list);
  const int32_t buttonsTop = size.mHeight - kMargin - kButtonHeight;
  list->SetPosition(kMargin, kMargin);
  list->SetSize(size.mWidth - 2 * kMargin, std::max(0, buttonsTop - kButtonGap - kMargin));
  content->AddChild(TPtr<TView>(list));

  struct TButtonRow {
    const char16_t* mBitmap;
    const char16_t* mToolTip;
    bool (TFilterDeviceListView::*mEnabled)() const;
    void (TFilterDeviceListView::*mClick)();
    bool mGroupEnd;
  };
  const TButtonRow rows[] = {
      {u"Icons/PluginBrowser_Rename.bmp", u"Rename the selected item.",
       &TFilterDeviceListView::CanRenameSelection, &TFilterDeviceListView::RenameSelection, true},
      {u"Icons/PluginBrowser_Group.bmp", u"Add selected item(s) to a group.",
       &TFilterDeviceListView::CanGroupSelection, &TFilterDeviceListView::GroupSelection, false},
      {u"Icons/PluginBrowser_Ungroup.bmp", u"Ungroup item(s) from the selected group.",
       &TFilterDeviceListView::CanUngroupSelection, &TFilterDeviceListView::UngroupSelection, true},
      {u"Icons/PluginBrowser_Favorite.bmp", u"Add selected item(s) to favorites.",
       &TFilterDeviceListView::CanFavoriteSelection, &TFilterDeviceListView::AddSelectionToFavorites,
       false},
  };
  // Right-aligned, in the table's order.
  int32_t width = 0;
  for (const TButtonRow& row : rows) {
    width += kButtonWidth + (row.mGroupEnd ? kGroupGap : kButtonGap);
  }
  // The steps add up to 33 + 27 + 33 + 27 = 120, less the gap after the last button. With a width
  // of 300 the row starts at 300 - 8 - 118 = 174 and ends at 292, on the margin. This relies on
  // the last row not being a group end.
  int32_t x = size.mWidth - kMargin - (width - kButtonGap);
  // The callbacks must not keep the list alive; once it is gone, the buttons report disabled and
  // clicks do nothing.
  const TWeakPtr<TFilterDeviceListView> weak(list);
  for (const TButtonRow& row : rows) {
    TPtr<TButton> button(new TButton());
    const TPtr<TBitmap> bitmap(LoadKeyedSkinIcon(TString(row.mBitmap)).Get());
    button->SetBitmaps(bitmap, bitmap, true);
    button->SetToolTip(ExpandProductMacros(TString(row.mToolTip)));
    const auto enabled = row.mEnabled;
    const auto click = row.mClick;
    button->SetEnabledCallback([weak, enabled] {
      const TFilterDeviceListView* view = weak.Get();
      return view && (view->*enabled)();
    });
    button->SetClickedCallback([weak, click] {
      if (TFilterDeviceListView* view = weak.Get()) (view->*click)();
    });
    button->SetPosition(x, buttonsTop);
    button->SetSize(kButtonWidth, kButtonHeight);
    content->AddChild(button);
    mButtons.Append(button);
    x += kButtonWidth + (row.mGroupEnd ? kGroupGap : kButtonGap);
  }
}

void TFilterDeviceListPopup::OnDestroy() {
  TDialog::OnDestroy();
  TFilterDeviceListView* list = mList.Get();
  TFilterDeviceListView* source = mSource.Get();
  if (!list || !source) return;
  source->SetSearchText(list->SearchText());
  source->RestoreExpansion(list->RootNode());
  source->SelectIndexes(list->SelectedIndexes());
  // A single selected entry is brought into view in the source; with none or several, the popup's
  // scroll position is copied instead.
  if (list->HasSingleSelection()) {
    source->ScrollToSelection();
  } else {
    source->SetFirstVisibleRow(list->FirstVisibleRow());
  }
}

}  // namespace velmora
