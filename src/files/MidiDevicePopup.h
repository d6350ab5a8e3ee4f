#pragma once

#include "document/observables/Observable.h"
#include "foundation/memory/List.h"
#include "foundation/text/String.h"

namespace velmora {

// The chooser of the MIDI output device in the MIDI import options: the
// items "None" and the MIDI layer's output devices in its order, and the
// item of the device name it edits. A name that names no output shows
// "None" but stays until the user picks an item. The menu that shows it
// comes from the widgets.
class TMidiDevicePopup : public TObserver {
 public:
  explicit TMidiDevicePopup(TObservableBaseType<TString>& deviceName);
  ~TMidiDevicePopup() override;

  const TStringList& Items() const { return mItems; }
  // 0 "None", n the n-th output device.
  int SelectedIndex() const { return mSelectedIndex.Value(); }
  TObservableBaseType<int>& SelectedIndexObservable() { return mSelectedIndex; }
  // The user picked an item: its device, or none for "None" or an index
  // outside the items.
  void Pick(int index);
  // After the items were rebuilt for a changed device list.
  TObservableBang& ItemsChangedObservable() { return mItemsChanged; }

 private:
  void RebuildItems();
  void UpdateSelectedIndex();
  void DeviceNameChanged(TObservable* sender, TNotificationKind kind);
  void DevicesChanged(TObservable* sender, TNotificationKind kind);

  TObservableBaseType<TString>& mDeviceName;
  TStringList mItems;
  TObservableBaseType<int> mSelectedIndex{0};
  TObservableBang mItemsChanged;
};

}  // namespace velmora
