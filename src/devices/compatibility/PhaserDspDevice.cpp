/*
 * Runs each stereo channel through a chain of swept all-pass stages and mixes the result with the
 * input in place. OnParameterChanged stores arriving values and, for the limits, rate and phase,
 * calls RestartSweep to set the range and both oscillators again. Process steps two TPhaserChannel
 * views that work directly on the device's states, so the sound carries on from block to block. It
 * also advances mAccumulator, the phase from which the next RestartSweep resumes.
 */
#include "devices/compatibility/PhaserDspDevice.h"

#include <algorithm>
#include <cmath>

#include "devices/compatibility/CompatibilityFrame.h"
#include "devices/compatibility/PhaserDevice.h"

namespace velmora {

namespace {

constexpr float kPhaserTwoPi = 6.28318f;

// A frequency in Hz truncated to an int; below 0 and NaN give 0.
int32_t PhaserHertz(float value) { return std::max(TruncateToInt(value), 0); }

// One channel's coefficient and all-pass chain for a sample; the output
// is the last stage's.
struct TPhaserChannel {
  // Points into the device's array; stages count from 1, so element 0 is not used by the chain.
  float* mpStages;
  float& mLast;
  TChorusLfo& mLfo;

  inline float Step(float input, int32_t count, float base, float span, float feedback) {
    const float y = float(mLfo.Next());
    // A sine value of -1 gives base, 0 the middle of the sweep and 1 base + span.
    const float f = (y + 1.0f) * span * 0.5f + base;
    // f is a fraction of half the sample rate: 1/3 gives a = 0.5, and 1 gives a = 0.
    const float a = (1.0f - f) / (1.0f + f);
    // The feedback takes the chain's output from the sample before.
    float u = input + feedback * mLast;
    float t = u;
    for (int32_t k = 1; k <= count; ++k) {
      // The output needs the old state, so the state is updated after it. Each output then feeds
      // the next stage.
      t = mpStages[k] - a * u;
      mpStages[k] = a * t + u;
      u = t;
    }
    mLast = t;
    return t;
  }
};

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

void TPhaserDspDevice::OnParameterChanged(TObservable* sender, TNotificationKind kind) {
  float value = 0.0f;
  const TFilterDeviceParameter* pParameter = DeliveredParameter(sender, kind, value);
  // Null means that the notification delivers no parameter value, so nothing changes.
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
    // A sixteenth: depth 4 gives a wet share of 0.25 and the maximum 8 gives 0.5.
    mWetMix = value * 0.0625f;
  } else if (pParameter == mpModel->mpFeedback.Get()) {
    mFeedback = value;
  } else if (pParameter == mpModel->mpStages.Get()) {
    // The clamp keeps the stage index inside the state arrays.
    SetStages(std::clamp(RoundHalfAwayFromZero(value), 1, kMaxStages));
  }
}

void TPhaserDspDevice::SetStages(int32_t stages) {
  for (float* pStates : {mLeftStages, mRightStages}) {
    // Newly used stages take the state of the one before; the first two
    // start from rest.
    for (int32_t k = mStages + 1; k <= stages; ++k) {
      // Going from 2 stages to 4, stage 3 copies stage 2 and stage 4 copies the new stage 3, so
      // all three hold the same state. With fewer stages the loop does not run.
      pStates[k] = k <= 2 ? 0.0f : pStates[k - 1];
    }
  }
  mStages = stages;
  // The next sample feeds these back, so they must follow the new last stage.
  mLeftLast = mLeftStages[stages];
  mRightLast = mRightStages[stages];
}

void TPhaserDspDevice::SetSweepRange(int32_t low, int32_t high) {
  const float half = float(SampleRate()) * 0.5f;
  mSweepBase = float(low) / half;
  // The span is taken before the base is raised to its minimum. A high end at or below the low end
  // ends up as the minimum span, and the negated tests catch NaN as well.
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
  // Radians per sample: 0.5 Hz at 44100 gives about 0.0000712.
  const float w = mRate / float(SampleRate()) * kPhaserTwoPi;
  mLeftLfo.Setup(double(w), double(mAccumulator));
  // The right sine runs ahead by the phase value; 3.14159 puts the channels half a cycle apart.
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
  // Must be zero before RestartSweep, which reads it as the starting phase.
  mAccumulator = 0.0f;
  RestartSweep();
}

void TPhaserDspDevice::Process(float* left, float* right, int32_t frames) {
  // The channels run side by side so that their chains overlap.
  TPhaserChannel leftChannel{mLeftStages, mLeftLast, mLeftLfo};
  TPhaserChannel rightChannel{mRightStages, mRightLast, mRightLfo};
  // Copied once, so the settings stay fixed for the whole block.
  const int32_t count = mStages;
  const float base = mSweepBase;
  const float span = mSweepSpan;
  const float feedback = mFeedback;
  const float wet = mWetMix;
  float sumLeft = 0.0f;
  float sumRight = 0.0f;
  for (int32_t i = 0; i < frames; ++i) {
    const float xL = left[i];
    const float xR = right[i];
    const float tL = leftChannel.Step(xL, count, base, span, feedback);
    const float tR = rightChannel.Step(xR, count, base, span, feedback);
    left[i] = wet * tL + (1.0f - wet) * xL;
    right[i] = wet * tR + (1.0f - wet) * xR;
    sumLeft += left[i];
    sumRight += right[i];
  }
  // Moves the phase on by the block's length and wraps it at one turn: 512 frames at 0.5 Hz and
  // 44100 add about 0.0365. A later restart then continues the sweep instead of jumping to its
  // beginning.
  mAccumulator = std::fmod(
      mRate * kPhaserTwoPi / float(SampleRate()) * float(frames) + mAccumulator, kPhaserTwoPi);
  // The sums come from the mixed output, so the chain's tail counts too.
  if (BlockStatisticCarriesSignal(sumLeft, sumRight)) {
    MarkProducedSignal();
  }
}

}  // namespace velmora
