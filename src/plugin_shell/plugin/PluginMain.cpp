#include "plugin_shell/PluginEntry.h"

// The one exported function, under the two names hosts look for.
extern "C" __attribute__((visibility("default"))) velmora::vst::TEffect* VSTPluginMain(
    velmora::vst::THostCallback host) noexcept {
  try {
    return velmora::CreatePluginInstance(host);
  } catch (...) {
    return nullptr;
  }
}

extern "C" __attribute__((visibility("default"))) velmora::vst::TEffect* VstMainEntryAlias(
    velmora::vst::THostCallback host) noexcept __asm__("main") __attribute__((alias("VSTPluginMain")));
