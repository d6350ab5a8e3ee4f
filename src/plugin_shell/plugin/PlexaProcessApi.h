#pragma once

namespace velmora {

// The program layer's start and end for the whole process: run for the
// first instance that passed the resource check, and after the last shell
// was released, with that instance's globals selected.
void InitializeProcessApi();
void FinalizeProcessApi();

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
