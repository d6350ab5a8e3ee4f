#pragma once

#include <benchmark/benchmark.h>

#include <string>

#include "ViewsBenchSupport.h"
#include "editors/envelopes_presets/MidiMappingFrame.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/views/BaseViewsPrefs.h"
#include "model/devices/DeviceModel.h"
#include "model/devices/FilterDevice.h"
#include "model/devices/FilterDeviceParameter.h"

namespace velmora {

namespace DeviceViewsBench {

// A device of the given number of parameters, every fifth a switch when
// asked.
class TManyParameterDevice : public TEffectDevice {
 public:
  TManyParameterDevice(int parameters, bool switches)
      : TEffectDevice(TString(u"Bench"), TString(), TString()) {
    for (int i = 1; i < parameters; ++i) {
      const std::string name = "Parameter " + std::to_string(i);
      const int kind = switches && i % 5 == 0 ? TFilterDeviceParameter::kSwitch
                                              : TFilterDeviceParameter::kContinuousParameter;
      TPtr<TFilterDeviceParameter> parameter(
          new TFilterDeviceParameter(TString(name.c_str()), TRange<float>{0.0f, 1.0f}, 0.5f, kind,
                                     0, TFilterDeviceParameter::kDeviceOnly));
      RegisterParameter(parameter.Get(), TString(("mpParameter" + std::to_string(i)).c_str()));
    }
    UpdateElementName();
  }
};

// A full-HD frame with what device views need: the device model's classes,
// a plain skin, the base views' preferences and the mapping frames'
// statics. A bench removes its views in its own destructor.
struct TDeviceViewsFrame : ViewsBench::TFullHdFrame {
  TDeviceViewsFrame() {
    static const bool registered = [] {
      RegisterDeviceModelDocumentClasses();
      return true;
    }();
    (void)registered;
    TSkinColors::Create(false)->TextureSet() = TString(u"None");
    TSkin::CreateInstance(false);
    TBaseViewsPrefs::Create(false);
    TMidiMappingFrameStatics::Create(false);
  }
  ~TDeviceViewsFrame() {
    mpFrame = nullptr;
    TMidiMappingFrameStatics::Destroy();
    TBaseViewsPrefs::Destroy();
    TSkin::DestroyInstance();
    TSkinColors::Destroy();
  }
  // Idle frames, counting what they left to paint as "invalidated".
  void IdleFramesCountingDirt(benchmark::State& state) {
    IdleFrames(state,
               [&] { state.counters["invalidated"] = double(mpFrame->DirtyRects().Count()); });
  }
};

}  // namespace DeviceViewsBench

}  // namespace velmora
