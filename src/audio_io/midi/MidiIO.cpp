/*
 * Keeps one MIDI layer per plug-in instance in a global slot and passes driver callbacks on to it.
 * The start-up hook sets the device mode, builds the layer of the calling thread's instance and
 * registers the functions that make and drop the layers of later instances. Messages from driver
 * threads look the layer up each time and end there when the slot is empty. The constructor
 * registers the preference members with their document.
 */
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
  // This reference belongs to the slot; DestroyLayerOfInstance gives it back.
  layer->AddReference();
  // The slot stores a bare void pointer, so the value must be the TSingletonBase address that
  // LayerInSlot casts back from; with two bases it can differ from the TMidiIO address.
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
  // Only NewLayer runs while this guard is armed, and an exception there also leaves the creator
  // and destroyer unregistered.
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
  // DestroyLayerOfInstance accepts a null slot, so a second shutdown does nothing more.
  DestroyLayerOfInstance(layer);
  SetGlobalSlot(slot, nullptr);
}

void MidiIOModuleInit() {
  // With both flags clear, Initialize enumerates nothing and empties the device names, and
  // RescanDevices returns at once.
  SetMidiDeviceMode(0);
  InitializeMidiIO();
}

void MidiIOModuleShutdown() { ShutdownMidiIO(); }

TMidiIO::TMidiIO() {
  const int flags = kMemberWritten;
  VELMORA_ADD_MEMBER(mEnableWindowsWDMDevices, flags);
  VELMORA_ADD_MEMBER(mRecordNoteOffs, flags);
  VELMORA_ADD_MEMBER(mRecordAndPlayVelocity, flags);
  VELMORA_ADD_MEMBER(mRecordAndPlayAftertouch, flags);
  VELMORA_ADD_MEMBER(mRecordAndPlayChannelPressure, flags);
  VELMORA_ADD_MEMBER(mRecordAndPlayProgramChanges, flags);
  VELMORA_ADD_MEMBER(mRecordAndPlayControllers, flags);
  VELMORA_ADD_MEMBER(mCompensateLatenciesOnRecording, flags);
  VELMORA_ADD_LIST_MEMBER(mIgnoredControllers, flags);
  VELMORA_ADD_MEMBER(mSyncSendMMC, flags);
  VELMORA_ADD_MEMBER(mSyncSendClock, flags);
  VELMORA_ADD_MEMBER(mSyncSendSPP, flags);
  VELMORA_ADD_MEMBER(mSyncSendStartStop, flags);
  VELMORA_ADD_MEMBER(mSyncInOffset, flags);
  VELMORA_ADD_MEMBER(mSyncInSmoothing, flags);
  VELMORA_ADD_MEMBER(mSyncOutOffset, flags);
  VELMORA_ADD_MEMBER(mSyncInDeviceName, flags);
  VELMORA_ADD_MEMBER(mSyncOutDeviceName, flags);
  VELMORA_ADD_MEMBER(mMasterInDeviceNameA, flags);
  VELMORA_ADD_MEMBER(mMasterInDeviceNameB, flags);
  VELMORA_ADD_MEMBER(mMasterInDeviceNameC, flags);
  VELMORA_ADD_MEMBER(mMasterInDeviceNameD, flags);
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

float MidiLayerTime() {
  TMidiIO* layer = TMidiIO::Instance();
  return layer ? layer->CurrentTime() : 0.0f;
}

}  // namespace velmora
