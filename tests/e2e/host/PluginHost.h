#pragma once

// A host of our own, shared by the host tests and the host benchmark: it
// loads the plug-in module as hosts do and answers the plug-in's callbacks;
// its blocks are those of HostBlock.h.

#include <string>
#include <vector>

#include "platform/vst/VstAbi.h"
#include "plugin_shell/HostBlock.h"

namespace velmora {

namespace PluginHost {

// What the callback answers for the host's version (2400 unless changed).
extern vst::TIntPtr gHostVersion;
vst::TIntPtr HostCallback(vst::TEffect* effect, int32_t opcode, int32_t index, vst::TIntPtr value,
                          void* ptr, float opt);

using TMainProc = vst::TEffect* (*)(vst::THostCallback);

// One loaded copy of the module. It stays mapped after dlclose, so that
// what its static objects hold is no leak to the sanitizer.
class TModule {
 public:
  explicit TModule(const std::string& path);
  ~TModule();
  TModule(const TModule&) = delete;
  TModule& operator=(const TModule&) = delete;

  void* mpHandle;
  TMainProc mpMain = nullptr;
};

}  // namespace PluginHost

}  // namespace velmora
