#pragma once

#include <cstdint>

#include "devices/registry/routing/BandSplitters.h"
#include "devices/registry/routing/CrossoverFirBank.h"
#include "player/instrument/MultiSendDspDevice.h"

namespace velmora {

class TCrossoverDevice;

// The audio side of "#Multiband Send": the chain's signal split into three
// bands by the chosen crossover, each band sent through its output; the
// bands that keep their source are summed back into the chain. Every
// filter set follows the splits and the rate, so a type change takes
// effect at the next block.
class TCrossoverDspDevice : public TMultiSendDspDevice {
 public:
  explicit TCrossoverDspDevice(TCrossoverDevice* device);
  ~TCrossoverDspDevice() override;

  void Process(float* left, float* right, int32_t frames) override;
  void ProcessBypassed(float* left, float* right, int32_t frames) override;
  int32_t Latency() const override { return OwnLatency(); }
  bool WantsBypassedProcessing() const override { return mBypassDelayLeft.HasRing(); }
  void BlockSizeChanged(int32_t frames) override;
  void SampleRateChanged(int32_t rate) override;
  void Reset() override;
  int32_t BaseTailLength() const override { return OwnLatency(); }
  float AmountGain(float amount) const override;
  bool FollowsSmoothingOption() const override { return false; }

  // The FIR banks' delay while one of them runs, else 0.
  int32_t OwnLatency() const { return mBypassDelayLeft.Lag(); }
  int32_t CrossoverType() const { return mCrossoverType; }

  TRampable<float> mSplitLowRamp;
  TRampable<float> mSplitHighRamp;

 private:
  static constexpr int32_t kBands = 3;

  void OnModelChanged(TObservable* sender, TNotificationKind kind);
  void SetSplit(bool high, float position, bool glide);
  void ApplyCrossoverType(int32_t type);
  void SizeBuffers(int32_t frames);
  void SplitBands(const float* left, const float* right, int32_t frames);
  template <typename TSplitter>
  void SplitWithPair(TStereoSplitterPair<TSplitter>& pair, const float* left, const float* right,
                     int32_t frames);

  TCrossoverDevice* mpModel;
  int32_t mCrossoverType = -1;
  TAlignedFloatArray mSourceSumLeft;
  TAlignedFloatArray mSourceSumRight;
  TAlignedFloatArray mBandLeft[kBands];
  TAlignedFloatArray mBandRight[kBands];
  TDelayCompensationLine mBypassDelayLeft;
  TDelayCompensationLine mBypassDelayRight;
  TStereoSplitterPair<TLR2Splitter> mLR2Splitters;
  TStereoSplitterPair<TLR4Splitter> mLR4Splitters;
  TStereoSplitterPair<TLR8Splitter> mLR8Splitters;
  TCrossoverFirBank mFastFirBank{33, 24.0f};
  TCrossoverFirBank mSteepFirBank{65, 48.0f};
};

}  // namespace velmora
