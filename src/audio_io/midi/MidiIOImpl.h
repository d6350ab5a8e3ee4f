#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>

#include "audio_io/midi/MidiClock.h"
#include "audio_io/midi/MidiIO.h"
#include "audio_io/midi/MidiServer.h"
#include "foundation/threads/Command.h"
#include "foundation/threads/Lock.h"

namespace velmora {

// The layer's common implementation; the platform fills in the devices of
// the system (EnumerateDevices and the default device names).
class TMidiIOImpl : public TMidiIO {
 public:
  // The layer of the calling thread's instance.
  static TMidiIOImpl* Instance() { return static_cast<TMidiIOImpl*>(TMidiIO::Instance()); }

  ~TMidiIOImpl() override;

  void Initialize(TMidiInputRouter* router) override;
  void Shutdown() override;

  float CurrentTime() override;
  bool IsRunning() const override { return mRunning.load(); }
  void Start() override { mRunning.store(true); }
  void Stop() override;

  bool IsSyncInDeviceAvailable() const override;
  bool IsSyncOutDeviceAvailable() const override;

  bool PollActivityA() override { return PollActivity(0); }
  void ArmActivityA() override { mActivity[0].store(4); }
  bool PollActivityB() override { return PollActivity(1); }
  void ArmActivityB() override { mActivity[1].store(4); }
  bool PollActivityC() override { return PollActivity(2); }
  void ArmActivityC() override { mActivity[2].store(8); }
  bool PollActivityD() override { return PollActivity(3); }
  void ArmActivityD() override { mActivity[3].store(8); }

  void SetInputShortMonitor(const TShortMonitor& monitor) override;
  void SetInputSysexMonitor(const TSysexMonitor& monitor) override;
  void SetOutputShortMonitor(const TShortMonitor& monitor) override { mOutputShortMonitor = monitor; }
  void SetOutputSysexMonitor(const TSysexMonitor& monitor) override { mOutputSysexMonitor = monitor; }

  void Idle() override;
  TObservableBang& DevicesChangedObservable() override { return mDevicesChanged; }

  int InputDeviceCount() const override { return mInputDevices.Count(); }
  int OutputDeviceCount() const override { return mOutputDevices.Count(); }
  TString InputDeviceName(int index) const override;
  TString OutputDeviceName(int index) const override;
  int InputDeviceIndex(const TString& name) const override;
  int OutputDeviceIndex(const TString& name) const override;
  void RescanDevices() override;

  void AcquireInputDevice(const TString& name) override;
  void ReleaseInputDevice(const TString& name) override;
  void AcquireOutputDevice(const TString& name) override;
  void ReleaseOutputDevice(const TString& name) override;

  void SetAdditionalInputDevices(const TMidiInDeviceList& devices) override;
  void SetAdditionalOutputDevices(const TMidiOutDeviceList& devices) override;

  TMidiInputRouter* InputRouter() const override { return mpInputRouter.Get(); }
  void SetInputRouter(TMidiInputRouter* router) override;
  void AddInputRouting(const TMidiInputRouting& routing) override;
  bool RemoveInputRouting(const TMidiInputRouting& routing) override;

  void SendSysexMessage(int outputIndex, const TMidiSysexMessageRecord& record, int timingMode, float delayMs,
                        bool restricted) override;
  void SendShortMessage(int outputIndex, const TMidiMessageRecord& record, int timingMode, float delayMs,
                        bool restricted) override;
  void WakeOutputServer() override;

  // The platform's part.
  virtual void EnumerateDevices() = 0;
  virtual TString DefaultMasterInDeviceA() = 0;
  virtual TString DefaultMasterInDeviceB() = 0;
  virtual TString DefaultSyncInDevice() = 0;
  virtual TString DefaultSyncOutDevice() = 0;
  virtual void ActivatePlatform() {}
  virtual void DeactivatePlatform() {}

  // ---- message traffic

  // The role of a device among the preferences' inputs (never 0).
  int32_t InputPortFlags(const TMidiDevice& device) const;
  void DispatchShortMessage(TMidiInDevice& device, const TMidiMessageRecord& record);
  void DispatchSysexMessage(TMidiInDevice& device, const TMidiSysexMessageRecord& record);
  // Hand a message to the output server, made on first use.
  void QueueShortMessage(int outputIndex, const TMidiMessageRecord& record, float delayMs);
  void QueueSysexMessage(int outputIndex, const TMidiSysexMessageRecord& record, float delayMs);
  // Null until the first queued message.
  TMidiServer* OutputServer() const { return mpServer.load(); }

  // ---- devices

  void OpenAcquiredDevices();
  void CloseAllDevices();

  // ---- preferences

  void LoadingBegins() override;
  void LoadingEnds(bool success) override;
  bool PreferencesLoaded() const { return mPreferencesLoaded; }

  // The clock of the layer's time and of Stop's waits; null restores the
  // system clock, and the layer's time starts anew. The output server keeps
  // the system clock.
  void SetClock(TMidiClock* clock);
  TMidiClock& Clock() const { return *mpClock; }

  // Commands that open or close a device in the "GUI" role, once what that
  // role sent before has been worked through.
  class TOpenDeviceCommand;
  class TCloseDeviceCommand;

 protected:
  TMidiIOImpl();

  // EnumerateDevices hands over each device it finds.
  void AppendInputDevice(TMidiInDevice* device) { mInputDevices.Append(TPtr<TMidiInDevice>(device)); }
  void AppendOutputDevice(TMidiOutDevice* device) { mOutputDevices.Append(TPtr<TMidiOutDevice>(device)); }

 private:
  static void OnFatalExit();
  static void OnSystemEvent(int eventCode);

  bool PollActivity(int counter);
  // The six device names, the sync output's second.
  std::array<TObservableBaseType<TString>*, 6> DeviceNames();
  // Keeps one acquisition per device name member.
  void NameChanged(TObservable* sender, TNotificationKind kind);
  template <typename TDevicePtr>
  void Acquire(std::map<TString, int>& acquired, const TList<TDevicePtr>& devices, const TString& name);
  template <typename TDevicePtr>
  void Release(std::map<TString, int>& acquired, const TList<TDevicePtr>& devices, const TString& name,
               const char16_t* releasedMessage);
  TMidiServer* EnsureOutputServer();
  template <typename TRecord>
  void Dispatch(TMidiInDevice& device, const TRecord& record);
  template <typename TRecord>
  void Send(int outputIndex, const TRecord& record, int timingMode, float delayMs, bool restricted);
  template <typename TRecord>
  void Queue(int outputIndex, const TRecord& record, float delayMs);

  TMidiInDeviceList mInputDevices;
  TMidiOutDeviceList mOutputDevices;
  TMidiInDeviceList mAdditionalInputDevices;
  TMidiOutDeviceList mAdditionalOutputDevices;
  std::map<TString, int> mAcquiredInputNames;
  std::map<TString, int> mAcquiredOutputNames;

  TPtr<TMidiInputRouter> mpInputRouter;
  TList<TMidiInputRouting> mInputRoutings;
  // Around every dispatch, and around changes of the routings, the router
  // and the input monitors.
  TCriticalSection mRoutingLock;
  std::atomic<int64_t> mDispatchesInFlight{0};

  TCriticalSection mServerLock;
  TPtr<TMidiServer> mpOutputServer;
  std::atomic<TMidiServer*> mpServer{nullptr};

  bool mInitialized = false;
  std::atomic<bool> mRunning{false};
  bool mPreferencesLoaded = false;
  std::atomic<int32_t> mActivity[4] = {0, 0, 0, 0};

  TMidiClock* mpClock;
  double mClockStartMs;

  TObservableBang mDevicesChanged;
  TShortMonitor mInputShortMonitor;
  TSysexMonitor mInputSysexMonitor;
  TShortMonitor mOutputShortMonitor;
  TSysexMonitor mOutputSysexMonitor;
};

}  // namespace velmora
