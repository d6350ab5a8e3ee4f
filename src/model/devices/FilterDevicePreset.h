#pragma once

#include "document/nodes/DocumentSlotTemplate.h"
#include "document/observables/Serializable.h"

namespace velmora {

class TFilterDevice;

// A document that holds one device in a slot: the devices' compare presets
// A and B, and the content of device preset files.
class TFilterDevicePreset : public TDocumentNode {
 public:
  TFilterDevicePreset();
  ~TFilterDevicePreset() override;

  // Held by a device's compare slot, the preset is named after the device's
  // class ("TDelayDevicePreset"); free-standing it is "TFilterDevicePreset".
  TString ClassName() const override;
  // The registry name of the preset's own class, wherever it sits.
  TString TypeName() const override;
  // Restricts the slot to devices of the owning device's class.
  void NodeHookA() override;
  void ParentSet() override;
  void ParentCleared() override;

  // The device held, or null.
  TFilterDevice* Device() const;
  // Empties the slot and puts the device in (null leaves it empty).
  void SetDevice(TFilterDevice* device);
  TDocumentSlot<TFilterDevice>& DeviceSlot() const { return *mpDeviceSlot; }

 private:
  // The device whose compare slot holds the preset, or null.
  TDocumentNode* OwningDevice() const;

  TPtr<TDocumentSlot<TFilterDevice>> mpDeviceSlot;
};

// The process-wide observable text whose forced value names the device
// class whose user presets changed (empty for all). The device model's
// start hook creates it, its end hook destroys it; null outside that time.
TObservableBaseType<TString>* ClassPresetsNotifier();
void CreateClassPresetsNotifier();
void DestroyClassPresetsNotifier();
// Notifies even when the text is the one held.
void ForceClassPresetsNotifier(const TString& className);
// The user presets of every device may have changed (the window was
// activated): every listing inside the user library is dirty, and the
// notifier is forced with an empty text, which no device class matches.
void InvalidateDevicePresets();

}  // namespace velmora
