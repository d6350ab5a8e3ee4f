/*
 * Pairs the model class of each compatibility device with the class of its audio side and hands
 * the pairs to the device registry, one template call per device. Both halves of a pair are named
 * as types, so the headers of both are needed here and a pairing is settled at compile time. No
 * state is kept here: the one function runs down its list and returns.
 */
#include "devices/compatibility/CompatibilityDevices.h"

#include "devices/compatibility/ChorusDevice.h"
#include "devices/compatibility/ChorusDspDevice.h"
#include "devices/compatibility/CombDevice.h"
#include "devices/compatibility/CombDspDevice.h"
#include "devices/compatibility/DistortionDevice.h"
#include "devices/compatibility/DistortionDspDevice.h"
#include "devices/compatibility/Filter1Device.h"
#include "devices/compatibility/Filter1DspDevice.h"
#include "devices/compatibility/Filter2Device.h"
#include "devices/compatibility/Filter2DspDevice.h"
#include "devices/compatibility/Filter3Device.h"
#include "devices/compatibility/Filter3DspDevice.h"
#include "devices/compatibility/FlangerDevice.h"
#include "devices/compatibility/FlangerDspDevice.h"
#include "devices/compatibility/FormulaMetaDevice.h"
#include "devices/compatibility/FormulaMetaDspDevice.h"
#include "devices/compatibility/GateDevice.h"
#include "devices/compatibility/GateDspDevice.h"
#include "devices/compatibility/LofiDevice.h"
#include "devices/compatibility/LofiDspDevice.h"
#include "devices/compatibility/MidiCCDevice.h"
#include "devices/compatibility/MidiCCDspDevice.h"
#include "devices/compatibility/PhaserDevice.h"
#include "devices/compatibility/PhaserDspDevice.h"
#include "devices/compatibility/Reverb2Device.h"
#include "devices/compatibility/Reverb2DspDevice.h"
#include "devices/compatibility/RingModDevice.h"
#include "devices/compatibility/RingModDspDevice.h"
#include "devices/compatibility/ShaperDevice.h"
#include "devices/compatibility/ShaperDspDevice.h"
#include "devices/compatibility/StutterDevice.h"
#include "devices/compatibility/StutterDspDevice.h"
#include "devices/registry/NativeDevices.h"

namespace velmora {

// The calls stand in the order of the rows in CompatibilityFrame.cpp, from Filter to *Formula,
// sixteen in both. A device added here also needs a row there with the same model class text,
// because constructors such as the Distortion's look up their names and sleep rule by that text.
// In each call the model comes first and the audio side second.
void ProvideCompatibilityDevices() {
  ProvideNativeDevice<TFilter1Device, TFilter1DspDevice>();
  ProvideNativeDevice<TFilter2Device, TFilter2DspDevice>();
  ProvideNativeDevice<TFilter3Device, TFilter3DspDevice>();
  ProvideNativeDevice<TReverb2Device, TReverb2DspDevice>();
  ProvideNativeDevice<TShaperDevice, TShaperDspDevice>();
  ProvideNativeDevice<TStutterDevice, TStutterDspDevice>();
  ProvideNativeDevice<TCombDevice, TCombDspDevice>();
  ProvideNativeDevice<TDistortionDevice, TDistortionDspDevice>();
  ProvideNativeDevice<TGateDevice, TGateDspDevice>();
  ProvideNativeDevice<TLofiDevice, TLofiDspDevice>();
  ProvideNativeDevice<TChorusDevice, TChorusDspDevice>();
  ProvideNativeDevice<TFlangerDevice, TFlangerDspDevice>();
  ProvideNativeDevice<TPhaserDevice, TPhaserDspDevice>();
  ProvideNativeDevice<TRingModDevice, TRingModDspDevice>();
  ProvideNativeDevice<TMidiCCDevice, TMidiCCDspDevice>();
  ProvideNativeDevice<TFormulaMetaDevice, TFormulaMetaDspDevice>();
}

}  // namespace velmora
