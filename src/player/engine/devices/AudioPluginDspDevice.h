#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "dsp/library/DelayLines.h"
#include "model/devices/AudioPluginDevice.h"
#include "player/engine/devices/DspDevice.h"

namespace velmora {

class TAudioPlugin;

// A hosted plug-in in a device chain. It converts between the engine's
// scale (plus or minus 32768) and the plug-in's (plus or minus 1), maps the
// chain's stereo buffers onto the plug-in's channels, runs plug-ins that
// want fixed blocks through a FIFO of one fixed block (which adds that
// block to its latency), keeps the plug-in told of rate, block size and
// suspension, and silences output that is no number.
class TAudioPluginDspDevice : public TDspDevice, public TAudioPluginPlayerDevice {
 public:
  // A buffer pair with the flags the instrument's outputs use.
  struct TBufferSet {
    bool mWritten = false;
    bool mEnabled = true;
    TAlignedFloatArray mLeft;
    TAlignedFloatArray mRight;

    void Resize(int32_t frames);
    void Release();
    void Zero();
    bool IsUsed() const { return mLeft.Size() > 0; }
  };

  // Events past the current block wait here until their block comes.
  static constexpr int32_t kPendingEventRoom = 256;

  // The model device holds the plug-in; a model without one makes a device
  // that passes its input through.
  explicit TAudioPluginDspDevice(TAudioPluginDevice* device);
  ~TAudioPluginDspDevice() override;

  TAudioPlugin* Plugin() const { return mpPlugin.Get(); }
  bool UsesFixedBlocks() const { return mFixedBlocks; }
  // The frame of the current sub-block within the block; 0 between blocks.
  int32_t FramePosition() const { return mFramePosition > 0 ? mFramePosition : 0; }

  // A MIDI message for the plug-in, at a frame counted from the start of
  // the current block. A frame past the block waits in a fixed store and is
  // handed over, moved, in the block that holds it; with fixed blocks every
  // event waits for the fixed block that holds its frame.
  struct TEvent {
    enum TKind : int32_t {
      kNoteOn,
      kNoteOff,
      kPolyPressure,
      kController,
      kProgramChange,
      kChannelPressure,
      kPitchBend,
      kAllSoundOff,
      kAllNotesOff
    };
    TKind mKind = kNoteOn;
    int32_t mChannel = 0;
    // Note, controller, program or pressure; the pitch bend's low 7 bits.
    int32_t mData1 = 0;
    // Velocity, value or pressure; the pitch bend's high 7 bits.
    int32_t mData2 = 0;
    int32_t mFrame = 0;
    bool mFromSequencer = true;
  };
  void SendEvent(const TEvent& event);
  int32_t PendingEventCount() const { return mPendingCount; }
  // Held events and the plug-in's own queue: the device has work to do.
  bool HasInputEvents() const;

  // ---- the device's slots
  void BeginBlock() override;
  void EndBlock() override;
  void Process(float* left, float* right, int32_t frames) override;
  void ProcessBypassed(float* left, float* right, int32_t frames) override;
  int32_t Latency() const override;
  bool CanProcess() const override;
  bool WantsBypassedProcessing() const override { return true; }
  bool CanRunOnWorker() const override { return mMultiProcessor; }
  void SampleRateChanged(int32_t rate) override;
  void BlockSizeChanged(int32_t frames) override;
  void Reset() override;
  void Suspended() override;
  void Waking() override;
  void PlaybackStarted(double position) override;
  // Takes the fixed-block choice and rebuilds the buffers.
  void SetBusLayout(bool fixedBlocks);

  // ---- what the model asks of its audio side
  bool IsReferenced() const override { return ReferenceCount() > 1; }
  bool IsProcessing() const override { return IsActive() && IsRunning(); }
  bool IsInstrumentDevice() const override { return false; }
  void Resume() override { TDspDevice::Resume(); }
  void SetAutoSuspend(bool flag) override { TDspDevice::SetAutoSuspend(flag); }
  void AdoptStaticProcessing(bool flag) override { SetBusLayout(flag); }
  void SetMultiProcessor(bool flag) override { mMultiProcessor = flag; }
  void ConnectInputBus(int bus, bool on) override;
  void ConnectOutputBus(int bus, bool on) override;

 protected:
  // A derived device binds itself once it is whole, and unbinds first
  // thing in its destructor: the model's threads call it meanwhile.
  TAudioPluginDspDevice(TAudioPluginDevice* device, bool bind);
  void BindToModel();
  // Returns once no thread of the model uses this device.
  void UnbindFromModel();

  // Buffer frames: the fixed block when the plug-in wants one, else the
  // device's block size.
  int32_t BufferFrames() const;
  // What the plug-in's buses need, all of it: built whole off the audio
  // thread and swapped in, so a new layout never allocates there.
  struct TLayout {
    TBufferSet mFifo;
    TBufferSet mInputBuffers;
    TBufferSet mOutputBuffers;
    // What the unused pins read and write. Per device: a buffer shared by
    // every instance in the process would be regrown under another
    // instance's audio thread.
    TAlignedFloatArray mSilence;
    TAlignedFloatArray mScratch;
    // One pointer per plug-in channel; the copies are what the plug-in
    // gets each call, since it may change them.
    std::vector<float*> mInputPins;
    std::vector<float*> mInputPinsCopy;
    std::vector<float*> mOutputPins;
    std::vector<float*> mOutputPinsCopy;
    // The instrument's, per output bus.
    std::vector<std::unique_ptr<TBufferSet>> mOutputs;
    std::vector<std::unique_ptr<TBufferSet>> mBlockOutputs;
    // The channels of each bus that are mapped (0, 1 or 2).
    std::vector<int32_t> mBusChannels;
  };
  virtual void RebuildBuses(TLayout& layout) const;
  virtual void ResizeBuffers(TLayout& layout) const;
  virtual void RebuildChannelPointers(TLayout& layout) const;
  // The layout for the plug-in's buses as they are now.
  TLayout MakeLayout() const;
  // Builds the layout in place; for changes made where allocating is fine.
  void Relayout();
  // Off around a change of the plug-in's settings, on again after it when
  // it was on.
  template <typename TChange>
  void WithPluginSwitchedOff(TChange change);
  // The engine's time information moved to this call's frame.
  void FillTimeInfo();
  // The detect flag: the device sleeps after silence by its own measure.
  bool DetectsSignal() const { return AutoSuspend() && GateMode() == 1; }
  // Any sample that is no number silences the channels; a mono channel
  // then goes to the right side too.
  static void Sanitize(float* left, float* right, int32_t channels, int32_t frames);
  std::shared_ptr<TStereoDelayCompensation> MakeDryDelay() const;
  void RebuildDryDelay();
  void ClearFifo();
  // Fixed blocks: hands the held events to the call that runs after
  // `consumed` frames of the block.
  void HandOverFixedBlockEvents(int32_t consumed);

  TPtr<TAudioPlugin> mpPlugin;
  TPtr<TAudioPluginDevice> mpModel;
  int32_t mFifoPosition = 0;
  int32_t mFramePosition = -1;
  int32_t mBlockOffset = 0;
  bool mFixedBlocks = false;
  bool mMultiProcessor = true;
  TLayout mLayout;
  // Built off the audio thread and swapped in by the Audio role, which
  // hands the old lines back to be freed.
  std::shared_ptr<TStereoDelayCompensation> mpDryDelay;
  TAudioTimeInfo mTimeInfo;

 private:
  // Runs the plug-in over n frames of the input set into the output set,
  // then writes the output back into left and right.
  void RunPlugin(float* left, float* right, int32_t frames);
  void OnLatencyChanged(TObservable* sender, TNotificationKind kind);
  void OnBusSetupChanged(TObservable* sender, TNotificationKind kind);
  void OnProgramChanged(TObservable* sender, TNotificationKind kind);
  void ObservePlugin(bool observe);

  void HandOver(const TEvent& event);

  TEvent mPending[kPendingEventRoom];
  int32_t mPendingCount = 0;
  bool mSwitchedOffForChange = false;
};

// The plug-in an instrument plays: it renders from silent input into one
// buffer set per output bus, which the track plug-in players mix into the
// tracks the generator's routings name.
class TAudioPluginInstrumentDspDevice : public TAudioPluginDspDevice {
 public:
  explicit TAudioPluginInstrumentDspDevice(TAudioPluginDevice* device);
  ~TAudioPluginInstrumentDspDevice() override;
  TAudioPluginInstrumentDspDevice(const TAudioPluginInstrumentDspDevice&) = delete;
  TAudioPluginInstrumentDspDevice& operator=(const TAudioPluginInstrumentDspDevice&) = delete;

  // Any such device in the process: without one, no track has a plug-in
  // instrument to visit, and the players' walks end at once.
  static bool AnyExists() { return sCount.load(std::memory_order_relaxed) > 0; }

  void Generate(int32_t frames) override;
  void GenerateBypassed(int32_t frames) override;
  void Suspended() override;
  bool IsInstrumentDevice() const override { return true; }
  void ConnectInputBus(int bus, bool on) override;
  void ConnectOutputBus(int bus, bool on) override;

  int32_t OutputCount() const { return int32_t(mLayout.mOutputs.size()); }
  bool HasOutput(int32_t bus) const { return bus >= 0 && bus < OutputCount(); }
  bool OutputWritten(int32_t bus) const;
  // Null outside the buses.
  const float* OutputBufferLeft(int32_t bus) const;
  const float* OutputBufferRight(int32_t bus) const;
  void ClearOutputs();
  void SetOutputEnabled(int32_t bus, bool on);
  // Connects the plug-in's inputs again and rebuilds the pins.
  void ReloadPlugin();
  void SetOutputGain(float gain) { mOutputGain = gain; }
  float OutputGain() const { return mOutputGain; }
  int32_t PdcDelay() const { return mPdcDelay; }
  void SetPdcDelay(int32_t frames) { mPdcDelay = frames; }

 protected:
  void RebuildBuses(TLayout& layout) const override;
  void ResizeBuffers(TLayout& layout) const override;
  void RebuildChannelPointers(TLayout& layout) const override;

 private:
  // The plug-in renders n frames into the direct buffers at `at`.
  void RenderInto(int32_t at, int32_t frames);
  // Checks, scales and marks the enabled buses' n frames at `at`.
  void FinishRendered(int32_t at, int32_t frames, bool measure);
  const TBufferSet* OutputSet(int32_t bus) const;

  float mOutputGain = 1.0f;
  int32_t mPdcDelay = 0;
  static inline std::atomic<int32_t> sCount{0};
};

// A chain device whose plug-in is not there: it does nothing at all.
class TAudioPluginPlaceholderDspDevice : public TPlaceholderDspDevice {
 public:
  using TPlaceholderDspDevice::TPlaceholderDspDevice;
};

// Makes the audio side of a plug-in device: the instrument device for a
// generator, the effect for a chain, the placeholder without a plug-in.
TPtr<TDspDevice> CreateAudioPluginDspDevice(TFilterDevice* device, bool instrument);
// Registers that maker for the plug-in device class with the instance's
// player DSP factory.
void RegisterAudioPluginDspDevices();

}  // namespace velmora
