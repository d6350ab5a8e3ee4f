#include "editors/device_editors/DeviceEditorsModule.h"

#include <vector>

#include "devices/modulation_character/Chorus2Device.h"
#include "devices/modulation_character/Flanger2Device.h"
#include "devices/modulation_character/Phaser2Device.h"
#include "devices/modulation_character/RingMod2Device.h"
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
#include "editors/device_editors/CompressorDeviceEditors.h"
#include "editors/device_editors/DelayDeviceEditors.h"
#include "editors/device_editors/EqDeviceEditors.h"
#include "editors/device_editors/FilterDeviceEditors.h"
#include "editors/device_editors/LfoDeviceEditors.h"
#include "editors/device_editors/ModulationDeviceEditors.h"
#include "editors/device_editors/ReverbDeviceEditors.h"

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
      {u"TGate2DeviceView", &NewEditor<TGate2DeviceView, TGate2Device>},
      {u"TDelayDeviceView", &NewEditor<TDelayDeviceView, TDelayDevice>},
      {u"TMultitapDeviceView", &NewEditor<TMultitapDeviceView, TMultitapDevice>},
      {u"TReverbDeviceView", &NewEditor<TReverbDeviceView, TReverbDevice>},
      {u"TConvolverDeviceView", &NewEditor<TConvolverDeviceView, TConvolverDevice>},
      // Meta devices.
      {u"TLfoDeviceView", &NewEditor<TLfoDeviceView, TLfoDevice>},
  };
  return sClasses;
}

void InstallDeviceEditorViews() {
  for (const TDeviceEditorViewClass& viewClass : DeviceEditorViewClasses()) {
    SetNativeDeviceViewCreator(TString(viewClass.mpViewClass), viewClass.mCreator);
  }
}

}  // namespace velmora
