#include "devices/compatibility/PhaserDspDevice.h"

#include <algorithm>
#include <cmath>

#include "devices/compatibility/CompatibilityFrame.h"
#include "devices/compatibility/PhaserDevice.h"

namespace velmora {

namespace {

constexpr float kPhaserTwoPi = 6.28318f;

// A frequency in Hz truncated to an int, held to its range.
int32_t PhaserHertz(float value) {
  return value >= 0.0f ? int32_t(std::min(value, 2147483520.0f)) : 0;
}

// One channel's stages over a block, with its own sine.
inline float PhaserChannel(float* samples, int32_t frames, float* stages, int32_t count,
                           float& last, TChorusLfo& lfo, float base, float span, float feedback,
                           float wet) {
  float sum = 0.0f;
  for (int32_t i = 0; i < frames; ++i) {
    const float y = float(lfo.Next());
    const float f = (y + 1.0f) * span * 0.5f + base;
    const float a = (1.0f - f) / (1.0f + f);
    const float input = samples[i];
    float u = input + feedback * last;
    float t = u;
    for (int32_t k = 1; k <= count; ++k) {
      t = stages[k] - a * u;
      stages[k] = a * t + u;
      u = t;
    }
    last = t;
    const float output = wet * t + (1.0f - wet) * input;
    samples[i] = output;
    sum += output;
  }
  return sum;
}

}  // namespace

TPhaserDspDevice::TPhaserDspDevice(TPhaserDevice* device)
    : TDspDevice(device, CompatibilityDeviceRow(u"TPhaserDevice").mGateMode), mpModel(device) {
  SetSweepRange(20, 20000);
  Reset();
  for (TFilterDeviceParameter* pParameter :
       {mpModel->mpCeilling.Get(), mpModel->mpFloor.Get(), mpModel->mpLFORate.Get(),
        mpModel->mpDepth.Get(), mpModel->mpFeedback.Get(), mpModel->mpPhase.Get(),
        mpModel->mpStages.Get()}) {
    pParameter->AudioValueObservable().AddObserver(this, &TPhaserDspDevice::OnParameterChanged);
  }
}

TPhaserDspDevice::~TPhaserDspDevice() = default;

void TPhaserDspDevice::OnParameterChanged(TObservable* sender, int kind) {
  float value = 0.0f;
  const TFilterDeviceParameter* pParameter = DeliveredParameter(sender, kind, value);
  if (!pParameter) {
    return;
  }
  if (pParameter == mpModel->mpCeilling.Get()) {
    mLow = PhaserHertz(value);
    RestartSweep();
  } else if (pParameter == mpModel->mpFloor.Get()) {
    mHigh = PhaserHertz(value);
    RestartSweep();
  } else if (pParameter == mpModel->mpLFORate.Get()) {
    mRate = value;
    RestartSweep();
  } else if (pParameter == mpModel->mpPhase.Get()) {
    mPhase = value;
    RestartSweep();
  } else if (pParameter == mpModel->mpDepth.Get()) {
    mWetMix = value * 0.0625f;
  } else if (pParameter == mpModel->mpFeedback.Get()) {
    mFeedback = value;
  } else if (pParameter == mpModel->mpStages.Get()) {
    SetStages(std::clamp(RoundHalfAwayFromZero(value), 1, kMaxStages));
  }
}

void TPhaserDspDevice::SetStages(int32_t stages) {
  for (float* pStates : {mLeftStages, mRightStages}) {
    // Newly used stages take the state of the one before; the first two
    // start from rest.
    for (int32_t k = mStages + 1; k <= stages; ++k) {
      pStates[k] = k <= 2 ? 0.0f : pStates[k - 1];
    }
  }
  mStages = stages;
  mLeftLast = mLeftStages[stages];
  mRightLast = mRightStages[stages];
}

void TPhaserDspDevice::SetSweepRange(int32_t low, int32_t high) {
  const float half = float(SampleRate()) * 0.5f;
  mSweepBase = float(low) / half;
  mSweepSpan = float(high) / half - mSweepBase;
  if (!(mSweepBase > 0.0001f)) {
    mSweepBase = 0.0001f;
  }
  if (!(mSweepSpan > 0.0001f)) {
    mSweepSpan = 0.0001f;
  }
}

void TPhaserDspDevice::RestartSweep() {
  SetSweepRange(mLow, mHigh);
  const float w = mRate / float(SampleRate()) * kPhaserTwoPi;
  mLeftLfo.Setup(double(w), double(mAccumulator));
  mRightLfo.Setup(double(w), double(mPhase + mAccumulator));
}

void TPhaserDspDevice::SampleRateChanged(int32_t /*rate*/) {
  mAccumulator = 0.0f;
  RestartSweep();
}

void TPhaserDspDevice::Reset() {
  std::fill(std::begin(mLeftStages), std::end(mLeftStages), 0.0f);
  std::fill(std::begin(mRightStages), std::end(mRightStages), 0.0f);
  mLeftLast = 0.0f;
  mRightLast = 0.0f;
  mAccumulator = 0.0f;
  RestartSweep();
}

void TPhaserDspDevice::Process(float* left, float* right, int32_t frames) {
  const float sumLeft = PhaserChannel(left, frames, mLeftStages, mStages, mLeftLast, mLeftLfo,
                                      mSweepBase, mSweepSpan, mFeedback, mWetMix);
  const float sumRight = PhaserChannel(right, frames, mRightStages, mStages, mRightLast, mRightLfo,
                                       mSweepBase, mSweepSpan, mFeedback, mWetMix);
  mAccumulator = std::fmod(
      mRate * kPhaserTwoPi / float(SampleRate()) * float(frames) + mAccumulator, kPhaserTwoPi);
  if (BlockStatisticCarriesSignal(sumLeft, sumRight)) {
    MarkProducedSignal();
  }
}

}  // namespace velmora
