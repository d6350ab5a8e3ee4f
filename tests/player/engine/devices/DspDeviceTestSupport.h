#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dsp/library/Rampable.h"
#include "foundation/threads/ThreadRole.h"
#include "model/devices/FilterDevice.h"
#include "model/devices/FilterDeviceContainer.h"
#include "player/engine/devices/PlayerDspDeviceChain.h"

namespace velmora {

namespace DspTest {

// A model device with a continuous and a whole-number parameter.
class TProbeModel : public TEffectDevice {
 public:
  TProbeModel();
  // Continuous 0 .. 1, resting at 0.25; stepped 0 .. 10.
  TPtr<TFilterDeviceParameter> mpLevel;
  TPtr<TFilterDeviceParameter> mpSteps;
};

// An audio-side device that writes down what it is asked to do: "process
// 100 level=0.25", "suspended", "waking ramp=1", ... With mProduce set it
// renders sound of its own (a constant 1000).
class TProbeDspDevice : public TDspDevice {
 public:
  TProbeDspDevice(TFilterDevice* model, int32_t gateMode);

  void Process(float* left, float* right, int32_t frames) override;
  void ProcessBypassed(float* left, float* right, int32_t frames) override;
  void ProcessIdle(float* left, float* right, int32_t frames) override {
    mEvents.push_back("idle " + std::to_string(frames));
  }
  void Suspended() override { mEvents.push_back("suspended"); }
  void Waking() override;
  void Reset() override { mEvents.push_back("reset"); }
  void Stopped() override { mEvents.push_back("stopped"); }
  void ActiveChanged() override { mEvents.push_back("active changed"); }
  void NoteOn(int32_t instrument, int32_t note, int32_t velocity, int32_t delay) override {
    mEvents.push_back("note " + std::to_string(note));
  }
  void LineStarted() override { mEvents.push_back("line"); }
  void TickStarted() override { mEvents.push_back("tick"); }
  void PlaybackStarted(double position) override;
  void PlaybackStopped() override { mEvents.push_back("playback stopped"); }
  void PositionChanged(double position) override;
  void TempoChanged(double bpm) override;
  void TimingChanged(int32_t linesPerBeat, int32_t ticksPerLine) override;
  bool WantsBypassedProcessing() const override { return mWantsBypassed; }
  bool WantsIdleProcessing() const override { return mWantsIdle; }
  bool NeverWantsIdleProcessing() const override { return mNeverWantsIdle; }
  int32_t Latency() const override { return mLatency; }

  // The events that start with the prefix.
  std::vector<std::string> Only(const std::string& prefix) const;

  std::vector<std::string> mEvents;
  // Where several devices write their name when processed, in order.
  std::vector<std::string>* mpOrder = nullptr;
  std::string mName;
  // The role of the thread that built the device.
  TThreadRole mBuiltIn;
  TRampable<float> mRamp;
  bool mProduce = false;
  bool mWantsBypassed = false;
  bool mWantsIdle = false;
  // Promises mWantsIdle stays false (a test may break the promise).
  bool mNeverWantsIdle = false;
  int32_t mLatency = 0;
};

// The class name of the probe model, for factory registrations.
TString ProbeClassName();
// Registers the probe device for the probe model with the instance's
// factory (gate mode 2).
void RegisterProbeDevice();

// A song of tracks given by their chains: sequencer tracks first, then the
// master and the send tracks, as the player song orders them.
class TFakeDspSong : public TPlayerDspChainSong {
 public:
  float GlobalTrackHeadroom() const override { return mHeadroom; }
  bool RoutesInstrumentsThroughTracks() const override { return mTrackRouting; }
  int32_t TrackCount() const override { return int32_t(mChains.size()); }
  int32_t MasterAndSendTrackCount() const override { return mMasterAndSends; }
  TPlayerDspDeviceChain* TrackChain(int32_t track) const override;
  bool IsTrackOff(int32_t track) const override { return track == mOffTrack; }
  bool IsTrackMuted(int32_t track) const override { return track == mMutedTrack; }
  bool IsTrackSequenceMuted(int32_t track) const override { return track == mSequenceMutedTrack; }
  void ReportTrackSendMeter(int32_t track, const float* left, const float* right,
                            int32_t frames) override {
    mMeteredFrames += frames;
  }
  bool IsTrackRecording(int32_t track) const override { return track == mRecordingTrack; }
  bool RendersOffline() const override { return mOffline; }
  int32_t InputPairCount() const override { return int32_t(mInputs[0].size()); }
  const float* InputLeft(int32_t pair) const override { return InputSide(pair, 0); }
  const float* InputRight(int32_t pair) const override { return InputSide(pair, 1); }
  int32_t OutputPairCount() const override { return int32_t(mPairs.size()); }
  void MixIntoOutputPair(int32_t pair, const float* left, const float* right, int32_t frames,
                         float gain) override;

  std::vector<TPlayerDspDeviceChain*> mChains;
  int32_t mMasterAndSends = 1;
  float mHeadroom = 1.0f;
  bool mTrackRouting = true;
  bool mOffline = false;
  int32_t mOffTrack = -1;
  int32_t mMutedTrack = -1;
  int32_t mSequenceMutedTrack = -1;
  int32_t mRecordingTrack = -1;
  int32_t mMeteredFrames = 0;
  // Left then right samples of each pair, sized by the test.
  std::vector<std::vector<float>> mPairs;
  // The input pairs' current blocks, left and right; an empty side reads
  // as no buffer.
  std::vector<std::vector<float>> mInputs[2];

 private:
  const float* InputSide(int32_t pair, int side) const {
    const std::vector<std::vector<float>>& sides = mInputs[side];
    return pair >= 0 && pair < int32_t(sides.size()) && !sides[size_t(pair)].empty()
               ? sides[size_t(pair)].data()
               : nullptr;
  }
};

// Runs what other roles posted to the Audio role, in that role.
void DrainAudioRole();

// A stereo block of one value.
struct TBlock {
  explicit TBlock(int32_t frames, float value = 0.0f)
      : mLeft(size_t(frames), value), mRight(size_t(frames), value) {}
  float* Left() { return mLeft.data(); }
  float* Right() { return mRight.data(); }
  int32_t Frames() const { return int32_t(mLeft.size()); }
  std::vector<float> mLeft;
  std::vector<float> mRight;
};

// Samples spread over -30000 .. 30000, the same for a seed.
TBlock RandomBlock(int32_t frames, unsigned seed);

// The index setters' index of a model parameter: its place in the model.
int32_t IndexIn(const TFilterDevice& device, const TFilterDeviceParameter* parameter);

}  // namespace DspTest

}  // namespace velmora
