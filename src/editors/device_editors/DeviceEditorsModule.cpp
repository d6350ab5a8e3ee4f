/*
 * Ties the device editor views to the names under which the view factory finds them. A static
 * table pairs each name with an instantiation of NewDeviceEditorView, which casts the device to
 * its concrete type and builds the view. Installing walks the table and hands each creator to
 * SetNativeDeviceViewCreator; the same walk with `install` false hands over null instead. The
 * table is the only state kept here, so a new editor needs its device and view headers included
 * and one more row.
 */
#include "editors/device_editors/DeviceEditorsModule.h"

#include <vector>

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
#include "devices/registry/meta/HydraDevice.h"
#include "devices/registry/meta/InstrumentAutomationDevice.h"
#include "devices/registry/meta/InstrumentMacroDevice.h"
#include "devices/registry/meta/KovvelDevice.h"
#include "devices/registry/meta/LfoDevice.h"
#include "devices/registry/meta/MetaMixerDevice.h"
#include "devices/registry/meta/MidiControlDevice.h"
#include "devices/registry/meta/NoteTrackerDevices.h"
#include "devices/registry/meta/SignalFollowerDevice.h"
#include "devices/registry/meta/XYPadDevice.h"
#include "devices/registry/routing/CrossoverDevice.h"
#include "devices/registry/routing/LineInDevice.h"
#include "devices/registry/routing/RewireInDevice.h"
#include "devices/registry/routing/SendDevice.h"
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
#include "editors/device_editors/CharacterDeviceEditors.h"
#include "editors/device_editors/CompatibilityEffectEditors.h"
#include "editors/device_editors/CompatibilityFilterEditors.h"
#include "editors/device_editors/CompressorDeviceEditors.h"
#include "editors/device_editors/CrossoverDeviceEditors.h"
#include "editors/device_editors/DelayDeviceEditors.h"
#include "editors/device_editors/EqDeviceEditors.h"
#include "editors/device_editors/ExciterDeviceEditors.h"
#include "editors/device_editors/FilterDeviceEditors.h"
#include "editors/device_editors/FormulaDeviceEditors.h"
#include "editors/device_editors/InstrumentControlDeviceEditors.h"
#include "editors/device_editors/KovvelDeviceEditors.h"
#include "editors/device_editors/LfoDeviceEditors.h"
#include "editors/device_editors/MetaDeviceEditors.h"
#include "editors/device_editors/MidiCCDeviceEditors.h"
#include "editors/device_editors/ModulationDeviceEditors.h"
#include "editors/device_editors/ReverbDeviceEditors.h"
#include "editors/device_editors/RoutingDeviceEditors.h"
#include "editors/device_editors/TrackerDeviceEditors.h"
#include "editors/device_editors/UtilityDeviceEditors.h"

namespace velmora {

// Returns a window onto the static table inside, so the span stays valid after the call and each
// caller sees the same rows. The table is built on the first call and not at program start, which
// lets code in another translation unit ask for it during its own static initialisation without
// depending on the order in which units are initialised.
std::span<const TDeviceEditorViewClass> DeviceEditorViewClasses() {
  // In each row the second template argument is the type the device is cast to, and the first is
  // the view built from the result. For the row "TEq5DeviceView", a TEq5Device gives a new
  // TEq5DeviceView, while a device the cast rejects gives null. The compiler refuses a pair whose
  // view cannot be constructed from that device, but the names are plain strings and a misspelt
  // one still compiles. The language guards this initialisation: threads that arrive during the
  // first call wait until the table is complete.
  static const std::vector<TDeviceEditorViewClass> sClasses = {
      {u"TAnalogFilterDeviceView",
       &NewDeviceEditorView<TAnalogFilterDeviceView, TAnalogFilterDevice>},
      {u"TDigitalFilterDeviceView",
       &NewDeviceEditorView<TDigitalFilterDeviceView, TDigitalFilterDevice>},
      {u"TEq5DeviceView", &NewDeviceEditorView<TEq5DeviceView, TEq5Device>},
      {u"TEq10DeviceView", &NewDeviceEditorView<TEq10DeviceView, TEq10Device>},
      {u"TMixerEqDeviceView", &NewDeviceEditorView<TMixerEqDeviceView, TMixerEqDevice>},
      {u"TCompressorDeviceView", &NewDeviceEditorView<TCompressorDeviceView, TCompressorDevice>},
      {u"TBusCompressorDeviceView",
       &NewDeviceEditorView<TBusCompressorDeviceView, TBusCompressorDevice>},
      {u"TMaximizerDeviceView", &NewDeviceEditorView<TMaximizerDeviceView, TMaximizerDevice>},
      {u"TChorus2DeviceView", &NewDeviceEditorView<TChorus2DeviceView, TChorus2Device>},
      {u"TFlanger2DeviceView", &NewDeviceEditorView<TFlanger2DeviceView, TFlanger2Device>},
      {u"TPhaser2DeviceView", &NewDeviceEditorView<TPhaser2DeviceView, TPhaser2Device>},
      {u"TRingMod2DeviceView", &NewDeviceEditorView<TRingMod2DeviceView, TRingMod2Device>},
      {u"TGate2DeviceView", &NewDeviceEditorView<TGate2DeviceView, TGate2Device>},
      {u"TDelayDeviceView", &NewDeviceEditorView<TDelayDeviceView, TDelayDevice>},
      {u"TMultitapDeviceView", &NewDeviceEditorView<TMultitapDeviceView, TMultitapDevice>},
      {u"TReverbDeviceView", &NewDeviceEditorView<TReverbDeviceView, TReverbDevice>},
      {u"TConvolverDeviceView", &NewDeviceEditorView<TConvolverDeviceView, TConvolverDevice>},
      // Character effects.
      {u"TLofi2DeviceView", &NewDeviceEditorView<TLofi2DeviceView, TLofi2Device>},
      {u"TFilterDistortionDeviceView",
       &NewDeviceEditorView<TFilterDistortionDeviceView, TFilterDistortionDevice>},
      {u"TDistortion2DeviceView", &NewDeviceEditorView<TDistortion2DeviceView, TDistortion2Device>},
      {u"TCabinetSimulatorDeviceView",
       &NewDeviceEditorView<TCabinetSimulatorDeviceView, TCabinetSimulatorDevice>},
      {u"TExciterDeviceView", &NewDeviceEditorView<TExciterDeviceView, TExciterDevice>},
      // Utility effects.
      {u"TGainerDeviceView", &NewDeviceEditorView<TGainerDeviceView, TGainerDevice>},
      {u"TDcOffsetDeviceView", &NewDeviceEditorView<TDcOffsetDeviceView, TDcOffsetDevice>},
      {u"TStereoExpanderDeviceView",
       &NewDeviceEditorView<TStereoExpanderDeviceView, TStereoExpanderDevice>},
      {u"TRepeaterDeviceView", &NewDeviceEditorView<TRepeaterDeviceView, TRepeaterDevice>},
      // The older generation.
      {u"TFilter1DeviceView", &NewDeviceEditorView<TFilter1DeviceView, TFilter1Device>},
      {u"TFilter2DeviceView", &NewDeviceEditorView<TFilter2DeviceView, TFilter2Device>},
      {u"TFilter3DeviceView", &NewDeviceEditorView<TFilter3DeviceView, TFilter3Device>},
      {u"TReverb2DeviceView", &NewDeviceEditorView<TReverb2DeviceView, TReverb2Device>},
      {u"TStutterDeviceView", &NewDeviceEditorView<TStutterDeviceView, TStutterDevice>},
      {u"TDistortionDeviceView", &NewDeviceEditorView<TDistortionDeviceView, TDistortionDevice>},
      {u"TLofiDeviceView", &NewDeviceEditorView<TLofiDeviceView, TLofiDevice>},
      {u"TChorusDeviceView", &NewDeviceEditorView<TChorusDeviceView, TChorusDevice>},
      {u"TFlangerDeviceView", &NewDeviceEditorView<TFlangerDeviceView, TFlangerDevice>},
      {u"TPhaserDeviceView", &NewDeviceEditorView<TPhaserDeviceView, TPhaserDevice>},
      {u"TRingModDeviceView", &NewDeviceEditorView<TRingModDeviceView, TRingModDevice>},
      {u"TMidiCCDeviceView", &NewDeviceEditorView<TMidiCCDeviceView, TMidiCCDevice>},
      {u"TFormulaMetaDeviceView", &NewDeviceEditorView<TFormulaMetaDeviceView, TFormulaMetaDevice>},
      // routing
      {u"TLineInDeviceView", &NewDeviceEditorView<TLineInDeviceView, TLineInDevice>},
      {u"TRewireInDeviceView", &NewDeviceEditorView<TRewireInDeviceView, TRewireInDevice>},
      {u"TSendDeviceView", &NewDeviceEditorView<TSendDeviceView, TSendDevice>},
      {u"TCrossoverDeviceView", &NewDeviceEditorView<TCrossoverDeviceView, TCrossoverDevice>},
      {u"TKovvelDeviceView", &NewDeviceEditorView<TKovvelDeviceView, TKovvelDevice>},
      // the meta devices
      {u"THydraDeviceView", &NewDeviceEditorView<THydraDeviceView, THydraDevice>},
      {u"TMetaMixerDeviceView", &NewDeviceEditorView<TMetaMixerDeviceView, TMetaMixerDevice>},
      {u"TXYPadDeviceView", &NewDeviceEditorView<TXYPadDeviceView, TXYPadDevice>},
      {u"TKeyTrackingDeviceView", &NewDeviceEditorView<TKeyTrackingDeviceView, TKeyTrackingDevice>},
      {u"TVelocityDeviceView", &NewDeviceEditorView<TVelocityDeviceView, TVelocityDevice>},
      {u"TSignalFollowerDeviceView",
       &NewDeviceEditorView<TSignalFollowerDeviceView, TSignalFollowerDevice>},
      {u"TInstrumentMacroDeviceView",
       &NewDeviceEditorView<TInstrumentMacroDeviceView, TInstrumentMacroDevice>},
      {u"TInstrumentAutomationDeviceView",
       &NewDeviceEditorView<TInstrumentAutomationDeviceView, TInstrumentAutomationDevice>},
      {u"TMidiControlDeviceView", &NewDeviceEditorView<TMidiControlDeviceView, TMidiControlDevice>},
      // Meta devices.
      {u"TLfoDeviceView", &NewDeviceEditorView<TLfoDeviceView, TLfoDevice>},
  };
  // The vector converts to a span over its elements, so no row is copied. This relies on the
  // vector being static and const: a span over an ordinary local would dangle on return, and rows
  // added later could move the storage out from under spans already handed out.
  return sClasses;
}

// Registers or withdraws the given rows one by one, in their order. The rows come as a span, so a
// caller can pass a part of the table or rows of its own; an empty span does nothing. Withdrawing
// goes by name alone: null is passed for each name without checking which creator it has at that
// moment. Should two rows share a name, both calls are made and the later row's comes last.
void SetDeviceEditorViewClasses(std::span<const TDeviceEditorViewClass> classes, bool install) {
  // Rows are read by const reference, so the shared static table is neither copied nor altered.
  for (const TDeviceEditorViewClass& viewClass : classes) {
    // One call serves both directions, so installing and withdrawing the same span touch exactly
    // the same names. Withdrawing passes null in place of the creator but leaves the row itself as
    // it was, so the span can be installed again later.
    SetNativeDeviceViewCreator(TString(viewClass.mpViewClass),
                               install ? viewClass.mCreator : nullptr);
  }
}

// Run this once the view class table has been filled. Nothing here records an earlier attempt, so
// a call made too soon is not repeated by itself. Running it again hands over the same creators
// for the same names, and passing the same table to SetDeviceEditorViewClasses with `install`
// false undoes it.
void InstallDeviceEditorViews() { SetDeviceEditorViewClasses(DeviceEditorViewClasses(), true); }

}  // namespace velmora
