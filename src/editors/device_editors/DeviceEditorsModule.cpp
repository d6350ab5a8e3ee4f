#include "editors/device_editors/DeviceEditorsModule.h"

#include <vector>

#include "devices/modulation_character/Chorus2Device.h"
#include "devices/modulation_character/Flanger2Device.h"
#include "devices/modulation_character/Phaser2Device.h"
#include "devices/modulation_character/RingMod2Device.h"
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
#include "editors/device_editors/ModulationDeviceEditors.h"
#include "editors/device_editors/ReverbDeviceEditors.h"

namespace velmora {

std::span<const TDeviceEditorViewClass> DeviceEditorViewClasses() {
  static const std::vector<TDeviceEditorViewClass> sClasses = {
      {u"TAnalogFilterDeviceView", &NewDeviceEditorView<TAnalogFilterDeviceView, TAnalogFilterDevice>},
      {u"TDigitalFilterDeviceView", &NewDeviceEditorView<TDigitalFilterDeviceView, TDigitalFilterDevice>},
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
  };
  return sClasses;
}

void SetDeviceEditorViewClasses(std::span<const TDeviceEditorViewClass> classes, bool install) {
  for (const TDeviceEditorViewClass& viewClass : classes) {
    SetNativeDeviceViewCreator(TString(viewClass.mpViewClass),
                               install ? viewClass.mCreator : nullptr);
  }
}

void InstallDeviceEditorViews() { SetDeviceEditorViewClasses(DeviceEditorViewClasses(), true); }

}  // namespace velmora
