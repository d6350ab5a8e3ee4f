/*
 * Keeps one process-wide target and callback in plain variables without a lock, so the pair is to
 * be set and read in the GUI role.
 */
#include "model/song/RecordTrigger.h"

namespace velmora {

namespace {

void* gpRecordTriggerTarget = nullptr;
TRecordTriggerFunction gRecordTriggerCallback = nullptr;

}  // namespace

void* RecordTriggerTarget() { return gpRecordTriggerTarget; }

TRecordTriggerFunction RecordTriggerCallback() { return gRecordTriggerCallback; }

void SetRecordTrigger(void* target, TRecordTriggerFunction callback) {
  gpRecordTriggerTarget = target;
  gRecordTriggerCallback = callback;
}

}  // namespace velmora
