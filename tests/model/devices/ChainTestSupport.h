#pragma once

#include <string>
#include <vector>

#include "model/devices/DeviceTestSupport.h"
#include "model/devices/FilterDeviceContainer.h"

namespace velmora {

// A chain that writes down what its hooks heard. It takes every device but
// the mixer, which only the fixed chain holds.
class TTestChain : public TFilterDeviceContainer {
 public:
  TTestChain();

  bool AcceptsDevice(const TFilterDevice* device) const override;
  void BeforeInsertDevice(TFilterDevice* device, int index) override;
  void AfterInsertDevice(TFilterDevice* device, int index) override;
  void BeforeRemoveDevice(TFilterDevice* device, int index) override;
  void AfterRemoveDevice(TFilterDevice* device, int index) override;
  void BeforeSwapDevices(TFilterDevice* a, TFilterDevice* b) override;
  void AfterSwapDevices(TFilterDevice* a, TFilterDevice* b) override;
  void BeforePasteDeviceSettings(TFilterDevice* source, TFilterDevice* target) override;
  void DevicesChanged() override { mHooks.push_back("DevicesChanged"); }
  void DeviceIndicesShifted(const TIndexRange& range, int delta) override;
  void DeviceRemovedAt(int index) override;
  void DevicesSwappedAt(int a, int b) override;

  // Called from BeforeInsertDevice when set.
  void (*mpBeforeInsert)(TTestChain* chain) = nullptr;
  std::vector<std::string> mHooks;
};

// A chain whose first device is a fixed mixer, as track and sample chains
// keep theirs.
class TFixedTestChain : public TTestChain {
 public:
  TFixedTestChain() { UpdateElementName(); }
  bool HasFixedFirstDevice() const override { return true; }
  bool IsFixedDeviceKind(const TFilterDevice* device) const override;
  bool AcceptsDevice(const TFilterDevice* /*device*/) const override { return true; }
};

// A document with a plain and a fixed test chain.
class TChainTestDocument : public TDocumentRoot {
 public:
  TChainTestDocument();

  TPtr<TTestChain> mpChain;
  TPtr<TFixedTestChain> mpFixed;
};

// Registers the test chains while it lives (with the device model's scope).
class TChainTestScope : public TDeviceModelScope {
 public:
  TChainTestScope();
};

namespace VelmoraTest {

// "DisplayName" of each device of the chain in order.
std::vector<std::string> DeviceNames(const TFilterDeviceContainer& chain);

}  // namespace VelmoraTest

}  // namespace velmora
