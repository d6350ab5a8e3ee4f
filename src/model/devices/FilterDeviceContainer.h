#pragma once

#include <initializer_list>

#include "document/nodes/DocumentListTemplate.h"
#include "document/nodes/DocumentSlotTemplate.h"
#include "model/devices/ClipboardDocuments.h"
#include "model/devices/FilterDevice.h"
#include "model/devices/presets/PresetDocumentNode.h"

namespace velmora {

// The devices of a chain. It takes any device of a class derived from
// TFilterDevice, or only the classes a chain restricts it to; each device
// is written as an element named after its class.
class TFilterDeviceList : public TDocumentList<TFilterDevice> {
 public:
  TFilterDeviceList();

  bool AcceptsElement(const TDocumentNode* node) const override;
  // A device element is read by its class, from its "type" or its name.
  TDocumentNode* CreateChildFromXml(const TString& name, bool isClassName) override;
  // Replaces the accepted classes when the list is not empty.
  void SetAcceptedDeviceClasses(const TList<TString>& classNames);
  const TList<TString>& AcceptedDeviceClasses() const { return mAcceptedClasses; }

 private:
  // "TFilterDevice" stands for every device class.
  TList<TString> mAcceptedClasses;
};

// The device classes the factory lists for the category, each once, with
// the chain's fixed device classes, sorted: what a chain's list accepts.
TList<TString> DeviceClassesOfCategory(const TString& category, std::initializer_list<const char16_t*> fixedClasses);

// A device chain: an ordered list of devices with undoable insert, remove,
// swap and move, device selection, numbered display names, and copy and
// paste of devices, device settings and whole chains through the
// clipboard. Derived chains (track and sample chains, modulation sets,
// device graphs) keep their fixed devices and tell devices elsewhere about
// changes through the hooks. A chain is also a preset document.
class TFilterDeviceContainer : public TPresetDocumentNode {
 public:
  using TIndexRange = TFilterDevice::TIndexRange;

  TFilterDeviceContainer();
  ~TFilterDeviceContainer() override;

  void LoadingEnds(bool success) override;

  // ---- preset document

  TString PresetTypeName() const override { return TString(u"Filter Devices"); }
  TString PresetFileWildcard() const override { return TString(u"*.xml"); }
  TStringList PresetFileWildcards() const override;
  void ResetToInitPreset() override { RemoveAllDevices(); }
  // A file that can't be read changes nothing ("Import Failed").
  bool LoadPresetFile(const TString& path) override;
  bool SavePresetFile(const TString& path) override;

  // ---- what derived chains decide or hear

  virtual bool HasFixedFirstDevice() const { return false; }
  virtual bool IsFixedDeviceKind(const TFilterDevice* /*device*/) const { return false; }
  virtual bool CanMoveDeviceLeft(const TFilterDevice* device) const;
  virtual void MoveDeviceLeft(TFilterDevice* device);
  virtual bool CanMoveDeviceRight(const TFilterDevice* device) const;
  virtual void MoveDeviceRight(TFilterDevice* device);
  virtual void SelectPreviousDevice();
  virtual void SelectNextDevice();
  virtual void SelectFirstDevice();
  virtual void SelectLastDevice();
  virtual bool AcceptsDevice(const TFilterDevice* /*device*/) const { return true; }
  virtual void BeforeInsertDevice(TFilterDevice* /*device*/, int /*index*/) {}
  virtual void AfterInsertDevice(TFilterDevice* /*device*/, int /*index*/) {}
  virtual void BeforeRemoveDevice(TFilterDevice* /*device*/, int /*index*/) {}
  virtual void AfterRemoveDevice(TFilterDevice* /*device*/, int /*index*/) {}
  virtual void BeforeSwapDevices(TFilterDevice* /*a*/, TFilterDevice* /*b*/) {}
  virtual void AfterSwapDevices(TFilterDevice* /*a*/, TFilterDevice* /*b*/) {}
  virtual void BeforePasteDeviceSettings(TFilterDevice* /*source*/, TFilterDevice* /*target*/) {}
  virtual void DevicesChanged() {}
  virtual void DeviceIndicesShifted(const TIndexRange& /*range*/, int /*delta*/) {}
  virtual void DeviceRemovedAt(int /*index*/) {}
  virtual void DevicesSwappedAt(int /*a*/, int /*b*/) {}
  virtual bool CanCombineIntoKovvel() const { return false; }
  virtual void CombineIntoKovvel() {}
  // Appends copies of the other chain's devices that this chain accepts;
  // stops at the first copy that fails.
  virtual void AppendDevicesFrom(TFilterDeviceContainer* chain);
  virtual void ReplaceAllDevicesWith(TFilterDeviceContainer* chain);
  virtual TString ChainClipboardClassName() const { return TString(u"TFilterDeviceContainerClipboard"); }
  virtual TString DeviceClipboardClassName() const { return TString(u"TFilterDeviceClipboard"); }
  virtual TPtr<TDocumentNode> CloneForClipboard() const { return Clone(); }

  // ---- queries

  int DeviceCount() const { return mpDevices->NodeCount(); }
  // Null outside the chain.
  TFilterDevice* Device(int index) const;
  int IndexOfDevice(const TFilterDevice* device) const;
  TFilterDevice* DeviceByTypeName(const TString& typeName) const;
  // By the numbered display name ("Delay (2)").
  TFilterDevice* DeviceByDisplayName(const TString& displayName) const;
  TFilterDevice* SelectedDevice() const;
  int SelectedDeviceIndex() const;
  bool HasNoUserDevices() const;
  // The chain's fixed first device, which stays first and is never removed.
  bool IsFixedDevice(const TFilterDevice* device) const {
    return device && HasFixedFirstDevice() && DeviceCount() > 0 && Device(0) == device &&
           IsFixedDeviceKind(device);
  }
  TFilterDeviceList& Devices() const { return *mpDevices; }
  TObservable& DeviceInsertedObservable() { return mpDevices->AddedObservable(); }
  TObservable& DeviceRemovedObservable() { return mpDevices->RemovedObservable(); }
  TObservable& DeviceMovedObservable() { return mpDevices->SwappedObservable(); }
  TObservable& DevicesChangedObservable() { return mpDevices->AddedRemovedOrSwappedObservable(); }
  TObservable& SelectionChangedBang() { return mSelectionChangedBang; }
  // Forwards the changes of every device's "IsActive".
  TObservable& DeviceActivityBang() { return mDeviceActivityBang; }

  // ---- place in the document

  // The first chain above the node, past list nodes; null when none.
  static TFilterDeviceContainer* FindOwnerDeviceContainer(const TDocumentNode* node);
  // The outermost chain around this one, or this one.
  TFilterDeviceContainer* RootContainer();

  // ---- editing (undoable; each holds the command queues of the chain's
  // role while it runs)

  // Refuses, changing nothing, a device that holds the chain.
  void InsertDevice(TFilterDevice* device, int index, bool notify = true);
  void AppendDevice(TFilterDevice* device, bool notify = true);
  void RemoveDevice(TFilterDevice* device, bool notify = true);
  // Keeps a fixed first device.
  void RemoveAllDevices();
  void SwapDevices(TFilterDevice* a, TFilterDevice* b);
  void MoveDeviceLeftIfAllowed(TFilterDevice* device);
  void MoveDeviceRightIfAllowed(TFilterDevice* device);
  void MoveSelectedDeviceLeft();
  void MoveSelectedDeviceRight();
  // Null clears the selection.
  void SelectDevice(TFilterDevice* device);
  void ClearAllDeviceMidiMappings();
  // After loading: a fixed device found behind the front moves there, and
  // a chain without one gets the given new one. Not undoable.
  void EnsureFixedFirstDevice(const TPtr<TFilterDevice>& newDevice);

  // ---- devices of other chains of the song or instrument moved

  void ForEachDeviceShifted(int chainIndex, const TIndexRange& range, int delta);
  void ForEachDeviceRemoved(int chainIndex, int index);
  void ForEachDeviceSwapped(int chainIndex, int a, int b);

  // ---- clipboard (failures are shown to the user; the chain stays as
  // it was)

  void CopyDeviceChain();
  bool CanPasteDeviceChain() const;
  void PasteDeviceChain();
  void AppendDeviceChain();
  void CopyDevice(TFilterDevice* device);
  bool CanPasteDevice() const;
  void PasteNewDevice(int index);
  void PasteDeviceSettings(TFilterDevice* target);

 private:
  struct TDeviceClipboardContent;

  void DeviceInserted(TObservable* sender, TNotificationKind kind);
  void DeviceRemoved(TObservable* sender, TNotificationKind kind);
  void DevicesMoved(TObservable* sender, TNotificationKind kind);
  void DeviceNameChanged(TObservable* sender, TNotificationKind kind);
  void DeviceActivityChanged(TObservable* sender, TNotificationKind kind);
  void ObserveDevice(TFilterDevice* device, bool observe);
  // Numbers equal names in chain order; a loading chain is numbered once,
  // when it is read whole (LoadingEnds).
  void NumberNames();
  template <typename TOperation>
  void ForEachDevice(TOperation operation) const;

  TObservableBang mSelectionChangedBang;
  TObservableBang mDeviceActivityBang;
  TPtr<TFilterDeviceList> mpDevices;
};

// The clipboard document of one device.
class TFilterDeviceClipboard : public TDocumentNode {
 public:
  TFilterDeviceClipboard();
  TFilterDevice* Device() const { return mpDeviceSlot->Content(); }
  void SetDevice(TFilterDevice* device) { mpDeviceSlot->SetNode(device); }

 private:
  TPtr<TDocumentSlot<TFilterDevice>> mpDeviceSlot;
};

// The clipboard document of one chain.
class TFilterDeviceContainerClipboard : public TDocumentNode {
 public:
  TFilterDeviceContainerClipboard();
  TFilterDeviceContainer* Chain() const { return mpDeviceContainerSlot->Content(); }
  void SetChain(TFilterDeviceContainer* chain) { mpDeviceContainerSlot->SetNode(chain); }

 private:
  TPtr<TDocumentSlot<TFilterDeviceContainer>> mpDeviceContainerSlot;
};

}  // namespace velmora
