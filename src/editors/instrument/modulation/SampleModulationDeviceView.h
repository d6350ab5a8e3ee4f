#pragma once

#include <cstdint>

#include "editors/device_chain/FilterDeviceView.h"

namespace velmora {

class TSampleMixerModulationDevice;
class TSampleModulationDevice;
template <typename T>
class TSwitchButtonField;

// The frame of every modulation device's editor: no preset controls in
// the header, the operator column "+", "-", "*", "/" in a strip on the
// left, and at the body's top right the bipolar switch and, for devices
// with tempo sync, the sync switch (lit while the device runs in
// milliseconds). The device views fill the body below. GUI role.
class TSampleModulationDeviceView : public TFilterDeviceView {
 public:
  static constexpr int32_t kStripWidth = 30;
  static constexpr int32_t kSwitchWidth = 20;
  static constexpr int32_t kSwitchHeight = 18;

  explicit TSampleModulationDeviceView(TSampleModulationDevice* device);
  ~TSampleModulationDeviceView() override;

  TSampleModulationDevice* ModulationDevice() const;
  // The frame with the operator strip for a body of the width; the header
  // leaves room for the body's switches.
  void InitModulationFrame(int32_t width);

  TSwitchButtonField<int>* OperatorField() const { return mpOperatorField.Get(); }
  TSwitchButton<bool>* BipolarSwitch() const { return mpBipolarSwitch.Get(); }
  // Null for a device without tempo sync.
  TSwitchButton<bool>* SyncSwitch() const { return mpSyncSwitch.Get(); }

  bool HasPresetControls() const override { return false; }
  // The bipolar and sync switches, once the frame is built.
  void OnFrameInitialized() override;

 private:
  bool IsInMilliseconds() const;
  void SetInMilliseconds(bool milliseconds);

  TPtr<TSwitchButtonField<int>> mpOperatorField;
  TPtr<TSwitchButton<bool>> mpBipolarSwitch;
  TPtr<TSwitchButton<bool>> mpSyncSwitch;
};

// The set's input stage is edited by the modulation editor's Input
// sliders and never shown in a chain; its view only says so, without a
// header but with the panel's switches.
class TSampleMixerModulationDeviceView : public TSampleModulationDeviceView {
 public:
  static constexpr const char16_t* kText = u"Oops. Should not see me.";

  explicit TSampleMixerModulationDeviceView(TSampleMixerModulationDevice* device);
  ~TSampleMixerModulationDeviceView() override;

  bool HasFrameControls() const override { return false; }
};

}  // namespace velmora
