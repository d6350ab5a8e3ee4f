#pragma once

#include "devices/modulation_character/ExciterDevice.h"
#include "dsp/library/DelayLines.h"
#include "dsp/library/Rampable.h"
#include "dsp/library/filters/CrossoverSplitter.h"
#include "dsp/library/filters/HarmonicShaper.h"
#include "player/engine/devices/DspDevice.h"

namespace velmora {

// One band of the exciter: its settings per signal, its share of the
// input and the shaper its driven copy goes through.
struct TExciterBandState {
  explicit TExciterBandState(int32_t band);

  void Resize(int32_t frames);
  void Clear();
  // Adds the band and its excited copy to the channels.
  void MixInto(float* left, float* right, int32_t frames);

  int32_t mBand;
  // 0 stereo, 1 mid/side.
  int32_t mMode = 0;
  float mSharpness[TExciterDevice::kSignalCount] = {};
  // 0.4 times the parameter.
  float mAmount[TExciterDevice::kSignalCount] = {};
  float mBandFactor;
  THarmonicShaper mShaper;
  TAlignedFloatArray mBandLeft;
  TAlignedFloatArray mBandRight;
  TAlignedFloatArray mWetLeft;
  TAlignedFloatArray mWetRight;
};

// The audio side of "Exciter", in the range of about plus or minus 1
// between its entry and exit scaling.
class TExciterDspDevice : public TDspDevice {
 public:
  explicit TExciterDspDevice(TExciterDevice* device);
  ~TExciterDspDevice() override;

  void Process(float* left, float* right, int32_t frames) override;
  void BlockSizeChanged(int32_t frames) override;
  void SampleRateChanged(int32_t rate) override;
  void Reset() override;
  // The splits follow their ramps' jumps.
  void Waking() override;
  void PlaybackStarted(double position) override;

  const TExciterBandState& Band(int32_t band) const { return *mBands[band]; }
  const TCrossoverSplitter& LowSplitter() const { return mLowSplitter; }
  const TCrossoverSplitter& HighSplitter() const { return mHighSplitter; }

  TRampable<float> mLowFrequency;
  TRampable<float> mHighFrequency;

 private:
  void OnParameterChanged(TObservable* sender, TNotificationKind kind);
  void ProcessPiece(float* left, float* right, int32_t frames);

  TExciterDevice* mpModel;
  TCrossoverSplitter mLowSplitter;
  TCrossoverSplitter mHighSplitter;
  std::unique_ptr<TExciterBandState> mBands[TExciterDevice::kBandCount];
};

}  // namespace velmora
