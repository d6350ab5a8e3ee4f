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
#include "devices/modulation_character/FilterDistortionDevice.h"
#include "devices/modulation_character/Flanger2Device.h"
#include "devices/modulation_character/GainerDevice.h"
#include "devices/modulation_character/Lofi2Device.h"
#include "devices/modulation_character/Phaser2Device.h"
#include "devices/modulation_character/RepeaterDevice.h"
#include "devices/modulation_character/RingMod2Device.h"
#include "devices/modulation_character/StereoExpanderDevice.h"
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
#include "editors/device_editors/DelayDeviceEditors.h"
#include "editors/device_editors/EqDeviceEditors.h"
#include "editors/device_editors/FilterDeviceEditors.h"
#include "editors/device_editors/FormulaDeviceEditors.h"
#include "editors/device_editors/MidiCCDeviceEditors.h"
#include "editors/device_editors/ModulationDeviceEditors.h"
#include "editors/device_editors/ReverbDeviceEditors.h"
#include "editors/device_editors/UtilityDeviceEditors.h"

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
      {u"TBusCompressorDeviceView", &NewEditor<TBusCompressorDeviceView, TBusCompressorDevice>},
      {u"TMaximizerDeviceView", &NewEditor<TMaximizerDeviceView, TMaximizerDevice>},
      {u"TChorus2DeviceView", &NewEditor<TChorus2DeviceView, TChorus2Device>},
      {u"TFlanger2DeviceView", &NewEditor<TFlanger2DeviceView, TFlanger2Device>},
      {u"TPhaser2DeviceView", &NewEditor<TPhaser2DeviceView, TPhaser2Device>},
      {u"TRingMod2DeviceView", &NewEditor<TRingMod2DeviceView, TRingMod2Device>},
      // Character effects.
      {u"TLofi2DeviceView", &NewEditor<TLofi2DeviceView, TLofi2Device>},
      {u"TFilterDistortionDeviceView",
       &NewEditor<TFilterDistortionDeviceView, TFilterDistortionDevice>},
      {u"TDistortion2DeviceView", &NewEditor<TDistortion2DeviceView, TDistortion2Device>},
      {u"TCabinetSimulatorDeviceView",
       &NewEditor<TCabinetSimulatorDeviceView, TCabinetSimulatorDevice>},
      // Utility effects.
      {u"TGainerDeviceView", &NewEditor<TGainerDeviceView, TGainerDevice>},
      {u"TDcOffsetDeviceView", &NewEditor<TDcOffsetDeviceView, TDcOffsetDevice>},
      {u"TStereoExpanderDeviceView", &NewEditor<TStereoExpanderDeviceView, TStereoExpanderDevice>},
      {u"TRepeaterDeviceView", &NewEditor<TRepeaterDeviceView, TRepeaterDevice>},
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
  };
  return sClasses;
}

void InstallDeviceEditorViews() {
  for (const TDeviceEditorViewClass& viewClass : DeviceEditorViewClasses()) {
    SetNativeDeviceViewCreator(TString(viewClass.mpViewClass), viewClass.mCreator);
  }
}

}  // namespace velmora
