/*
 * Pairs the model class of each modulation and character effect with the class that processes its
 * audio, and hands the pairs to the native device registration. One function does this in a flat
 * list, with no condition and no state of its own. The includes above the list supply both classes
 * of a pair, so an effect takes two headers and one line here.
 */
#include "devices/modulation_character/ModulationCharacterDevices.h"

#include "devices/modulation_character/CabinetSimulatorDevice.h"
#include "devices/modulation_character/CabinetSimulatorDspDevice.h"
#include "devices/modulation_character/Chorus2Device.h"
#include "devices/modulation_character/Chorus2DspDevice.h"
#include "devices/modulation_character/DcOffsetDevice.h"
#include "devices/modulation_character/DcOffsetDspDevice.h"
#include "devices/modulation_character/Distortion2Device.h"
#include "devices/modulation_character/Distortion2DspDevice.h"
#include "devices/modulation_character/ExciterDevice.h"
#include "devices/modulation_character/ExciterDspDevice.h"
#include "devices/modulation_character/FaustDevice.h"
#include "devices/modulation_character/FaustDspDevice.h"
#include "devices/modulation_character/FilterDistortionDevice.h"
#include "devices/modulation_character/FilterDistortionDspDevice.h"
#include "devices/modulation_character/Flanger2Device.h"
#include "devices/modulation_character/Flanger2DspDevice.h"
#include "devices/modulation_character/GainerDevice.h"
#include "devices/modulation_character/GainerDspDevice.h"
#include "devices/modulation_character/Lofi2Device.h"
#include "devices/modulation_character/Lofi2DspDevice.h"
#include "devices/modulation_character/PdcTestDelayDevice.h"
#include "devices/modulation_character/PdcTestDelayDspDevice.h"
#include "devices/modulation_character/Phaser2Device.h"
#include "devices/modulation_character/Phaser2DspDevice.h"
#include "devices/modulation_character/RepeaterDevice.h"
#include "devices/modulation_character/RepeaterDspDevice.h"
#include "devices/modulation_character/RingMod2Device.h"
#include "devices/modulation_character/RingMod2DspDevice.h"
#include "devices/modulation_character/StereoExpanderDevice.h"
#include "devices/modulation_character/StereoExpanderDspDevice.h"
#include "devices/registry/NativeDevices.h"

namespace velmora {

// Each call names the model class first and the audio class second. Nothing here guards against a
// second run, so the caller has to keep to a single call.
void ProvideModulationCharacterDevices() {
  ProvideNativeDevice<TChorus2Device, TChorus2DspDevice>();
  ProvideNativeDevice<TFlanger2Device, TFlanger2DspDevice>();
  ProvideNativeDevice<TPhaser2Device, TPhaser2DspDevice>();
  ProvideNativeDevice<TRingMod2Device, TRingMod2DspDevice>();
  // The two classes of a pair belong together by type: TLofi2DspDevice is constructed from a
  // TLofi2Device pointer and observes that model's parameters.
  ProvideNativeDevice<TLofi2Device, TLofi2DspDevice>();
  ProvideNativeDevice<TFilterDistortionDevice, TFilterDistortionDspDevice>();
  ProvideNativeDevice<TDistortion2Device, TDistortion2DspDevice>();
  ProvideNativeDevice<TCabinetSimulatorDevice, TCabinetSimulatorDspDevice>();
  ProvideNativeDevice<TExciterDevice, TExciterDspDevice>();
  ProvideNativeDevice<TDcOffsetDevice, TDcOffsetDspDevice>();
  // The same tie holds here, as TGainerDspDevice takes a TGainerDevice pointer in its constructor.
  ProvideNativeDevice<TGainerDevice, TGainerDspDevice>();
  ProvideNativeDevice<TStereoExpanderDevice, TStereoExpanderDspDevice>();
  ProvideNativeDevice<TPdcTestDelayDevice, TPdcTestDelayDspDevice>();
  ProvideNativeDevice<TFaustDevice, TFaustDspDevice>();
  ProvideNativeDevice<TRepeaterDevice, TRepeaterDspDevice>();
}

}  // namespace velmora
