// The MIDI output chooser of the MIDI import options. GUI role.

#include "files/MidiDevicePopup.h"

#include "audio_io/midi/MidiIO.h"

namespace velmora {

TMidiDevicePopup::TMidiDevicePopup(TObservableBaseType<TString>& deviceName)
    : TObserver(kThreadRoleGui), mDeviceName(deviceName) {
  RebuildItems();
  mDeviceName.AddObserver(this, &TMidiDevicePopup::DeviceNameChanged, kDeliverDirect);
  if (TMidiIO* midi = TMidiIO::Instance()) {
    midi->DevicesChangedObservable().AddObserver(this, &TMidiDevicePopup::DevicesChanged, kDeliverDirect);
  }
}

TMidiDevicePopup::~TMidiDevicePopup() { DetachAll(); }

void TMidiDevicePopup::Pick(int index) {
  const TString name = index >= 1 && index < mItems.Count() ? mItems[index] : TString();
  mDeviceName.SetValue(name);
  // A name that was already set announces nothing: the index follows here.
  UpdateSelectedIndex();
}

void TMidiDevicePopup::RebuildItems() {
  mItems = TStringList();
  mItems.Append(TString(u"None"));
  if (const TMidiIO* midi = TMidiIO::Instance()) {
    for (int i = 0; i < midi->OutputDeviceCount(); ++i) {
      mItems.Append(midi->OutputDeviceName(i));
    }
  }
  UpdateSelectedIndex();
}

void TMidiDevicePopup::UpdateSelectedIndex() {
  const TString name = mDeviceName.Value();
  const TMidiIO* midi = TMidiIO::Instance();
  // The layer's index is -1 for a name it does not know: "None".
  mSelectedIndex.SetValue(midi && !name.IsEmpty() ? midi->OutputDeviceIndex(name) + 1 : 0);
}

void TMidiDevicePopup::DeviceNameChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) {
    UpdateSelectedIndex();
  }
}

void TMidiDevicePopup::DevicesChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) {
    RebuildItems();
    mItemsChanged.NotifyChange();
  }
}

}  // namespace velmora
