/*
 * Lets editor tests get a fresh device for an editor when all they know is the name of its view
 * class. The table maps that name, as plain text, to a function pointer, so finding an entry
 * builds nothing; a device is allocated each time the pointer is called. The caller receives it as
 * a TPtr to the base class and passes it on, as the construction test does when it adds the device
 * to its scene before running the editor's creator. The many device headers are needed because the
 * makers call the concrete constructors.
 */
#pragma once

#include <map>
#include <string>

#include "devices/compatibility/ChorusDevice.h"
#include "devices/compatibility/DistortionDevice.h"
#include "devices/compatibility/Filter1Device.h"
#include "devices/compatibility/Filter2Device.h"
#include "devices/compatibility/Filter3Device.h"
#include "devices/compatibility/FlangerDevice.h"
#include "devices/compatibility/FormulaMetaDevice.h"
#include "devices/compatibility/LofiDevice.h"
#include "devices/compatibility/MidiCCDevice.h"
#include "devices/compatibility/PhaserDevice.h"
#include "devices/compatibility/Reverb2Device.h"
#include "devices/compatibility/RingModDevice.h"
#include "devices/compatibility/StutterDevice.h"
#include "devices/modulation_character/CabinetSimulatorDevice.h"
#include "devices/modulation_character/Chorus2Device.h"
#include "devices/modulation_character/DcOffsetDevice.h"
#include "devices/modulation_character/Distortion2Device.h"
#include "devices/modulation_character/ExciterDevice.h"
#include "devices/modulation_character/FilterDistortionDevice.h"
#include "devices/modulation_character/Flanger2Device.h"
#include "devices/modulation_character/GainerDevice.h"
#include "devices/modulation_character/Lofi2Device.h"
#include "devices/modulation_character/Phaser2Device.h"
#include "devices/modulation_character/RepeaterDevice.h"
#include "devices/modulation_character/RingMod2Device.h"
#include "devices/modulation_character/StereoExpanderDevice.h"
#include "devices/registry/NativeDevices.h"
#include "devices/registry/meta/HydraDevice.h"
#include "devices/registry/meta/InstrumentAutomationDevice.h"
#include "devices/registry/meta/InstrumentMacroDevice.h"
#include "devices/registry/meta/MetaMixerDevice.h"
#include "devices/registry/meta/MidiControlDevice.h"
#include "devices/registry/meta/NoteTrackerDevices.h"
#include "devices/registry/meta/SignalFollowerDevice.h"
#include "devices/registry/meta/XYPadDevice.h"
#include "devices/registry/meta/LfoDevice.h"
#include "devices/time_dynamics/AnalogFilterDevice.h"
#include "devices/time_dynamics/BusCompressorDevice.h"
#include "devices/time_dynamics/CompressorDevice.h"
#include "devices/time_dynamics/ConvolverDevice.h"
#include "devices/time_dynamics/DelayDevice.h"
#include "devices/time_dynamics/DigitalFilterDevice.h"
#include "devices/time_dynamics/Gate2Device.h"
#include "devices/time_dynamics/MaximizerDevice.h"
#include "devices/time_dynamics/MixerEqDevice.h"
#include "devices/time_dynamics/MultiBandEqDevice.h"
#include "devices/time_dynamics/MultitapDevice.h"
#include "devices/time_dynamics/ReverbDevice.h"
#include "devices/registry/meta/KovvelDevice.h"
#include "devices/registry/routing/CrossoverDevice.h"
#include "devices/registry/routing/LineInDevice.h"
#include "devices/registry/routing/RewireInDevice.h"
#include "devices/registry/routing/SendDevice.h"
#include "model/devices/FilterDevice.h"

namespace velmora {

namespace DeviceEditorTest {

using TDeviceMaker = TPtr<TFilterDevice> (*)();

// The maker of a fresh device for each installed editor, by the editor's
// view class.
inline const std::map<std::string, TDeviceMaker>& DeviceMakersByViewClass() {
  // Built once, on the first call, and shared by later ones. The lambdas must stay without
  // captures, since only such lambdas convert to the plain function pointer TDeviceMaker. Each
  // names TPtr<TFilterDevice> in its return because the conversion needs exactly that return type;
  // returning a TPtr to the concrete class would not match. The construction test compares the
  // number of entries with the installed editor classes and looks up each class here, so adding or
  // removing an editor means changing this table too. A repeated key would not be reported: the
  // map keeps one entry per name.
  static const std::map<std::string, TDeviceMaker> sMakers = {
      {"TAnalogFilterDeviceView", [] { return TPtr<TFilterDevice>(new TAnalogFilterDevice()); }},
      {"TDigitalFilterDeviceView", [] { return TPtr<TFilterDevice>(new TDigitalFilterDevice()); }},
      {"TEq5DeviceView", [] { return TPtr<TFilterDevice>(new TEq5Device()); }},
      {"TEq10DeviceView", [] { return TPtr<TFilterDevice>(new TEq10Device()); }},
      {"TMixerEqDeviceView", [] { return TPtr<TFilterDevice>(new TMixerEqDevice()); }},
      {"TCompressorDeviceView", [] { return TPtr<TFilterDevice>(new TCompressorDevice()); }},
      {"TBusCompressorDeviceView", [] { return TPtr<TFilterDevice>(new TBusCompressorDevice()); }},
      {"TMaximizerDeviceView", [] { return TPtr<TFilterDevice>(new TMaximizerDevice()); }},
      {"TChorus2DeviceView", [] { return TPtr<TFilterDevice>(new TChorus2Device()); }},
      {"TFlanger2DeviceView", [] { return TPtr<TFilterDevice>(new TFlanger2Device()); }},
      {"TPhaser2DeviceView", [] { return TPtr<TFilterDevice>(new TPhaser2Device()); }},
      {"TRingMod2DeviceView", [] { return TPtr<TFilterDevice>(new TRingMod2Device()); }},
      {"TLofi2DeviceView", [] { return TPtr<TFilterDevice>(new TLofi2Device()); }},
      {"TFilterDistortionDeviceView", [] { return TPtr<TFilterDevice>(new TFilterDistortionDevice()); }},
      {"TDistortion2DeviceView", [] { return TPtr<TFilterDevice>(new TDistortion2Device()); }},
      {"TCabinetSimulatorDeviceView", [] { return TPtr<TFilterDevice>(new TCabinetSimulatorDevice()); }},
      {"TExciterDeviceView", [] { return TPtr<TFilterDevice>(new TExciterDevice()); }},
      {"TGainerDeviceView", [] { return TPtr<TFilterDevice>(new TGainerDevice()); }},
      {"TDcOffsetDeviceView", [] { return TPtr<TFilterDevice>(new TDcOffsetDevice()); }},
      {"TStereoExpanderDeviceView", [] { return TPtr<TFilterDevice>(new TStereoExpanderDevice()); }},
      {"TRepeaterDeviceView", [] { return TPtr<TFilterDevice>(new TRepeaterDevice()); }},
      {"TGate2DeviceView", [] { return TPtr<TFilterDevice>(new TGate2Device()); }},
      {"TDelayDeviceView", [] { return TPtr<TFilterDevice>(new TDelayDevice()); }},
      {"TMultitapDeviceView", [] { return TPtr<TFilterDevice>(new TMultitapDevice()); }},
      {"TReverbDeviceView", [] { return TPtr<TFilterDevice>(new TReverbDevice()); }},
      {"TConvolverDeviceView", [] { return TPtr<TFilterDevice>(new TConvolverDevice()); }},
      {"TFilter1DeviceView", [] { return TPtr<TFilterDevice>(new TFilter1Device()); }},
      {"TFilter2DeviceView", [] { return TPtr<TFilterDevice>(new TFilter2Device()); }},
      {"TFilter3DeviceView", [] { return TPtr<TFilterDevice>(new TFilter3Device()); }},
      {"TReverb2DeviceView", [] { return TPtr<TFilterDevice>(new TReverb2Device()); }},
      {"TStutterDeviceView", [] { return TPtr<TFilterDevice>(new TStutterDevice()); }},
      {"TDistortionDeviceView", [] { return TPtr<TFilterDevice>(new TDistortionDevice()); }},
      {"TLofiDeviceView", [] { return TPtr<TFilterDevice>(new TLofiDevice()); }},
      {"TChorusDeviceView", [] { return TPtr<TFilterDevice>(new TChorusDevice()); }},
      {"TFlangerDeviceView", [] { return TPtr<TFilterDevice>(new TFlangerDevice()); }},
      {"TPhaserDeviceView", [] { return TPtr<TFilterDevice>(new TPhaserDevice()); }},
      {"TRingModDeviceView", [] { return TPtr<TFilterDevice>(new TRingModDevice()); }},
      {"TFormulaMetaDeviceView", [] { return TPtr<TFilterDevice>(new TFormulaMetaDevice()); }},
      {"TMidiCCDeviceView", [] { return TPtr<TFilterDevice>(new TMidiCCDevice()); }},
      {"TLineInDeviceView", [] { return TPtr<TFilterDevice>(new TLineInDevice()); }},
      {"TRewireInDeviceView", [] { return TPtr<TFilterDevice>(new TRewireInDevice()); }},
      {"TSendDeviceView", [] { return TPtr<TFilterDevice>(new TSendDevice()); }},
      {"TCrossoverDeviceView", [] { return TPtr<TFilterDevice>(new TCrossoverDevice()); }},
      {"TKovvelDeviceView", [] { return TPtr<TFilterDevice>(new TKovvelDevice()); }},
      {"THydraDeviceView", [] { return TPtr<TFilterDevice>(new THydraDevice()); }},
      {"TMetaMixerDeviceView", [] { return TPtr<TFilterDevice>(new TMetaMixerDevice()); }},
      {"TXYPadDeviceView", [] { return TPtr<TFilterDevice>(new TXYPadDevice()); }},
      {"TKeyTrackingDeviceView", [] { return TPtr<TFilterDevice>(new TKeyTrackingDevice()); }},
      {"TVelocityDeviceView", [] { return TPtr<TFilterDevice>(new TVelocityDevice()); }},
      {"TSignalFollowerDeviceView", [] { return TPtr<TFilterDevice>(new TSignalFollowerDevice()); }},
      {"TInstrumentMacroDeviceView", [] { return TPtr<TFilterDevice>(new TInstrumentMacroDevice()); }},
      {"TInstrumentAutomationDeviceView", [] { return TPtr<TFilterDevice>(new TInstrumentAutomationDevice()); }},
      {"TMidiControlDeviceView", [] { return TPtr<TFilterDevice>(new TMidiControlDevice()); }},
      {"TLfoDeviceView", [] { return TPtr<TFilterDevice>(new TLfoDevice()); }},
  };
  // The reference stays valid until the program's statics are destroyed, so callers may hold it
  // throughout a test. The map is const, which rules out operator[]: look names up with at(),
  // which throws std::out_of_range for an unknown name, or check with count() first. As the
  // function is inline, every source file including this header shares the same map.
  return sMakers;
}

}  // namespace DeviceEditorTest

}  // namespace velmora
