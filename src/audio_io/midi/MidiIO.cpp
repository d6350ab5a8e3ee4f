#include "audio_io/midi/MidiIO.h"

#include <atomic>

#include "audio_io/midi/MidiIOPlatformImpl.h"
#include "document/observables/ElementNames.h"
#include "foundation/memory/ScopeExit.h"
#include "foundation/text/Exceptions.h"
#include "foundation/threads/InstanceGlobals.h"

namespace velmora {

namespace {

std::atomic<int32_t> gMidiDeviceMode{kMidiDeviceModeSystemDevices | kMidiDeviceModeAdditionalDevices};

TSingletonBase* NewLayer() {
  TMidiIOPlatformImpl* layer = new TMidiIOPlatformImpl();
  layer->AddReference();
  return static_cast<TSingletonBase*>(static_cast<TMidiIO*>(layer));
}

TMidiIO* LayerInSlot(void* slotValue) {
  return static_cast<TMidiIO*>(static_cast<TSingletonBase*>(slotValue));
}

void* CreateLayerForInstance() { return NewLayer(); }

void DestroyLayerOfInstance(void* slotValue) {
  if (slotValue) {
    LayerInSlot(slotValue)->ReleaseReference();
  }
}

}  // namespace

int32_t MidiDeviceMode() { return gMidiDeviceMode.load(); }

void SetMidiDeviceMode(int32_t mode) { gMidiDeviceMode.store(mode); }

void InitializeMidiIO() {
  const int32_t slot = TSingleton<TMidiIO>::Slot();
  TScopeExit clearOnFailure([slot] { SetGlobalSlot(slot, nullptr); });
  TSingletonBase* layer = NewLayer();
  clearOnFailure.Dismiss();
  SetGlobalSlot(slot, layer);
  SetGlobalSlotCreator(slot, &CreateLayerForInstance);
  SetGlobalSlotDestroyer(slot, &DestroyLayerOfInstance);
}

void ShutdownMidiIO() {
  const int32_t slot = TSingleton<TMidiIO>::Slot();
  void* layer = GetGlobalSlot(slot);
  DestroyLayerOfInstance(layer);
  SetGlobalSlot(slot, nullptr);
}

void MidiIOModuleInit() {
  SetMidiDeviceMode(0);
  InitializeMidiIO();
}

void MidiIOModuleShutdown() { ShutdownMidiIO(); }

TMidiIO::TMidiIO() {
  const int flags = kMemberWritten;
  AddMember(&mEnableWindowsWDMDevices, MemberElementName(u"mEnableWindowsWDMDevices"), flags);
  AddMember(&mRecordNoteOffs, MemberElementName(u"mRecordNoteOffs"), flags);
  AddMember(&mRecordAndPlayVelocity, MemberElementName(u"mRecordAndPlayVelocity"), flags);
  AddMember(&mRecordAndPlayAftertouch, MemberElementName(u"mRecordAndPlayAftertouch"), flags);
  AddMember(&mRecordAndPlayChannelPressure, MemberElementName(u"mRecordAndPlayChannelPressure"), flags);
  AddMember(&mRecordAndPlayProgramChanges, MemberElementName(u"mRecordAndPlayProgramChanges"), flags);
  AddMember(&mRecordAndPlayControllers, MemberElementName(u"mRecordAndPlayControllers"), flags);
  AddMember(&mCompensateLatenciesOnRecording, MemberElementName(u"mCompensateLatenciesOnRecording"), flags);
  AddListMember(&mIgnoredControllers, MemberElementName(u"mIgnoredControllers"), flags);
  AddMember(&mSyncSendMMC, MemberElementName(u"mSyncSendMMC"), flags);
  AddMember(&mSyncSendClock, MemberElementName(u"mSyncSendClock"), flags);
  AddMember(&mSyncSendSPP, MemberElementName(u"mSyncSendSPP"), flags);
  AddMember(&mSyncSendStartStop, MemberElementName(u"mSyncSendStartStop"), flags);
  AddMember(&mSyncInOffset, MemberElementName(u"mSyncInOffset"), flags);
  AddMember(&mSyncInSmoothing, MemberElementName(u"mSyncInSmoothing"), flags);
  AddMember(&mSyncOutOffset, MemberElementName(u"mSyncOutOffset"), flags);
  AddMember(&mSyncInDeviceName, MemberElementName(u"mSyncInDeviceName"), flags);
  AddMember(&mSyncOutDeviceName, MemberElementName(u"mSyncOutDeviceName"), flags);
  AddMember(&mMasterInDeviceNameA, MemberElementName(u"mMasterInDeviceNameA"), flags);
  AddMember(&mMasterInDeviceNameB, MemberElementName(u"mMasterInDeviceNameB"), flags);
  AddMember(&mMasterInDeviceNameC, MemberElementName(u"mMasterInDeviceNameC"), flags);
  AddMember(&mMasterInDeviceNameD, MemberElementName(u"mMasterInDeviceNameD"), flags);
}

void HandleShortMessage(TMidiInDevice& device, const TMidiMessageRecord& record) {
  if (TMidiIOImpl* layer = TMidiIOImpl::Instance()) {
    layer->DispatchShortMessage(device, record);
  }
}

void HandleSysexMessage(TMidiInDevice& device, const TMidiSysexMessageRecord& record) {
  if (TMidiIOImpl* layer = TMidiIOImpl::Instance()) {
    layer->DispatchSysexMessage(device, record);
  }
}

}  // namespace velmora
