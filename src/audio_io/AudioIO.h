#pragma once

#include <cstdint>

#include "audio_io/AudioDriver.h"
#include "audio_io/AudioPlayer.h"
#include "audio_io/PluginHostSlaveDriver.h"
#include "audio_io/RewireSlaveDriver.h"
#include "document/nodes/DocumentNode.h"
#include "document/observables/ObservableListTemplate.h"
#include "foundation/files/File.h"
#include "foundation/threads/Singleton.h"

namespace velmora {

// The process-wide mode of the audio layer, set before the singleton is
// made; bit 0 set means hardware drivers. The plug-in runs with 4.
int32_t AudioLayerMode();
void SetAudioLayerMode(int32_t mode);

using TAudioDriverList = TList<TPtr<TAudioIOArchitecture>>;
// Appends the hardware drivers, the one of type 0 first; installed by the
// layer that brings them. Without one, or when it appends none, hardware
// mode lists the dummy driver.
using THardwareAudioDriverFactory = void (*)(TAudioDriverList& drivers);
void SetHardwareAudioDriverFactory(THardwareAudioDriverFactory factory);

// Start-up and shut-down hooks of the audio layer: mode 4 and the
// singleton, made for this and every later plug-in instance.
void InitializeAudioIO();
void ShutdownAudioIO();

// Which driver StartAudioDevice opens.
enum TAudioDeviceStart : int32_t {
  kStartOfferingRewire = 0,  // a present ReWire master is offered first
  kStartRewire = 1,          // a present ReWire master, without asking
  kStartPluginHost = 2,      // the plug-in: the host-slave driver
  kStartCurrentDriver = 3    // the selected driver
};

// The audio layer of a plug-in instance: it owns the drivers, chooses and
// opens the current one, holds the current player every driver renders
// with, and is the document of the audio preferences.
class TAudioIO : public TSingleton<TAudioIO>, public TDocumentNode {
 public:
  static constexpr float kDefaultBufferLength = 35.0f;
  static constexpr float kSmallestBufferLength = 5.0f;
  static constexpr float kLargestBufferLength = 350.0f;
  static constexpr int32_t kSmallestSampleRate = 11025;
  static constexpr int32_t kDefaultSampleRate = 44100;

  TAudioIO();
  ~TAudioIO() override;

  // Closes a running driver and runs what the Audio role still has queued.
  void Shutdown();
  // From the application's idle tick: the drivers' idle work, and the
  // Audio role's commands while no audio runs.
  void Idle();

  TAudioIOArchitecture* CurrentDriver() const { return mpCurrentDriver.Get(); }
  TPluginHostSlaveDriver* PluginHostSlaveDriver() const { return mpPluginHostSlaveDriver.Get(); }
  TRewireSlaveDriver* RewireSlaveDriver() const { return mpRewireSlaveDriver.Get(); }
  TAudioPlayer* CurrentPlayer() const { return mpCurrentPlayer.Get(); }
  int32_t DriverCount() const { return mDrivers.Count(); }
  TAudioIOArchitecture* Driver(int32_t index) const { return mDrivers[index].Get(); }

  // Notified before and after a driver is opened, closed or reconfigured,
  // and around a change of the running driver's buffer length.
  TObservableBang& DeviceChangeObservable() { return mDeviceChange; }
  TObservableBang& LatencyChangeObservable() { return mLatencyChange; }

  int32_t ActiveDeviceType() const { return mActiveDeviceType.Value(); }
  // Closes the running driver, selects the type's driver and opens it;
  // true when it opened.
  bool SetActiveDeviceType(int32_t type);
  // The first listed driver of the preferred type, else the first one.
  void SelectActiveDriver();

  // Between two blocks while a driver runs (the Audio role installs it and
  // the caller waits), at once otherwise. Null installs the void player.
  void SetAudioPlayer(TAudioPlayer* player);
  void InstallAudioPlayer(TAudioPlayer* player);
  // Makes the player current; when asked and a driver runs, tells it the
  // driver's pairs, block size and rate.
  void InstallPlayer(TAudioPlayer* player, bool tellDriverValues);

  // Hardware mode guards the opening with a marker file and falls back when
  // a driver fails.
  void StartAudioDevice(TAudioDeviceStart start);
  void StopAudioDevice();

  void LoadingEnds(bool success) override;
  void SavingBegins() override;

  // ---- the preferences

  TObservableBaseType<int> mActiveDeviceType;
  TObservableList<TObservableBaseType<int>> mActiveInputDriverIndices;
  TObservableList<TObservableBaseType<TString>> mActiveInputDriverNames;
  TObservableList<TObservableBaseType<int>> mActiveOutputDriverIndices;
  TObservableList<TObservableBaseType<TString>> mActiveOutputDriverNames;
  TObservableList<TObservableBaseType<float>> mBufferLengths;
  TObservableList<TObservableBaseType<int>> mNumberOfBuffers;
  TObservableList<TObservableBaseType<int>> mSampleRates;
  TObservableList<TObservableBaseType<bool>> mEnableTransportSyncs;
  TObservableBaseType<bool> mOpenFirstStereoPairOnly;
  TObservableBaseType<bool> mUseHardwareBuffers;
  TObservableBaseType<bool> mUseRealTimePriority;
  TObservableBaseType<bool> mMasterSignalDithering;

 private:
  static void OnFatalExit();
  static void OnSystemEvent(int eventCode);

  // Each list exactly as long as the driver list (defaults appended).
  void FitPreferenceLists();
  void CheckDriverSettings(int32_t index);
  // The text the crash marker keeps of the device about to be opened.
  TString DeviceDescription() const;
  // True when a marker of a crashed opening was found (and reported).
  bool ReportCrashedOpening();
  void WriteCrashMarker();
  void RemoveCrashMarker();
  void OpenCurrentDriver();

  TAudioDriverList mDrivers;
  TPtr<TRewireSlaveDriver> mpRewireSlaveDriver;
  TPtr<TPluginHostSlaveDriver> mpPluginHostSlaveDriver;
  TObservableBang mDeviceChange;
  TObservableBang mLatencyChange;
  TFile mCrashMarker;
  // Side by side: a plug-in's block reads both (whether the driver runs,
  // then the player), one line for the two.
  alignas(32) TPtr<TAudioIOArchitecture> mpCurrentDriver;
  TPtr<TAudioPlayer> mpCurrentPlayer;
};

}  // namespace velmora
