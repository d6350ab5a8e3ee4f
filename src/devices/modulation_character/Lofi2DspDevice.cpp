/*
 * Holds input samples for a fractional number of frames, varies them by a random gain, rounds them
 * to a step and mixes them with the dry input. Parameter changes arrive through
 * OnParameterChanged, which sets ramp targets or recomputes the step and period. Process,
 * ProcessIdle and ProcessBypassed all move the same phase and ramps, so neither stands still while
 * the effect is not heard.
 */
#include "devices/modulation_character/Lofi2DspDevice.h"

#include <cmath>

#include "audio_io/SampleConversion.h"
#include "devices/modulation_character/CharacterMath.h"
#include "devices/modulation_character/Lofi2Device.h"

namespace velmora {

namespace {

constexpr float kNoiseScale = 1.0f / 16384.0f;

}  // namespace

TLofi2DspDevice::TLofi2DspDevice(TLofi2Device* device) : TDspDevice(device, 0), mpModel(device) {
  RegisterRamp(&mDry, 1);
  RegisterRamp(&mWet, 1);
  RegisterRamp(&mNoise, 1);
  for (TFilterDeviceParameter* pParameter :
       {mpModel->mpBits.Get(), mpModel->mpRate.Get(), mpModel->mpNoise.Get(),
        mpModel->mpWetOut.Get(), mpModel->mpDryOut.Get(), mpModel->mpInterpolate.Get()}) {
    pParameter->AudioValueObservable().AddObserver(this, &TLofi2DspDevice::OnParameterChanged);
  }
}

TLofi2DspDevice::~TLofi2DspDevice() = default;

void TLofi2DspDevice::OnParameterChanged(TObservable* sender, TNotificationKind kind) {
  float value = 0.0f;
  const TFilterDeviceParameter* pParameter = DeliveredParameter(sender, kind, value);
  if (!pParameter) {
    return;
  }
  const TLofi2Device& model = *mpModel;
  if (pParameter == model.mpBits.Get()) {
    // Reduces to 32767 / 2^bits on a 16-bit sample scale: 8 bits give a step of about 128, 1 bit
    // gives 16383.5.
    mStep = powf(2.0f, 16.0f - value) / powf(2.0f, 16.0f) * 32767.0f;
  } else if (pParameter == model.mpRate.Get()) {
    mRate = value;
    UpdatePeriod();
  } else if (pParameter == model.mpNoise.Get()) {
    mNoise.SetTarget(value);
  } else if (pParameter == model.mpWetOut.Get()) {
    mWet.SetTarget(value);
  } else if (pParameter == model.mpDryOut.Get()) {
    mDry.SetTarget(value);
  } else if (pParameter == model.mpInterpolate.Get()) {
    mSmooth = value > 0.5f;
  }
}

void TLofi2DspDevice::UpdatePeriod() {
  const float scale = float(double(SampleRate()) * 2.2675737e-05);
  // At 44100 Hz the scale is about 1, so a rate value of 1 gives 2 frames and 0.5 gives 1 / 0.2 +
  // 1 = 6. The added 1 keeps the period above one frame.
  mPeriod = double(scale) / TLof2RateValueConverter::RateFraction(mRate) + 1.0;
}

void TLofi2DspDevice::SampleRateChanged(int32_t rate) { UpdatePeriod(); }

void TLofi2DspDevice::Reset() { mHeld[0] = mHeld[1] = 0.0f; }

// One frame short of the period: with 6 frames the phase starts at 5, and the first step reaches
// 6.
void TLofi2DspDevice::PlaybackStarted(double position) { mPhase = mPeriod - 1.0; }

bool TLofi2DspDevice::RampsSettled(float factor) const {
  return mDry.IsSettled(factor) && mWet.IsSettled(factor) && mNoise.IsSettled(factor);
}

void TLofi2DspDevice::AdvanceRamps(float factor) {
  for (TRampable<float>* pRamp : {&mDry, &mWet, &mNoise}) {
    pRamp->Advance(factor * pRamp->mStep);
  }
}

void TLofi2DspDevice::ProcessIdle(float* left, float* right, int32_t frames) {
  mPhase += double(frames);
  if (mPhase >= mPeriod) {
    mPhase = std::fmod(mPhase, mPeriod);
    // Once a hold has expired unheard, its sample is cleared so that old sound does not return
    // when processing resumes.
    mHeld[0] = mHeld[1] = 0.0f;
  }
  const float factor = DspSampleRateFactor();
  for (int32_t i = 0; i < frames && !RampsSettled(factor); ++i) {
    AdvanceRamps(factor);
  }
}

// Leaves both buffers as they are, so the input passes through while phase and ramps run on.
void TLofi2DspDevice::ProcessBypassed(float* left, float* right, int32_t frames) {
  ProcessIdle(left, right, frames);
}

void TLofi2DspDevice::Process(float* left, float* right, int32_t frames) {
  const float factor = DspSampleRateFactor();
  bool gliding = !RampsSettled(factor);
  float dry = mDry.mTarget;
  float wet = mWet.mTarget;
  float noise = mNoise.mTarget;
  const float step = mStep;
  const float toSteps = 1.0f / step;
  float* const channels[2] = {left, right};
  for (int32_t i = 0; i < frames; ++i) {
    if (gliding) {
      // After the ramps settle, the exact targets are used and the check is skipped for the rest
      // of the block.
      if (RampsSettled(factor)) {
        gliding = false;
        dry = mDry.mTarget;
        wet = mWet.mTarget;
        noise = mNoise.mTarget;
      } else {
        AdvanceRamps(factor);
        dry = mDry.mCurrent;
        wet = mWet.mCurrent;
        noise = mNoise.mCurrent;
      }
    }
    mPhase += 1.0;
    const bool hold = mPhase >= mPeriod;
    if (hold) {
      mPhase = std::fmod(mPhase, mPeriod);
      mHeld[0] = left[i];
      mHeld[1] = right[i];
      for (float& value : mNoiseValue) {
        // The 16384 cancels against kNoiseScale below: a draw of 0.75 at noise 0.4 makes the held
        // gain 1 + 0.25 * 0.4 = 1.1.
        value = (float(SharedRandomDraw()) - 0.5f) * noise * 16384.0f;
      }
    }
    for (int32_t channel = 0; channel < 2; ++channel) {
      const float in = channels[channel][i];
      const float held = mHeld[channel];
      // A new hold, or smoothing switched off, uses the held sample alone. Otherwise the live
      // input counts twice: input 100 and held 50 give 250 * 0.4 = 100 before the noise term.
      const float x = hold || !mSmooth
                          ? held * kNoiseScale * mNoiseValue[channel] + held
                          : (in + held + in) * 0.4f + dry * in * kNoiseScale * mNoiseValue[channel];
      // Rounds to the step grid, so 200 at step 128 becomes 2 * 128 = 256. The dry input is added
      // after rounding and keeps its full resolution.
      channels[channel][i] = float(SaturatedRound(x * toSteps)) * step * wet + dry * in;
    }
  }
}

}  // namespace velmora
