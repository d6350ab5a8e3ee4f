/*
 * Announces the time and dynamics devices to the native device registry. Each call names a model
 * class and the audio class that plays it, purely as template arguments, so the function needs no
 * state of its own and creates no device itself. The includes supply the class definitions for
 * both halves of each pair.
 */
#include "devices/time_dynamics/TimeDynamicsDevices.h"

#include "devices/registry/NativeDevices.h"
#include "devices/time_dynamics/AnalogFilterDevice.h"
#include "devices/time_dynamics/AnalogFilterDspDevice.h"
#include "devices/time_dynamics/BusCompressorDevice.h"
#include "devices/time_dynamics/BusCompressorDspDevice.h"
#include "devices/time_dynamics/Comb2Device.h"
#include "devices/time_dynamics/Comb2DspDevice.h"
#include "devices/time_dynamics/CompressorDevice.h"
#include "devices/time_dynamics/CompressorDspDevice.h"
#include "devices/time_dynamics/ConvolverDevice.h"
#include "devices/time_dynamics/ConvolverDspDevice.h"
#include "devices/time_dynamics/DelayDevice.h"
#include "devices/time_dynamics/DelayDspDevice.h"
#include "devices/time_dynamics/DigitalFilterDevice.h"
#include "devices/time_dynamics/DigitalFilterDspDevice.h"
#include "devices/time_dynamics/Gate2Device.h"
#include "devices/time_dynamics/Gate2DspDevice.h"
#include "devices/time_dynamics/MaximizerDevice.h"
#include "devices/time_dynamics/MaximizerDspDevice.h"
#include "devices/time_dynamics/MixerEqDevice.h"
#include "devices/time_dynamics/MixerEqDspDevice.h"
#include "devices/time_dynamics/MultiBandEqDevice.h"
#include "devices/time_dynamics/MultiBandEqDspDevice.h"
#include "devices/time_dynamics/MultitapDevice.h"
#include "devices/time_dynamics/MultitapDspDevice.h"
#include "devices/time_dynamics/Reverb3Device.h"
#include "devices/time_dynamics/Reverb3DspDevice.h"
#include "devices/time_dynamics/ReverbDevice.h"
#include "devices/time_dynamics/ReverbDspDevice.h"

namespace velmora {

// The model class comes first and the audio class second in each pair. For the reverbs and the
// multitap, the audio class is constructed from a pointer to exactly that model type, so the
// halves must not be mixed. A further device needs the headers of both its classes above and one
// more call here.
void ProvideTimeDynamicsDevices() {
  ProvideNativeDevice<TReverb3Device, TReverb3DspDevice>();
  ProvideNativeDevice<TReverbDevice, TReverbDspDevice>();
  ProvideNativeDevice<TConvolverDevice, TConvolverDspDevice>();
  ProvideNativeDevice<TDelayDevice, TDelayDspDevice>();
  ProvideNativeDevice<TBusCompressorDevice, TBusCompressorDspDevice>();
  ProvideNativeDevice<TCompressorDevice, TCompressorDspDevice>();
  ProvideNativeDevice<TGate2Device, TGate2DspDevice>();
  ProvideNativeDevice<TMaximizerDevice, TMaximizerDspDevice>();
  ProvideNativeDevice<TAnalogFilterDevice, TAnalogFilterDspDevice>();
  ProvideNativeDevice<TDigitalFilterDevice, TDigitalFilterDspDevice>();
  ProvideNativeDevice<TComb2Device, TComb2DspDevice>();
  // TEq5 and TEq10 are separate pairs although no include carries their names, so look for them by
  // class name and not by file name.
  ProvideNativeDevice<TEq5Device, TEq5DspDevice>();
  ProvideNativeDevice<TEq10Device, TEq10DspDevice>();
  ProvideNativeDevice<TMixerEqDevice, TMixerEqDspDevice>();
  ProvideNativeDevice<TMultitapDevice, TMultitapDspDevice>();
}

}  // namespace velmora
