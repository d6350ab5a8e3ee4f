#pragma once

#include <map>

#include "foundation/threads/Singleton.h"
#include "gui/views/Dialog.h"

namespace velmora {

class TButton;
class TFilterDeviceListView;

// The popup lists of one plug-in instance by category path: the first
// popup of a category makes its list, later ones show it again. Lists
// listen to the instance's device factory, so each instance has its own.
class TDeviceBrowserPopupLists : public TSingleton<TDeviceBrowserPopupLists> {
 public:
  ~TDeviceBrowserPopupLists() override;
  // Null without a list of the category yet.
  TFilterDeviceListView* ListOf(const TString& categoryPath) const;
  void SetList(const TString& categoryPath, const TPtr<TFilterDeviceListView>& list);
  void Clear() { mLists.clear(); }
  size_t Count() const { return mLists.size(); }

 private:
  std::map<TString, TPtr<TFilterDeviceListView>> mLists;
};

// Frees the popup lists of the calling instance, before its factory goes.
void FreeDeviceBrowserStaticMap();

// The device browser in a tall window of its own: "Select/organize
// Plugins", opened by a browser's "More" button over the same category. It
// takes the embedded list's search, folding, selection and scroll, and
// hands them back when it closes. Activating an entry calls the embedded
// list's callback and closes it. The newest one is the instance's current
// popup.
class TFilterDeviceListPopup : public TDialog, public TGloballyAccessible<TFilterDeviceListPopup> {
 public:
  static constexpr int32_t kButtonWidth = 25;
  static constexpr int32_t kButtonHeight = 18;
  static constexpr int32_t kMargin = 8;

  // The rectangle is in screen coordinates: the window's client area.
  TFilterDeviceListPopup(const TRect& screenRect, TFilterDeviceListView* source, TWindow* parent);
  ~TFilterDeviceListPopup() override;

  static TFilterDeviceListPopup* Current() { return Instance(); }

  TFilterDeviceListView* List() const { return mList.Get(); }
  TFilterDeviceListView* Source() const { return mSource.Get(); }
  // Rename, group, ungroup, add to favourites.
  const TList<TPtr<TButton>>& Buttons() const { return mButtons; }

  void OnDestroy() override;

 private:
  void BuildContent(const TSurfaceSize& size);

  TWeakPtr<TFilterDeviceListView> mList;
  TPtr<TFilterDeviceListView> mpOwnedList;
  TWeakPtr<TFilterDeviceListView> mSource;
  TList<TPtr<TButton>> mButtons;
};

}  // namespace velmora
