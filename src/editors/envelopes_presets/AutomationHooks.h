#pragma once

#include <cstdint>

#include "foundation/memory/List.h"
#include "gui/views/View.h"

namespace velmora {

class TDocumentNode;
class TFilterDeviceParameter;

// Process-wide hooks through which parameter controls reach what lies
// above them: the automation indicator beside a control, the report of a
// gesture on parameters and a device view callback. All are empty at load;
// without a hook the calls do nothing. GUI role.

using TParameterList = TList<TFilterDeviceParameter*>;
// Makes the indicator view of a parameter.
using TAutomationStateViewCreator = TPtr<TView> (*)(TFilterDeviceParameter* parameter);
using TParameterGestureHook = void (*)(void* context, const TParameterList& parameters,
                                       uint8_t flag);
using TDeviceViewHook = void* (*)(void* context, TDocumentNode* device, uint8_t flag, void* extra);

// The creator's view for the parameter; a plain empty view while none is
// registered (the caller sizes either to 14 x 14).
TPtr<TView> NewAutomationStateView(TFilterDeviceParameter* parameter);
// Filled at start-up by the editor that owns the indicator; stays for the
// process.
void RegisterAutomationStateViewCreator(TAutomationStateViewCreator creator);

// Null hooks clear the slots.
void SetParameterGestureHook(TParameterGestureHook hook, void* context);
void SetDeviceViewHook(TDeviceViewHook hook, void* context);

TParameterList MakeSingleParameterArray(TFilterDeviceParameter* parameter);
// `start` is true when a gesture begins, false when it ends.
void NotifyParameterGesture(TFilterDeviceParameter* parameter, bool start);
void CallParameterGestureHook(const TParameterList& parameters, bool flag);
// The hook's answer, null without a hook.
void* CallDeviceViewHook(TDocumentNode* device, bool flag, void* extra);

}  // namespace velmora
