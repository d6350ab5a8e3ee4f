/*
 * Runs the "Scream Filter" sound: a resonant low- or high-pass, a power curve on the rectified
 * result and a DC blocker. Parameter notifications set ramp targets, and Process hands the audio
 * to the oversampling base, which calls ProcessHigh with samples at the processing rate. There the
 * ramps move sample by sample and new coefficients are derived until they settle. The filter and
 * DC states carry over from one call to the next until Reset clears them. ProcessIdle moves the
 * same ramps without touching audio.
 */
#include "devices/modulation_character/FilterDistortionDspDevice.h"

#include <cmath>
#include <numbers>

#include "devices/modulation_character/CharacterMath.h"
#include "devices/modulation_character/FilterDistortionDevice.h"
#include "dsp/library/CurveTables.h"

namespace velmora {

TFilterDistortionDspDevice::TFilterDistortionDspDevice(TFilterDistortionDevice* device)
    : TOversampledDspDevice(device, 2), mpModel(device) {
  InitMagnitudeLogs();
  RegisterRamp(&mCutoff, 1);
  RegisterRamp(&mDrive, 1);
  RegisterRamp(&mResonance, 1);
  mpModel->mOversample.AddObserver(this, &TFilterDistortionDspDevice::OnOversampleChanged);
  for (TFilterDeviceParameter* pParameter :
       {mpModel->mpFilterType.Get(), mpModel->mpDrive.Get(), mpModel->mpCutoff.Get(),
        mpModel->mpResonance.Get(), mpModel->mpInertia.Get()}) {
    pParameter->AudioValueObservable().AddObserver(this,
                                                   &TFilterDistortionDspDevice::OnParameterChanged);
  }
  Reset();
  BlockSizeChanged(BlockSize());
}

TFilterDistortionDspDevice::~TFilterDistortionDspDevice() = default;

void TFilterDistortionDspDevice::OnOversampleChanged(TObservable* sender, TNotificationKind kind) {
  if (IsValueDelivery(kind)) {
    SetOversampling(mpModel->mOversample.Value());
  }
}

// The stepped type and the inertia take effect at once; drive, cutoff and resonance go through
// ramps.
void TFilterDistortionDspDevice::OnParameterChanged(TObservable* sender, TNotificationKind kind) {
  float value = 0.0f;
  const TFilterDeviceParameter* pParameter = DeliveredParameter(sender, kind, value);
  if (!pParameter) {
    return;
  }
  const TFilterDistortionDevice& model = *mpModel;
  if (pParameter == model.mpFilterType.Get()) {
    const int32_t type = SaturatedRound(value);
    // Limited to 0 or 1, so ProcessHigh needs to test for the high-pass only.
    mFilterType = type < 0 ? 0 : (type > 1 ? 1 : type);
  } else if (pParameter == model.mpInertia.Get()) {
    mInertia = value;
    const float scaled = 64.0f * value;
    // The fourth power spreads the slow glides over most of the control, and 1/16384 keeps the
    // step above zero. An inertia of 1/128 gives scaled 0.5 and a step of about 0.00104. The top
    // value 1/64 would give slightly more than 1/64, hence the cap below.
    const float step = powf(scaled, 4.0f) * 0.015625f + 1.0f / 16384.0f;
    for (TRampable<float>* pRamp : {&mCutoff, &mDrive, &mResonance}) {
      pRamp->SetStep(step < 0.015625f ? step : 0.015625f);
    }
  } else {
    TRampable<float>* pRamp = pParameter == model.mpDrive.Get()    ? &mDrive
                              : pParameter == model.mpCutoff.Get() ? &mCutoff
                                                                   : &mResonance;
    // The attach notification brings the starting value, which is taken without a glide; later
    // changes move only the target.
    kind == kNotifyAttached ? pRamp->SetCurrentAndTarget(value) : pRamp->SetTarget(value);
  }
}

bool TFilterDistortionDspDevice::RampsSettled(float factor) const {
  return mDrive.IsSettled(factor) && mCutoff.IsSettled(factor) && mResonance.IsSettled(factor);
}

bool TFilterDistortionDspDevice::WantsIdleProcessing() const {
  return !RampsSettled(DspSampleRateFactor());
}

void TFilterDistortionDspDevice::ProcessIdle(float* left, float* right, int32_t frames) {
  const float factor = DspSampleRateFactor();
  // Stops as soon as all three ramps have settled, which also turns WantsIdleProcessing false.
  for (int32_t i = 0; i < frames && !RampsSettled(factor); ++i) {
    for (TRampable<float>* pRamp : {&mDrive, &mCutoff, &mResonance}) {
      pRamp->Advance(factor * pRamp->mStep);
    }
  }
}

// Clears the signal memory of both channels and the oversampler. The ramps keep their positions,
// so a glide goes on after a reset.
void TFilterDistortionDspDevice::Reset() {
  for (int32_t channel = 0; channel < 2; ++channel) {
    mFilterState[channel][0] = mFilterState[channel][1] = 0.0;
    mDcState[channel][0] = mDcState[channel][1] = 0.0;
  }
  mOversampler.Reset();
}

double TFilterDistortionDspDevice::DcPole() const {
  const double rate = double(Factor()) * double(SampleRate());
  // The formula reaches 1 at 441 kHz, where the blocker would stop
  // decaying: from there on the pole of a 1 Hz blocker holds it below.
  if (rate >= 441000.0) {
    return 1.0 - 2.0 * std::numbers::pi / rate;
  }
  // Moves the pole towards 1 as the rate grows: 0.991 at 44.1 kHz and 0.998 at eight times that.
  return 0.99 + 0.001 * rate / 44100.0;
}

TFilterDistortionDspDevice::TCoefficients TFilterDistortionDspDevice::Coefficients(
    float cutoff, float drive, float resonance) const {
  const double rate = double(Factor()) * double(SampleRate());
  TCoefficients coefficients;
  // The same cutoff gives a smaller coefficient at a higher rate: a curve value of 1 makes 0.5 at
  // 44.1 kHz and 0.0625 at 352.8 kHz. The limit of 0.999 keeps the division by 1 - mG below
  // finite.
  const double g = ExpCurveLookup(double(cutoff)) * 22050.0 / rate;
  coefficients.mG = g < 0.999 ? g : 0.999;
  const double r = resonance < 0.98f ? double(resonance) : 0.98;
  // The feedback grows with the cutoff coefficient as well as with resonance: r = 0.5 and mG = 0.5
  // give 0.5 * (1 + 2) = 1.5.
  coefficients.mFeedback = r * (1.0 + 1.0 / (1.0 - coefficients.mG));
  // Drive 0 leaves the exponent at 1, and full drive lowers it to 0.2, which flattens the curve.
  coefficients.mPower = 1.0 - 0.8 * double(drive);
  return coefficients;
}

void TFilterDistortionDspDevice::Process(float* left, float* right, int32_t frames) {
  ProcessOversampled(left, right, frames, [this](float* highLeft, float* highRight, int32_t n) {
    ProcessHigh(highLeft, highRight, n);
  });
}

void TFilterDistortionDspDevice::ProcessHigh(float* left, float* right, int32_t samples) {
  const float factor = DspSampleRateFactor();
  const double pole = DcPole();
  const bool highPass = mFilterType == 1;
  bool gliding = !RampsSettled(factor);
  // These coefficients serve the whole call if nothing glides; otherwise the first sample already
  // replaces them.
  TCoefficients k = Coefficients(mCutoff.mTarget, mDrive.mTarget, mResonance.mTarget);
  float* const channels[2] = {left, right};
  for (int32_t i = 0; i < samples; ++i) {
    if (gliding) {
      if (RampsSettled(factor)) {
        gliding = false;
        // Changes from the last ramp positions to the exact targets, after which the rest of the
        // call uses constant coefficients.
        k = Coefficients(mCutoff.mTarget, mDrive.mTarget, mResonance.mTarget);
      } else {
        for (TRampable<float>* pRamp : {&mDrive, &mCutoff, &mResonance}) {
          pRamp->Advance(factor * pRamp->mStep);
        }
        k = Coefficients(mCutoff.mCurrent, mDrive.mCurrent, mResonance.mCurrent);
      }
    }
    for (int32_t channel = 0; channel < 2; ++channel) {
      const double x = channels[channel][i];
      double& s1 = mFilterState[channel][0];
      double& s2 = mFilterState[channel][1];
      // The feedback takes the difference of both stages from the previous sample, while the
      // second stage below already uses the new s1. Swapping the two lines would change the
      // response.
      s1 = k.mG * (x + k.mFeedback * (s1 - s2)) + (1.0 - k.mG) * s1;
      s2 = (1.0 - k.mG) * s2 + k.mG * s1;
      const float y = float(highPass ? x - s2 : s2);
      const int32_t rounded = SaturatedRound(y);
      // The sign is lost here, so -300 and 300 give the same result. Widening to 64 bits first
      // leaves room for the magnitude of the lowest 32-bit integer.
      const double v = MagnitudePower(std::abs(int64_t(rounded)), k.mPower);
      double& previousOut = mDcState[channel][0];
      double& previousIn = mDcState[channel][1];
      // Rectifying leaves a constant offset, which this step lets decay: with a pole of 0.991, a
      // jump of v from 0 to 100 gives 100, then 99.1, then about 98.2.
      const double o = pole * previousOut + (v - previousIn);
      previousIn = v;
      previousOut = o;
      channels[channel][i] = float(o);
    }
  }
}

}  // namespace velmora
