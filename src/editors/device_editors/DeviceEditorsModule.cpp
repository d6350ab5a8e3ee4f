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
#include "devices/modulation_character/Chorus2Device.h"
#include "devices/modulation_character/Flanger2Device.h"
#include "devices/modulation_character/Phaser2Device.h"
#include "devices/modulation_character/RingMod2Device.h"
#include "devices/registry/meta/HydraDevice.h"
#include "devices/registry/meta/InstrumentAutomationDevice.h"
#include "devices/registry/meta/InstrumentMacroDevice.h"
#include "devices/registry/meta/KovvelDevice.h"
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
#include "editors/device_editors/CompatibilityEffectEditors.h"
#include "editors/device_editors/CompatibilityFilterEditors.h"
#include "editors/device_editors/CompressorDeviceEditors.h"
#include "editors/device_editors/CrossoverDeviceEditors.h"
#include "editors/device_editors/DelayDeviceEditors.h"
#include "editors/device_editors/EqDeviceEditors.h"
#include "editors/device_editors/FilterDeviceEditors.h"
#include "editors/device_editors/FormulaDeviceEditors.h"
#include "editors/device_editors/InstrumentControlDeviceEditors.h"
#include "editors/device_editors/KovvelDeviceEditors.h"
#include "editors/device_editors/MetaDeviceEditors.h"
#include "editors/device_editors/MidiCCDeviceEditors.h"
#include "editors/device_editors/ModulationDeviceEditors.h"
#include "editors/device_editors/ReverbDeviceEditors.h"
#include "editors/device_editors/RoutingDeviceEditors.h"
#include "editors/device_editors/TrackerDeviceEditors.h"

namespace velmora {

namespace {

// A view of the device when it is of the view's kind; null otherwise, so
// the factory falls back to the default view.
template <typename TEditor, typename TDevice>
TFilterDeviceView* NewEditor(TFilterDevice* device) {
  auto* typed = dynamic_cast<TDevice*>(device);
  return typed ? new TEditor(typed) : nullptr;
}

}  // namespace

std::span<const TDeviceEditorViewClass> DeviceEditorViewClasses() {
  static const std::vector<TDeviceEditorViewClass> sClasses = {
      {u"TAnalogFilterDeviceView", &NewEditor<TAnalogFilterDeviceView, TAnalogFilterDevice>},
      {u"TDigitalFilterDeviceView", &NewEditor<TDigitalFilterDeviceView, TDigitalFilterDevice>},
      {u"TEq5DeviceView", &NewEditor<TEq5DeviceView, TEq5Device>},
      {u"TEq10DeviceView", &NewEditor<TEq10DeviceView, TEq10Device>},
      {u"TMixerEqDeviceView", &NewEditor<TMixerEqDeviceView, TMixerEqDevice>},
      {u"TCompressorDeviceView", &NewEditor<TCompressorDeviceView, TCompressorDevice>},
      {u"TBusCompressorDeviceView",
       &NewEditor<TBusCompressorDeviceView, TBusCompressorDevice>},
      {u"TMaximizerDeviceView", &NewEditor<TMaximizerDeviceView, TMaximizerDevice>},
      {u"TChorus2DeviceView", &NewEditor<TChorus2DeviceView, TChorus2Device>},
      {u"TFlanger2DeviceView", &NewEditor<TFlanger2DeviceView, TFlanger2Device>},
      {u"TPhaser2DeviceView", &NewEditor<TPhaser2DeviceView, TPhaser2Device>},
      {u"TRingMod2DeviceView", &NewEditor<TRingMod2DeviceView, TRingMod2Device>},
      {u"TGate2DeviceView", &NewEditor<TGate2DeviceView, TGate2Device>},
      {u"TDelayDeviceView", &NewEditor<TDelayDeviceView, TDelayDevice>},
      {u"TMultitapDeviceView", &NewEditor<TMultitapDeviceView, TMultitapDevice>},
      {u"TReverbDeviceView", &NewEditor<TReverbDeviceView, TReverbDevice>},
      {u"TConvolverDeviceView", &NewEditor<TConvolverDeviceView, TConvolverDevice>},
      // The older generation.
      {u"TFilter1DeviceView", &NewEditor<TFilter1DeviceView, TFilter1Device>},
      {u"TFilter2DeviceView", &NewEditor<TFilter2DeviceView, TFilter2Device>},
      {u"TFilter3DeviceView", &NewEditor<TFilter3DeviceView, TFilter3Device>},
      {u"TReverb2DeviceView", &NewEditor<TReverb2DeviceView, TReverb2Device>},
      {u"TStutterDeviceView", &NewEditor<TStutterDeviceView, TStutterDevice>},
      {u"TDistortionDeviceView", &NewEditor<TDistortionDeviceView, TDistortionDevice>},
      {u"TLofiDeviceView", &NewEditor<TLofiDeviceView, TLofiDevice>},
      {u"TChorusDeviceView", &NewEditor<TChorusDeviceView, TChorusDevice>},
      {u"TFlangerDeviceView", &NewEditor<TFlangerDeviceView, TFlangerDevice>},
      {u"TPhaserDeviceView", &NewEditor<TPhaserDeviceView, TPhaserDevice>},
      {u"TRingModDeviceView", &NewEditor<TRingModDeviceView, TRingModDevice>},
      {u"TMidiCCDeviceView", &NewEditor<TMidiCCDeviceView, TMidiCCDevice>},
      {u"TFormulaMetaDeviceView", &NewEditor<TFormulaMetaDeviceView, TFormulaMetaDevice>},
      // routing
      {u"TLineInDeviceView", &NewEditor<TLineInDeviceView, TLineInDevice>},
      {u"TRewireInDeviceView", &NewEditor<TRewireInDeviceView, TRewireInDevice>},
      {u"TSendDeviceView", &NewEditor<TSendDeviceView, TSendDevice>},
      {u"TCrossoverDeviceView", &NewEditor<TCrossoverDeviceView, TCrossoverDevice>},
      {u"TKovvelDeviceView", &NewEditor<TKovvelDeviceView, TKovvelDevice>},
      // the meta devices
      {u"THydraDeviceView", &NewEditor<THydraDeviceView, THydraDevice>},
      {u"TMetaMixerDeviceView", &NewEditor<TMetaMixerDeviceView, TMetaMixerDevice>},
      {u"TXYPadDeviceView", &NewEditor<TXYPadDeviceView, TXYPadDevice>},
      {u"TKeyTrackingDeviceView", &NewEditor<TKeyTrackingDeviceView, TKeyTrackingDevice>},
      {u"TVelocityDeviceView", &NewEditor<TVelocityDeviceView, TVelocityDevice>},
      {u"TSignalFollowerDeviceView",
       &NewEditor<TSignalFollowerDeviceView, TSignalFollowerDevice>},
      {u"TInstrumentMacroDeviceView",
       &NewEditor<TInstrumentMacroDeviceView, TInstrumentMacroDevice>},
      {u"TInstrumentAutomationDeviceView",
       &NewEditor<TInstrumentAutomationDeviceView, TInstrumentAutomationDevice>},
      {u"TMidiControlDeviceView", &NewEditor<TMidiControlDeviceView, TMidiControlDevice>},
  };
  return sClasses;
}

void InstallDeviceEditorViews() {
  for (const TDeviceEditorViewClass& viewClass : DeviceEditorViewClasses()) {
    SetNativeDeviceViewCreator(TString(viewClass.mpViewClass), viewClass.mCreator);
  }
}

}  // namespace velmora
