#pragma once

// InitializeProcessApi and FinalizeProcessApi: the program layer's start
// and end for the whole process, run for the first instance that passed
// the resource check and after the last shell was released.
#include "plugin_shell/PluginParts.h"

namespace velmora {

// The start hooks in their order, each with its end hook (the last has
// none). Hooks of subsystems that do not exist yet are empty in their
// places; tests wrap them to see the order.
struct TProcessApiHook {
  const char* mName;
  void (*mpStart)();
  void (*mpEnd)();
};
constexpr int kProcessApiHookCount = 19;
const TProcessApiHook* ProcessApiHooks();

}  // namespace velmora
