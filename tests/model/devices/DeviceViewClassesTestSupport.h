#pragma once

#include "model/devices/FilterDeviceViewFactory.h"

namespace velmora {

// Fills the device views' seam with a table of the test's own while it
// lives, as the GUI module's start does, then puts back what was there.
class TDeviceViewClassesScope {
 public:
  TDeviceViewClassesScope() : mpFormer(DeviceViewClassTable()) { SetDeviceViewClassTable(&mTable); }
  ~TDeviceViewClassesScope() { SetDeviceViewClassTable(mpFormer); }
  TDeviceViewClassesScope(const TDeviceViewClassesScope&) = delete;
  TDeviceViewClassesScope& operator=(const TDeviceViewClassesScope&) = delete;

 private:
  TDeviceViewClassTable mTable;
  TDeviceViewClassTable* mpFormer;
};

}  // namespace velmora
