/*
 * Compresses each sample on its own, with a separate level follower per channel. Parameter
 * notifications fill plain fields; ShapeSample reads them, updates the channel's level, smooths a
 * copy of it and uses that to decide whether the part above the threshold is divided by the ratio.
 * The level and the filter state carry over between blocks until Reset.
 */
#include "devices/compatibility/ShaperDspDevice.h"

#include <algorithm>
#include <cmath>

#include "devices/compatibility/CompatibilityFrame.h"
#include "devices/compatibility/ShaperDevice.h"

namespace velmora {

TShaperDspDevice::TShaperDspDevice(TShaperDevice* device)
    : TDspDevice(device, CompatibilityDeviceRow(u"TShaperDevice").mGateMode), mpModel(device) {
  for (TShaperChannel& channel : mChannels) {
    channel.mSmoothing.SetType(TFilterBank2::kLowPassSingle);
  }
  // The filters get their type and rate before Reset clears them, and observing starts after that.
  // The qualified name makes plain that this class's own version runs during construction.
  TShaperDspDevice::SampleRateChanged(SampleRate());
  Reset();
  for (TFilterDeviceParameter* pParameter :
       {mpModel->mpGain.Get(), mpModel->mpRelease.Get(), mpModel->mpAttack.Get(),
        mpModel->mpRatio.Get(), mpModel->mpThreshold.Get()}) {
    pParameter->AudioValueObservable().AddObserver(this, &TShaperDspDevice::OnParameterChanged);
  }
}

TShaperDspDevice::~TShaperDspDevice() = default;

void TShaperDspDevice::OnParameterChanged(TObservable* sender, TNotificationKind kind) {
  float value = 0.0f;
  const TFilterDeviceParameter* pParameter = DeliveredParameter(sender, kind, value);
  if (!pParameter) {
    return;
  }
  // Attack, release and ratio divide: below 1 (from a document or chunk)
  // they would put infinities into the chain.
  if (pParameter == mpModel->mpGain.Get()) {
    mGain = value;
  } else if (pParameter == mpModel->mpRelease.Get()) {
    // Truncation comes first, so 0.5 becomes 0 and is then raised to 1.
    mRelease = std::max(TruncateToInt(value), 1);
  } else if (pParameter == mpModel->mpAttack.Get()) {
    mAttack = std::max(TruncateToInt(value), 1);
  } else if (pParameter == mpModel->mpRatio.Get()) {
    mRatio = std::max(value, 1.0f);
  } else if (pParameter == mpModel->mpThreshold.Get()) {
    // The threshold is only compared, added and subtracted, so it needs no lower limit.
    mThreshold = TruncateToInt(value);
  }
}

float TShaperDspDevice::ShapeSample(TShaperChannel& channel, float x) const {
  float v = std::fabs(x);
  const float sign = std::signbit(x) ? -1.0f : 1.0f;
  const float threshold = float(mThreshold);
  float& level = channel.mLevel;
  // Growth slows as the level nears 16384: with an attack of 1000, a level of 8384 rises by about
  // 4.09 in one sample.
  if (v > threshold && level < 16384.0f) {
    level = level * (1.0f + (1.0f - level / 16384.0f) / float(mAttack));
  } else if (v < threshold && v > 10.0f && level > 0.0001f) {
    level = level * (1.0f - 1.0f / float(mRelease));
  }
  // The filter works on a copy; the follower goes on from the unsmoothed level.
  float smoothed = level;
  channel.mSmoothing.ProcessSample(5.0f, 1.0f, &smoothed);
  // Both the smoothed level and this sample must exceed the threshold. With threshold 8384 and
  // ratio 3, a sample of 10000 becomes 1616 / 3 + 8384, about 8922.7, before the gain.
  if (smoothed > threshold && v > threshold) {
    v = (v - threshold) / mRatio + threshold;
  }
  return v * sign * mGain;
}

void TShaperDspDevice::Process(float* left, float* right, int32_t frames) {
  for (int32_t i = 0; i < frames; ++i) {
    left[i] = ShapeSample(mChannels[0], left[i]);
    right[i] = ShapeSample(mChannels[1], right[i]);
  }
}

void TShaperDspDevice::Reset() {
  for (TShaperChannel& channel : mChannels) {
    channel.mLevel = 8384.0f;
    channel.mSmoothing.Reset();
  }
}

void TShaperDspDevice::SampleRateChanged(int32_t rate) {
  for (TShaperChannel& channel : mChannels) channel.mSmoothing.SetSampleRate(rate);
}

}  // namespace velmora
