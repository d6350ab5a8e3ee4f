#include "devices/time_dynamics/TimeDynamicsDevices.h"

#include "devices/registry/NativeDevices.h"
#include "devices/time_dynamics/ConvolverDevice.h"
#include "devices/time_dynamics/ConvolverDspDevice.h"
#include "devices/time_dynamics/DelayDevice.h"
#include "devices/time_dynamics/DelayDspDevice.h"
#include "devices/time_dynamics/Reverb3Device.h"
#include "devices/time_dynamics/Reverb3DspDevice.h"
#include "devices/time_dynamics/ReverbDevice.h"
#include "devices/time_dynamics/ReverbDspDevice.h"

namespace velmora {

void ProvideTimeDynamicsDevices() {
  ProvideNativeDevice<TReverb3Device, TReverb3DspDevice>();
  ProvideNativeDevice<TReverbDevice, TReverbDspDevice>();
  ProvideNativeDevice<TConvolverDevice, TConvolverDspDevice>();
  ProvideNativeDevice<TDelayDevice, TDelayDspDevice>();
}

}  // namespace velmora
