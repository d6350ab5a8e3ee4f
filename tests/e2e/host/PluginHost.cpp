/*
 * Plays the host for a plug-in module: TModule opens it and looks up its entry, and HostCallback
 * answers what the plug-in asks.
 */
#include "e2e/host/PluginHost.h"

#include <dlfcn.h>

#include <cstring>

namespace velmora {

namespace PluginHost {

using namespace vst;

// One value for the whole process, so a change reaches all instances.
TIntPtr gHostVersion = 2400;

TIntPtr HostCallback(TEffect* /*effect*/, int32_t opcode, int32_t /*index*/, TIntPtr /*value*/,
                     void* ptr, float /*opt*/) {
  switch (opcode) {
    case kHostVersion:
      return gHostVersion;
    case kHostGetVendorString:
    case kHostGetProductString:
      std::strcpy(static_cast<char*>(ptr), "Velmora Test Host");
      return 1;
    default:
      return 0;
  }
}

TModule::TModule(const std::string& path)
    : mpHandle(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE)) {
  if (mpHandle) {
    // Stays null if the module lacks this name.
    mpMain = reinterpret_cast<TMainProc>(dlsym(mpHandle, "VSTPluginMain"));
  }
}

TModule::~TModule() {
  if (mpHandle) {
    dlclose(mpHandle);
  }
}

}  // namespace PluginHost

}  // namespace velmora
