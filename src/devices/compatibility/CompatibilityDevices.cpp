#include "devices/compatibility/CompatibilityDevices.h"

#include "devices/compatibility/Filter1Device.h"
#include "devices/compatibility/Filter1DspDevice.h"
#include "devices/compatibility/Filter2Device.h"
#include "devices/compatibility/Filter2DspDevice.h"
#include "devices/compatibility/Filter3Device.h"
#include "devices/compatibility/Filter3DspDevice.h"
#include "devices/registry/NativeDevices.h"

namespace velmora {

void ProvideCompatibilityDevices() {
  ProvideNativeDevice<TFilter1Device, TFilter1DspDevice>();
  ProvideNativeDevice<TFilter2Device, TFilter2DspDevice>();
  ProvideNativeDevice<TFilter3Device, TFilter3DspDevice>();
}

}  // namespace velmora
