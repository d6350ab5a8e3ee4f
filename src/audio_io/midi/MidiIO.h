#pragma once

#include <cstdint>

#include "audio_io/midi/MidiDevice.h"
#include "audio_io/midi/MidiInputRouter.h"
#include "audio_io/midi/MidiInputRouting.h"
#include "audio_io/midi/MidiMessages.h"
#include "document/nodes/DocumentNode.h"
#include "document/observables/ObservableListTemplate.h"
#include "foundation/memory/List.h"
#include "foundation/threads/MemberCallback.h"
#include "foundation/threads/Singleton.h"

namespace velmora {

// The process-wide device mode of the MIDI layer, bit flags read when the
// layer starts, rescans and shuts down. It holds 3 until the start-up hook
// sets the plug-in's 0, which opens no system device at all.
enum : int32_t {
  kMidiDeviceModeSystemDevices = 1,      // enumerate and open the system's ports
  kMidiDeviceModeAdditionalDevices = 2,  // append the additional lists at rescans
};
int32_t MidiDeviceMode();
void SetMidiDeviceMode(int32_t mode);

// Makes the layer of the calling thread's instance (and of every later
// one); an exception while it is built leaves the slot empty and passes on.
void InitializeMidiIO();
// Drops the instance's layer and empties its slot.
void ShutdownMidiIO();

// The start-up and shut-down hooks: device mode 0, then the layer.
void MidiIOModuleInit();
void MidiIOModuleShutdown();

// Input devices call these from their driver threads for every message or
// sysex piece they receive; nothing happens without a layer.
void HandleShortMessage(TMidiInDevice& device, const TMidiMessageRecord& record);
void HandleSysexMessage(TMidiInDevice& device, const TMidiSysexMessageRecord& record);
// The current time of the instance's layer; 0 without one.
float MidiLayerTime();

using TMidiInDeviceList = TList<TPtr<TMidiInDevice>>;
using TMidiOutDeviceList = TList<TPtr<TMidiOutDevice>>;

// How SendShortMessage and SendSysexMessage time a message for a device
// without a clock of its own.
enum : int32_t {
  // Through the output server when the audio driver's output buffer is
  // longer than 4 ms, else at once.
  kMidiSendFollowLatency = 0,
  kMidiSendQueued = 1,
  kMidiSendQueuedSync = 2,
  kMidiSendImmediately = 3
};

// The MIDI layer of a plug-in instance: the document of the MIDI
// preferences, the registry of input and output devices with the counts
// that keep them open, the switch that lets received MIDI through, and the
// clock of MIDI time stamps.
class TMidiIO : public TSingleton<TMidiIO>, public TDocumentNode {
 public:
  using TShortMonitor = TCallbackSlot<const TString&, const TMidiMessageRecord&>;
  using TSysexMonitor = TCallbackSlot<const TString&, const TMidiSysexMessageRecord&>;

  virtual void Initialize(TMidiInputRouter* router) = 0;
  virtual void Shutdown() = 0;

  // Milliseconds since the layer was made.
  virtual float CurrentTime() = 0;
  virtual bool IsRunning() const = 0;
  virtual void Start() = 0;
  virtual void Stop() = 0;

  virtual bool IsSyncInDeviceAvailable() const = 0;
  virtual bool IsSyncOutDeviceAvailable() const = 0;

  // Activity indicators: arming sets a count of polls that answer true.
  virtual bool PollActivityA() = 0;
  virtual void ArmActivityA() = 0;
  // Armed by the player after each sync message it sends.
  virtual bool PollActivityB() = 0;
  virtual void ArmActivityB() = 0;
  // Armed by the plug-in's router after each note it handles.
  virtual bool PollActivityC() = 0;
  virtual void ArmActivityC() = 0;
  virtual bool PollActivityD() = 0;
  virtual void ArmActivityD() = 0;

  // Told of every received message the router got, and of every sent one;
  // an empty slot silences a monitor.
  virtual void SetInputShortMonitor(const TShortMonitor& monitor) = 0;
  virtual void SetInputSysexMonitor(const TSysexMonitor& monitor) = 0;
  virtual void SetOutputShortMonitor(const TShortMonitor& monitor) = 0;
  virtual void SetOutputSysexMonitor(const TSysexMonitor& monitor) = 0;

  // From the application's idle step: runs what was posted to the "MIDI"
  // role while no thread holds it.
  virtual void Idle() = 0;

  // Notified with 2 before and 3 after every rescan; device indices are
  // valid only between two rescans.
  virtual TObservableBang& DevicesChangedObservable() = 0;

  virtual int InputDeviceCount() const = 0;
  virtual int OutputDeviceCount() const = 0;
  // Empty for index -1.
  virtual TString InputDeviceName(int index) const = 0;
  virtual TString OutputDeviceName(int index) const = 0;
  // The first device of exactly that name; -1 for an empty name or none.
  virtual int InputDeviceIndex(const TString& name) const = 0;
  virtual int OutputDeviceIndex(const TString& name) const = 0;
  virtual void RescanDevices() = 0;

  // Counted per name: the first acquisition opens the device, the last
  // release closes it.
  virtual void AcquireInputDevice(const TString& name) = 0;
  virtual void ReleaseInputDevice(const TString& name) = 0;
  virtual void AcquireOutputDevice(const TString& name) = 0;
  virtual void ReleaseOutputDevice(const TString& name) = 0;

  // Devices appended to the system's at every rescan (device mode flag 2).
  virtual void SetAdditionalInputDevices(const TMidiInDeviceList& devices) = 0;
  virtual void SetAdditionalOutputDevices(const TMidiOutDeviceList& devices) = 0;

  virtual TMidiInputRouter* InputRouter() const = 0;
  // Null removes the router.
  virtual void SetInputRouter(TMidiInputRouter* router) = 0;
  virtual void AddInputRouting(const TMidiInputRouting& routing) = 0;
  // False when no equal routing was registered.
  virtual bool RemoveInputRouting(const TMidiInputRouting& routing) = 0;

  // The delay in milliseconds; a restricted send (offline rendering) reaches
  // only devices that accept it. Dropped silently while the layer is
  // stopped, for a bad index or a closed device.
  virtual void SendSysexMessage(int outputIndex, const TMidiSysexMessageRecord& record, int timingMode,
                                float delayMs, bool restricted) = 0;
  virtual void SendShortMessage(int outputIndex, const TMidiMessageRecord& record, int timingMode, float delayMs,
                                bool restricted) = 0;
  // Lets the output server send what is due now rather than within 1 ms.
  virtual void WakeOutputServer() = 0;

  // ---- the preferences, in the order they are saved

  TObservableBaseType<bool> mEnableWindowsWDMDevices{true};
  TObservableBaseType<bool> mRecordNoteOffs{true};
  TObservableBaseType<bool> mRecordAndPlayVelocity{true};
  TObservableBaseType<bool> mRecordAndPlayAftertouch{true};
  TObservableBaseType<bool> mRecordAndPlayChannelPressure{true};
  TObservableBaseType<bool> mRecordAndPlayProgramChanges{true};
  TObservableBaseType<bool> mRecordAndPlayControllers{true};
  TObservableBaseType<bool> mCompensateLatenciesOnRecording{true};
  TObservableList<TObservableBaseType<int>> mIgnoredControllers;
  TObservableBaseType<bool> mSyncSendMMC{true};
  TObservableBaseType<bool> mSyncSendClock{true};
  TObservableBaseType<bool> mSyncSendSPP{true};
  TObservableBaseType<bool> mSyncSendStartStop{true};
  TObservableBaseType<float> mSyncInOffset{0.0f};
  TObservableBaseType<int> mSyncInSmoothing{40};
  // Added by the player to the time of the sync messages it sends.
  TObservableBaseType<float> mSyncOutOffset{0.0f};
  TObservableBaseType<TString> mSyncInDeviceName;
  TObservableBaseType<TString> mSyncOutDeviceName;
  TObservableBaseType<TString> mMasterInDeviceNameA;
  TObservableBaseType<TString> mMasterInDeviceNameB;
  TObservableBaseType<TString> mMasterInDeviceNameC;
  TObservableBaseType<TString> mMasterInDeviceNameD;

 protected:
  // Registers the preferences.
  TMidiIO();
};

}  // namespace velmora
