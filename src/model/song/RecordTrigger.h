#pragma once

#include "foundation/memory/List.h"

namespace velmora {

class TFilterDeviceParameter;

// A parameter change that a device hands to a recorder (a trigger pressed
// from MIDI or a pad): the parameter and its normalised value.
struct TRecordedTrigger {
  TFilterDeviceParameter* mpParameter = nullptr;
  float mValue = 0.0f;
};

// The process-wide recorder of triggered parameter changes: an object and
// the function called with it in the GUI role, with the changes in the
// order the caller gives. Both null until a recorder installs itself; the
// recorder decides what to write (automation, for example).
using TRecordTriggerFunction = void (*)(void* target, const TList<TRecordedTrigger>& triggers);
void* RecordTriggerTarget();
TRecordTriggerFunction RecordTriggerCallback();
// Null and null uninstall. GUI role.
void SetRecordTrigger(void* target, TRecordTriggerFunction callback);

}  // namespace velmora
