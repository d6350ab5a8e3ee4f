/*
 * Keeps the phase of a sine LFO pair and holds the filter, clamping and value helpers that swept
 * effects share. Rate, offset and trigger changes all end in SetupLfos, which restarts both
 * oscillators from one tracked phase in radians. AdvanceTrackedPhase moves that phase on by a
 * block's frames, so a later restart carries the sweep on instead of jumping back.
 */
#include "devices/modulation_character/LfoDspDevice.h"

#include <cmath>

#include "devices/modulation_character/LfoEffectDevice.h"
#include "foundation/math/Numeric.h"

namespace velmora {

namespace {

constexpr double kLfoTwoPi = 2.0 * 3.141592653589793;

}  // namespace

TLfoDspDevice::TLfoDspDevice(TLfoEffectDevice* device, int32_t gateMode)
    : TDspDevice(device, gateMode), mpLfoModel(device) {
  InitFastSinCosTables();
}

TLfoDspDevice::~TLfoDspDevice() = default;

void TLfoDspDevice::SetupLfos(double reset) {
  // Radians per sample: a rate of 1 Hz at 44100 Hz gives about 0.0001425.
  const double w = double(mRate) / double(SampleRate()) * kLfoTwoPi;
  if (reset >= 0.0) {
    mTrackedPhase = reset * kLfoTwoPi;
  }
  mLeftLfo.Setup(w, mTrackedPhase);
  mRightLfo.Setup(w, double(mPhaseOffset) + mTrackedPhase);
}

void TLfoDspDevice::SetRate(float rate) {
  mRate = rate;
  SetupLfos(-1.0);
}

void TLfoDspDevice::SetPhaseOffset(float radians) {
  mPhaseOffset = radians;
  SetupLfos(-1.0);
}

void TLfoDspDevice::TakeReset(TFilterDeviceParameter& trigger, float value) {
  // The value -1 means none and is matched with a small tolerance; NaN and infinity leave here
  // too, before they can reach the phase.
  if (std::fabs(value + 1.0f) <= 1e-4f || !std::isfinite(value)) {
    return;
  }
  const double turn = double(trigger.ToNormalizedValue(value));
  // Taking off the whole turns also keeps the result from being negative, which SetupLfos would
  // read as a request to keep the phase.
  SetupLfos(turn - std::floor(turn));
  trigger.SetNone();
}

void TLfoDspDevice::AdvanceTrackedPhase(int32_t frames) {
  mTrackedPhase += double(mRate) * kLfoTwoPi / double(SampleRate()) * double(frames);
  if (mTrackedPhase >= kLfoTwoPi || mTrackedPhase < 0.0) {
    // Takes off all whole turns at once, since a long block at a high rate can pass several: 14
    // radians becomes 14 - 2 * 6.283 = 1.434.
    mTrackedPhase -= kLfoTwoPi * std::floor(mTrackedPhase / kLfoTwoPi);
    // Rounding may land on the turn itself.
    if (mTrackedPhase >= kLfoTwoPi) {
      mTrackedPhase = 0.0;
    }
  }
  mpLfoModel->SetLfoPosition(float(FastSin(mTrackedPhase)) * LfoPositionScale());
}

void TLfoDspDevice::ProcessIdle(float* left, float* right, int32_t frames) {
  AdvanceTrackedPhase(frames);
}

bool TLfoDspDevice::Resumed() {
  SetupLfos(-1.0);
  return true;
}

// ---- the delay lines' filter

TDelayLineFilter::TDelayLineFilter() { mFrequency.SetCurrentAndTarget(127.0f); }

void TDelayLineFilter::SetType(int32_t type) {
  mBank.SetType(type);
  mFrequency.SetStep(FilterBank3CutoffRampStep(type));
  mResonance.SetStep(FilterBank3ResonanceRampStep());
  mDrive.SetStep(FilterBank3ResonanceRampStep());
}

bool TDelayLineFilter::TakeParameter(const TFilteredLfoEffectDevice& model,
                                     const TFilterDeviceParameter* pParameter, float value) {
  if (pParameter == model.mpFilterType.Get()) {
    SetType(FilterBank3TypeOfValue(value));
  } else if (pParameter == model.mpFilterFreq.Get()) {
    mFrequency.SetTarget(value);
  } else if (pParameter == model.mpFilterResonance.Get()) {
    mResonance.SetTarget(value);
  } else if (pParameter == model.mpFilterDrive.Get()) {
    mDrive.SetTarget(value);
  } else {
    return false;
  }
  return true;
}

// ---- values

TFilterDeviceParameter* DeliveredParameterValue(TObservable* sender, TNotificationKind kind,
                                                float& value) {
  auto* pValue = dynamic_cast<TFilterDeviceParameter::TParameterAudioFloatObservable*>(sender);
  if (!pValue || !IsValueDelivery(kind)) {
    return nullptr;
  }
  value = pValue->LoadValue();
  return pValue->Parameter();
}

float ClampLineFeedback(float value) {
  constexpr float kLimit = 0.999f;
  // A NaN fails both limit comparisons, so without its own test it would be returned as the gain.
  if (std::isnan(value) || value < -kLimit) {
    return -kLimit;
  }
  return value > kLimit ? kLimit : value;
}

float WithinRange(const TFilterDeviceParameter& parameter, float value) {
  const TRange<float>& range = parameter.Range();
  // A NaN fails both comparisons and comes back unchanged.
  return value < range.mMin ? range.mMin : (value > range.mMax ? range.mMax : value);
}

}  // namespace velmora
