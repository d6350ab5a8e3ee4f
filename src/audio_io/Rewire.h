#pragma once

#include <cstdint>
#include <map>

#include "document/observables/Observable.h"
#include "foundation/memory/List.h"
#include "foundation/text/String.h"
#include "foundation/threads/Singleton.h"

namespace velmora {

// ReWire in both roles stays disabled here: the ReWire libraries are never
// loaded and no connection is ever made. These objects answer what the
// engine and the ReWire input device ask of them every block.

// The link of the slave role to a master: never loaded, never connected.
class TRewirePanel : public TReferenceCountable {
 public:
  bool IsConnected() const { return mDeviceLoaded && mpConnection != nullptr; }

 private:
  bool mDeviceLoaded = false;
  void* mpConnection = nullptr;
};

// The slave role: the transport follows a master while connected.
class TRewireSlave : public TSingleton<TRewireSlave>, public TObserver {
 public:
  TRewireSlave();

  // The engine treats the ReWire transport as absent while false.
  bool IsConnected() const { return mpPanel->IsConnected(); }
  // Once per engine block; nothing while not connected.
  void ProcessPanelMessages() {}
  // Transport requests to the master, made only while connected.
  void RequestPlay() {}
  void RequestStop() {}
  void RequestPosition(double beats) {}
  void RequestTempo(double beatsPerMinute) {}
  void RequestLoop(bool on, double startBeats, double endBeats) {}

 private:
  TPtr<TRewirePanel> mpPanel;
};

// A ReWire device of the master role; none is ever listed.
class TRewireAudioDevice : public TReferenceCountable {
 public:
  TString mName;
};

// Where a channel name leads: the device's index and the channel's, -1 for
// nothing.
struct TRewireChannel {
  int32_t mDevice = -1;
  int32_t mChannel = -1;
};

// The master role: hosts other applications' ReWire devices. It keeps the
// audio settings an open connection would get and counts the users of each
// device name.
class TRewireMaster : public TSingleton<TRewireMaster>, public TObserver {
 public:
  // Follows the audio I/O's device changes from then on.
  TRewireMaster();

  // The two queries the views make are virtual so that a stand-in master
  // with devices can answer them.
  virtual bool IsOpen() const { return mOpen; }
  int32_t DeviceCount() const { return mDevices.Count(); }
  // -1 when no listed device has the name.
  int32_t DeviceIndexOfName(const TString& name) const;
  // For indices below the count.
  const TString& DeviceName(int32_t index) const { return mDevices[index]->mName; }

  // A user more (the first one opens a listed device) or less (the last
  // one closes it and forgets the name).
  void OpenDevice(const TString& name, const void* user);
  void ReleaseDevice(const TString& name, const void* user);
  int32_t UseCount(const TString& name) const;

  // The current block of an open device's channel pair; null when the
  // channel is not available.
  float* LeftBufferOfPair(int32_t device, int32_t pair) const { return nullptr; }
  float* RightBufferOfPair(int32_t device, int32_t pair) const { return nullptr; }
  // Renders every open device while the master is open.
  void RenderDevices(int32_t frames) {}
  TRewireChannel DeviceOfChannelName(const TString& channelName) const { return TRewireChannel(); }
  // The controller names an open device publishes for the MIDI channel of
  // that name; no device is ever listed here, so none.
  virtual TStringList ControllerNamesOfChannel(const TString& channelName) const {
    return TStringList();
  }

  // The settings passed on last (-1 before the first).
  int32_t SampleRate() const { return mSampleRate; }
  int32_t BlockSize() const { return mBlockSize; }
  // The engine's block size changed: the devices' buffers follow.
  void EngineBlockSizeChanged(int32_t frames);

 private:
  void DeviceChanged(TObservable* source, TNotificationKind kind);

  bool mOpen = false;
  int32_t mSampleRate = -1;
  int32_t mBlockSize = -1;
  std::map<TString, int32_t> mUseCounts;
  TList<TPtr<TRewireAudioDevice>> mDevices;
};

// The engine's rate and block size; false while there is no engine or it is
// still being built. The player engine installs it.
using TEngineAudioSettingsQuery = bool (*)(int32_t& sampleRate, int32_t& blockSize);
void SetEngineAudioSettingsQuery(TEngineAudioSettingsQuery query);
// The engine's settings, else the running driver's, else 44100 Hz and 256
// frames.
void CurrentAudioSettings(int32_t& sampleRate, int32_t& blockSize);

// The player's start-up and shut-down hooks of the two roles.
void InitializeRewireSlave();
void ShutdownRewireSlave();
void InitializeRewireMaster();
void ShutdownRewireMaster();

}  // namespace velmora
