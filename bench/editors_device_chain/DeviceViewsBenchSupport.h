#pragma once

#include <benchmark/benchmark.h>

#include "ViewsBenchSupport.h"
#include "editors/envelopes_presets/MidiMappingFrame.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/views/BaseViewsPrefs.h"
#include "model/devices/DeviceModel.h"

namespace velmora {

namespace DeviceViewsBench {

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
