#pragma once

#include <atomic>
#include <cstdint>

#include "audio_io/AudioObject.h"
#include "foundation/memory/List.h"
#include "foundation/threads/AudioHandover.h"
#include "foundation/threads/Lock.h"
#include "player/engine/devices/DspDevice.h"

namespace velmora {

class TFilterDevice;
class TFilterDeviceContainer;
class TPlayerDspDeviceChain;
class TPlayerMasterTrackMixerDspDevice;

// The events the player song hands to every audio-side device, in one
// record: which one, and its arguments.
struct TDeviceBroadcast {
  enum TEvent : int {
    kLineStarted,
    kTickStarted,
    kTransportStarted,
    kTransportStopped,
    kPositionChanged,
    kTempoChanged,
    kTimingChanged,
  };
  TEvent mEvent = kLineStarted;
  double mPosition = 0.0;
  float mBpm = 0.0f;
  int32_t mLinesPerBeat = 0;
  int32_t mTicksPerLine = 0;
};
class TDspDevice;
// The device hears the event.
void DeliverBroadcast(TDspDevice& device, const TDeviceBroadcast& event);

// What chains and their devices ask of the song they play in and of the
// tracks that own chains. The player song answers it; the defaults are a
// song without tracks.
class TPlayerDspChainSong {
 public:
  virtual ~TPlayerDspChainSong() = default;
  // The gain every track's mixer applies, and sample chains routed to an
  // output pair.
  virtual float GlobalTrackHeadroom() const { return 1.0f; }
  // Sample chains of routing -1 play into the instrument's track.
  virtual bool RoutesInstrumentsThroughTracks() const { return true; }
  // Sequencer and group tracks, the master, then the send tracks.
  virtual int32_t TrackCount() const { return 0; }
  virtual int32_t MasterAndSendTrackCount() const { return 0; }
  virtual TPlayerDspDeviceChain* TrackChain(int32_t track) const { return nullptr; }
  // The track's state is off; muted (itself or a parent group).
  virtual bool IsTrackOff(int32_t track) const { return false; }
  virtual bool IsTrackMuted(int32_t track) const { return false; }
  // Muted by the pattern sequence at the current position.
  virtual bool IsTrackSequenceMuted(int32_t track) const { return false; }
  virtual bool IsTrackRecording(int32_t track) const { return false; }
  // A send that mutes its source meters the source in the track's place.
  virtual void ReportTrackSendMeter(int32_t track, const float* left, const float* right,
                                    int32_t frames) {}
  // The engine renders offline: every sample chain plays into its track.
  virtual bool RendersOffline() const { return false; }
  // A device of a track's chain came, went, or two swapped (b is used by
  // swaps only): what addresses devices by their place follows.
  enum TDeviceEdit : int { kDeviceInserted, kDeviceRemoved, kDevicesSwapped };
  virtual void TrackDevicesEdited(int32_t track, TDeviceEdit edit, int32_t a, int32_t b) {}
  // The engine's input pairs and the current (sub-)block's buffers of one;
  // null where the host gave none.
  virtual int32_t InputPairCount() const { return 0; }
  virtual const float* InputLeft(int32_t pair) const { return nullptr; }
  virtual const float* InputRight(int32_t pair) const { return nullptr; }
  // The engine's output pairs; a sample chain routed to one mixes into it
  // under the pair's lock.
  virtual int32_t OutputPairCount() const;
  virtual void MixIntoOutputPair(int32_t pair, const float* left, const float* right,
                                 int32_t frames, float gain);
};

// The audio side of a device chain: the devices in model order and the
// gate table that decides per block which of them run. Owned by a track,
// a sample effect chain or a container device.
class TPlayerDspDeviceChain : public TAudioObject {
 public:
  // A track's chain (track >= 0), or with -1 one that is no track's;
  // without a model it holds what is inserted.
  explicit TPlayerDspDeviceChain(TPlayerDspChainSong* song = nullptr, int32_t track = -1,
                                 TFilterDeviceContainer* container = nullptr);
  // A container device's inner chain.
  TPlayerDspDeviceChain(TPlayerDspChainSong* song, TDspDevice* containerDevice,
                        TFilterDeviceContainer* container);
  ~TPlayerDspDeviceChain() override;

  virtual void BlockSizeChanged(int32_t frames) {}
  virtual void SampleRateChanged(int32_t rate) {}
  virtual void DeviceInserted(TDspDevice* device, int32_t index) {}
  virtual void DeviceRemoved(TDspDevice* device, int32_t index) {}
  virtual void DevicesSwapped(int32_t a, int32_t b) {}
  // Sample effect chains answer their index among the instrument's.
  virtual bool IsSampleChain() const { return false; }

  // The audio side of a model device: the factory's, else a pass-through
  // placeholder so indices stay in step with the model.
  static TPtr<TDspDevice> CreateDevice(TFilterDevice* device);

  void InsertDevice(TDspDevice* device, int32_t index);
  void RemoveDevice(int32_t index);
  void SwapDevices(int32_t a, int32_t b);

  // Inline: a chain asleep without input answers at once (every idle
  // block passes each chain).
  bool Process(bool input, float* left, float* right, int32_t frames) {
    if (!input && SleepsWithoutInput()) {
      mRanDevice = false;
      return false;
    }
    return ProcessAwake(input, left, right, frames);
  }
  // Process of a block without input whose buffers may hold anything: they
  // are zeroed only when a device still runs.
  bool ProcessWithoutInput(float* left, float* right, int32_t frames) {
    if (SleepsWithoutInput()) {
      mRanDevice = false;
      return false;
    }
    return ProcessWithoutInputAwake(left, right, frames);
  }
  // A command now waits in a device's scheduler: the next pass walks the
  // gates. Any thread that schedules.
  void WakeGates() { mGateWakes.fetch_add(1, std::memory_order_release); }
  bool ProcessBypassed(bool input, float* left, float* right, int32_t frames);
  bool ProcessIdle(bool input, float* left, float* right, int32_t frames);
  // Whether the last pass ran any device: one that ran may have written the
  // buffers whatever it returned, one that was gated off left them as they were.
  bool RanDevice() const { return mRanDevice; }
  bool CanProcess() const;
  void SetBlockSize(int32_t frames);
  void SetSampleRate(int32_t rate);
  void DetachDevices();
  // The chain back to rest: every device stopped, its commands dropped.
  virtual void Reset() { DetachDevices(); }
  // An instrument's note reaches every device (those that follow notes
  // filter by instrument); the delay in 256ths of a line.
  virtual void NoteOn(int32_t instrument, int32_t note, int32_t velocity, int32_t delay);
  virtual void NoteOff(int32_t instrument, int32_t velocity, int32_t delay);
  // The player song's broadcasts reach every device in chain order.
  virtual void Broadcast(const TDeviceBroadcast& event);
  template <typename TFunction>
  void ForEachDevice(TFunction function) const {
    for (const TPtr<TDspDevice>& pDevice : mDevices) {
      function(*pDevice);
    }
  }

  int32_t DeviceCount() const { return mDevices.Count(); }
  TDspDevice* Device(int32_t index) const { return mDevices[index].Get(); }
  // The first device when it is a master's mixer, else null: found when
  // the list changes, not by a cast in every block.
  TPlayerMasterTrackMixerDspDevice* MasterMixer() const { return mpMasterMixer; }
  int32_t IndexOfDevice(const TDspDevice* device) const;
  TFilterDeviceContainer* Container() const { return mpContainer.Get(); }
  TPlayerDspChainSong* Song() const { return mpSong; }
  // The container device of an inner chain, else null.
  TDspDevice* ContainerDevice() const { return mpContainerDevice; }
  // The outermost chain's track, -1 when that is no track's.
  int32_t RootTrack() const;
  const TPlayerDspDeviceChain* RootChain() const;
  int32_t Track() const { return mTrack; }
  void SetTrack(int32_t track) { mTrack = track; }

  int32_t EventOffset() const { return mEventOffset; }
  void SetEventOffset(int32_t frames) { mEventOffset = frames; }
  int32_t SubBlockOffset() const { return mSubBlockOffset; }
  void SetSubBlockOffset(int32_t frames) { mSubBlockOffset = frames; }

 protected:
  // Subscribes to the model and makes a device for each of its devices.
  void Build();
  // The last walk without input let no device through, every gate is the
  // input gate of a device that never wants idle processing, and no command
  // was scheduled since: such a walk would again pass nothing and change
  // nothing.
  bool SleepsWithoutInput() const {
    return mSleeping && mSleptAtWake == mGateWakes.load(std::memory_order_acquire);
  }

 private:
  struct TDeviceCalcData {
    TDspDevice::TGate mGate = nullptr;
    TDspDevice* mpDevice = nullptr;
  };

  void RebuildGates();
  bool ProcessAwake(bool input, float* left, float* right, int32_t frames);
  bool ProcessWithoutInputAwake(float* left, float* right, int32_t frames);
  template <typename TWrapper>
  bool RunGated(bool input, float* left, float* right, int32_t frames, TWrapper wrapper);
  void OnDeviceInsertedDirect(TObservable* sender, TNotificationKind kind);
  void OnDeviceInserted(TObservable* sender, TNotificationKind kind);
  void OnDeviceRemoved(TObservable* sender, TNotificationKind kind);
  void OnDevicesMoved(TObservable* sender, TNotificationKind kind);
  // The document's edit of a track's own chain, passed to the song.
  void TellTrackDevicesEdited(int32_t edit, int32_t a, int32_t b);
  void OnDeviceStateChanged(TObservable* sender, TNotificationKind kind);
  void OnDeviceIoChanged(TObservable* sender, TNotificationKind kind);
  void RequestDelayCompensation();
  void OnDeviceLinksChanged(TObservable* sender, TNotificationKind kind);

  TList<TDeviceCalcData> mCalcData;
  TList<TPtr<TDspDevice>> mDevices;
  TPlayerMasterTrackMixerDspDevice* mpMasterMixer = nullptr;
  TPtr<TFilterDeviceContainer> mpContainer;
  int32_t mEventOffset = 0;
  int32_t mSubBlockOffset = 0;
  int32_t mTrack = -1;
  TPlayerDspChainSong* mpSong;
  TDspDevice* mpContainerDevice = nullptr;
  // Devices the changing thread built for the Audio role to insert.
  TAudioHandover<TDspDevice> mBuiltDevices{64};
  // What a sleeping pass reads, last: beside a derived chain's own block
  // flags.
  bool mRanDevice = false;
  bool mSleeping = false;
  bool mInputGatesOnly = false;
  uint32_t mSleptAtWake = 0;
  std::atomic<uint32_t> mGateWakes{0};
};

}  // namespace velmora
