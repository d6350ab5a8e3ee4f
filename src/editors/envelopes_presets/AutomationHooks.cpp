/*
 * Keeps one process-wide set of callbacks and forwards calls to them, so that callers need not
 * know who installed them. Registering replaces what a slot held before, and an empty slot gives a
 * fallback: a plain view, no action or null. The slots have no lock.
 */
#include "editors/envelopes_presets/AutomationHooks.h"

namespace velmora {

namespace {

struct THookSlots {
  TAutomationStateViewCreator mCreator = nullptr;
  TParameterGestureHook mGestureHook = nullptr;
  void* mpGestureContext = nullptr;
  TDeviceViewHook mDeviceViewHook = nullptr;
  void* mpDeviceViewContext = nullptr;
};

// The static is built on first use, so a hook can be registered even during static initialisation
// elsewhere.
THookSlots& HookSlots() {
  static THookSlots slots;
  return slots;
}

}  // namespace

TPtr<TView> NewAutomationStateView(TFilterDeviceParameter* parameter) {
  if (TAutomationStateViewCreator creator = HookSlots().mCreator) {
    return creator(parameter);
  }
  return TPtr<TView>(new TView());
}

void RegisterAutomationStateViewCreator(TAutomationStateViewCreator creator) {
  HookSlots().mCreator = creator;
}

void SetParameterGestureHook(TParameterGestureHook hook, void* context) {
  HookSlots().mGestureHook = hook;
  // The context goes with its hook, so clearing a hook leaves no stale pointer behind.
  HookSlots().mpGestureContext = hook ? context : nullptr;
}

void SetDeviceViewHook(TDeviceViewHook hook, void* context) {
  HookSlots().mDeviceViewHook = hook;
  HookSlots().mpDeviceViewContext = hook ? context : nullptr;
}

TParameterList MakeSingleParameterArray(TFilterDeviceParameter* parameter) {
  TParameterList list;
  list.Append(parameter);
  return list;
}

void NotifyParameterGesture(TFilterDeviceParameter* parameter, bool start) {
  CallParameterGestureHook(MakeSingleParameterArray(parameter), start);
}

void CallParameterGestureHook(const TParameterList& parameters, bool flag) {
  // The slots are read on each call, so a hook set later takes effect at once.
  const THookSlots& slots = HookSlots();
  if (slots.mGestureHook) {
    slots.mGestureHook(slots.mpGestureContext, parameters, uint8_t(flag ? 1 : 0));
  }
}

void* CallDeviceViewHook(TDocumentNode* device, bool flag, void* extra) {
  const THookSlots& slots = HookSlots();
  if (!slots.mDeviceViewHook) {
    return nullptr;
  }
  return slots.mDeviceViewHook(slots.mpDeviceViewContext, device, uint8_t(flag ? 1 : 0), extra);
}

}  // namespace velmora
