/*
 * Runs a stereo filter at an oversampled rate while its cutoff and two further values glide to
 * their targets. Process upsamples, filters in place in short chunks or one long run, downsamples
 * back into the caller's buffers and then checks the result for signal. The derived class supplies
 * the filter through RunFilter and the glide speeds through UpdateRampSteps, which must be renewed
 * whenever inertia or the factor changes. Bypassed audio goes through delay lines of the same
 * latency instead.
 */
#include "devices/time_dynamics/FilterFrameDspDevice.h"

#include <algorithm>

#include "audio_io/BufferOperations.h"
#include "devices/time_dynamics/FilterFrameDevice.h"

namespace velmora {

TOversampledFilterDspDevice::TOversampledFilterDspDevice(TOversampledFilterDevice* device)
    : TDspDevice(device, 1) {
  mCutoff.SetCurrentAndTarget(1.0f);
  RegisterRamp(&mCutoff, 1);
  RegisterRamp(&mSecond, 1);
  RegisterRamp(&mThird, 1);
  // Every factor above 1x has the same latency: the lines are made for it
  // here, so that switching factors on the audio thread never allocates.
  mOversampler.SetFactor(TOversampler::kFactor2x);
  mLatencyLeft.SetLag(mOversampler.Latency());
  mLatencyRight.SetLag(mOversampler.Latency());
  mOversampler.SetFactor(TOversampler::kFactor1x);
  mOversampler.SetBlockSize(BlockSize());
}

TOversampledFilterDspDevice::~TOversampledFilterDspDevice() = default;

void TOversampledFilterDspDevice::SetInertia(float value) {
  // 128 is the reciprocal of the largest inertia value, 1/128, which is also the cap on the
  // coefficient.
  mInertia = InertiaCoefficient(value, 128.0f);
  UpdateRampSteps();
}

void TOversampledFilterDspDevice::SetOversamplingFactor(int32_t value) {
  // Taken before the switch so that the engine is notified just when the latency differs; going
  // from 2x to 4x changes the rate but not the latency.
  const int32_t before = Latency();
  mOversampler.SetFactor(TOversampler::TFactor(value));
  const int32_t latency = Latency();
  if (latency > 0) {
    mLatencyLeft.SetLag(latency);
    mLatencyRight.SetLag(latency);
    // Nothing of an earlier bypass lingers in them.
    mLatencyLeft.Clear();
    mLatencyRight.Clear();
  }
  UpdateRampSteps();
  if (latency != before) {
    IoObservable().Notify(kNotifyAfterChange);
  }
}

void TOversampledFilterDspDevice::BlockSizeChanged(int32_t frames) {
  mOversampler.SetBlockSize(frames);
}

bool TOversampledFilterDspDevice::RampsSettled() const {
  // The cutoff is tested with the same rate factor that scales its step in AdvanceRamps; the two
  // must stay in agreement.
  return mCutoff.IsSettled(DspSampleRateFactor()) && !mSecond.IsRamping() && !mThird.IsRamping();
}

void TOversampledFilterDspDevice::AdvanceRamps() {
  mCutoff.Advance(DspSampleRateFactor() * mCutoff.mStep);
  mSecond.Advance();
  mThird.Advance();
}

void TOversampledFilterDspDevice::Process(float* left, float* right, int32_t frames) {
  float* highLeft = nullptr;
  float* highRight = nullptr;
  int32_t highFrames = 0;
  mOversampler.UpsampleStereo(left, right, frames, &highLeft, &highRight, &highFrames);
  const double rate = double(Factor() * SampleRate());
  // While a ramp moves, 20 oversampled frames run as chunks of 8, 8 and 4, with one ramp step
  // before each. Once settled, the remaining frames run in a single call with the exact targets.
  for (int32_t done = 0; done < highFrames;) {
    if (RampsSettled()) {
      RunFilter(mCutoff.mTarget, mSecond.mTarget, mThird.mTarget, rate, highLeft + done,
                highRight + done, highFrames - done);
      break;
    }
    AdvanceRamps();
    const int32_t n = std::min(kChunkFrames, highFrames - done);
    RunFilter(mCutoff.mCurrent, mSecond.mValue, mThird.mValue, rate, highLeft + done,
              highRight + done, n);
    done += n;
  }
  mOversampler.DownsampleStereo(left, right);
  float meanLeft = 0.0f;
  float meanRight = 0.0f;
  MeanOfStereoFloatBuffers(left, right, frames, &meanLeft, &meanRight);
  if (BlockStatisticCarriesSignal(meanLeft, meanRight)) {
    MarkProducedSignal();
  }
}

void TOversampledFilterDspDevice::ProcessBypassed(float* left, float* right, int32_t frames) {
  mLatencyLeft.Process(left, left, frames);
  mLatencyRight.Process(right, right, frames);
}

void TOversampledFilterDspDevice::ProcessIdle(float* /*left*/, float* /*right*/, int32_t frames) {
  // Steps once per frame, whereas Process steps once per eight oversampled frames, so the two
  // paces match at a factor of 8.
  for (int32_t i = 0; i < frames && !RampsSettled(); ++i) {
    AdvanceRamps();
  }
}

}  // namespace velmora
