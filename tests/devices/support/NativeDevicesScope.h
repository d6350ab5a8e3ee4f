#pragma once

#include <string>
#include <vector>

#include "devices/registry/VelmoraTrackDspsFactory.h"
#include "model/devices/DeviceTestSupport.h"
#include "model/devices/FilterDeviceViewFactory.h"
#include "model/devices/PlayerDspDeviceFactory.h"

namespace velmora {

// A running device model with the instance's DSP and view factories and
// the built-in devices' start hook (device preferences and registry), all
// also made for later instances; the end hooks run when it goes.
class TNativeDevicesScope {
 public:
  TNativeDevicesScope();
  ~TNativeDevicesScope();
  TNativeDevicesScope(const TNativeDevicesScope&) = delete;
  TNativeDevicesScope& operator=(const TNativeDevicesScope&) = delete;

  TDeviceModelScope mModel;
};

namespace VelmoraTest {

// The instance's records of "Audio/Effects/Native", one line each:
// "name | path | family | alias | visibility | type name".
std::vector<std::string> NativeRecordLines();
// The type names the instance's DSP and view factories hold, in order.
std::vector<std::string> DspTypeNames();
std::vector<std::string> ViewTypeNames();
// How often the log holds the registry's first line.
int RegisteringLogLines();

}  // namespace VelmoraTest

}  // namespace velmora
