/*
 * Multiplies both channels by a gliding carrier and mixes the product with the dry input.
 * Parameter deliveries only set waveforms, ramp targets and the glide's step; the ramps then move
 * frame by frame in Process, or in ProcessIdle for the frequency alone. The two oscillators
 * receive the same waveform, frequency and rate and advance together once per processed frame,
 * which keeps them in step. A change made to one of them has to be made to the other.
 */
#include "devices/modulation_character/RingMod2DspDevice.h"

#include <cmath>

#include "devices/modulation_character/LfoDspDevice.h"
#include "devices/modulation_character/RingMod2Device.h"

namespace velmora {

namespace {

// With a mix of 0.75, a sample of 0.5 and a carrier of -1, the wet part is -0.375 and the dry part
// 0.125, giving -0.25.
float RingModFrame(float sample, double carrier, double mix) {
  return float(double(sample) * carrier * mix + double(sample) * (1.0 - mix));
}

}  // namespace

TRingMod2DspDevice::TRingMod2DspDevice(TRingMod2Device* device)
    : TDspDevice(device, 2),
      mLeftOscillator(double(SampleRate())),
      mRightOscillator(double(SampleRate())),
      mpModel(device) {
  mDryWet.SetCurrentAndTarget(1.0f);
  RegisterRamp(&mFrequency, 1);
  RegisterRamp(&mDryWet, 3);
  for (TFilterDeviceParameter* pParameter :
       {mpModel->mpOscillatorType.Get(), mpModel->mpNote.Get(), mpModel->mpTranspose.Get(),
        mpModel->mpInertia.Get(), mpModel->mpDryWet.Get()}) {
    pParameter->AudioValueObservable().AddObserver(this, &TRingMod2DspDevice::OnParameterChanged);
  }
}

TRingMod2DspDevice::~TRingMod2DspDevice() = default;

void TRingMod2DspDevice::OnParameterChanged(TObservable* sender, TNotificationKind kind) {
  float value = 0.0f;
  TFilterDeviceParameter* pParameter = DeliveredParameter(sender, kind, value);
  if (!pParameter) {
    return;
  }
  const TRingMod2Device& model = *mpModel;
  if (pParameter == model.mpOscillatorType.Get()) {
    // Rounded before the cast, so a value just under a step, such as 1.9999, still selects
    // waveform 2.
    const int32_t waveform = int32_t(std::lround(WithinRange(*pParameter, value)));
    mLeftOscillator.SetWaveform(waveform);
    mRightOscillator.SetWaveform(waveform);
  } else if (pParameter == model.mpNote.Get()) {
    mNote = int32_t(WithinRange(*pParameter, value));
    UpdateFrequency();
  } else if (pParameter == model.mpTranspose.Get()) {
    mTranspose = WithinRange(*pParameter, value);
    UpdateFrequency();
  } else if (pParameter == model.mpInertia.Get()) {
    // A fourth-power curve gives the slow end finer control. The maximum 0.0625 scales to 1 and is
    // capped at a step of 0.0625; half of it, 0.03125, gives only about 0.004; the minimum leaves
    // practically just the added 1/16384, which keeps the glide from ever standing still.
    const float scaled = 16.0f * value;
    const float step = scaled * scaled * scaled * scaled * 0.0625f + 1.0f / 16384.0f;
    mFrequency.SetStep(step < 0.0625f ? step : 0.0625f);
  } else if (pParameter == model.mpDryWet.Get()) {
    mDryWet.SetTarget(value);
  }
}

// Note 69 is 440 Hz, so note 48 without transposition lies 1.75 octaves lower, at about 130.8 Hz.
// Only the ramp's target changes here, which makes the pitch glide.
void TRingMod2DspDevice::UpdateFrequency() {
  float note = float(mNote) + mTranspose;
  // Note 0 transposed down by 12 would be -12; the floor holds the carrier at about 8.18 Hz
  // instead.
  if (note < 0.0001f) {
    note = 0.0001f;
  }
  const float octaves = (note - 69.0f) * float(1.0 / 12.0);
  mFrequency.SetTarget(float(440.0 * std::pow(2.0, double(octaves))));
}

// The ramps need no update here, because their steps are scaled by DspSampleRateFactor in each
// block.
void TRingMod2DspDevice::SampleRateChanged(int32_t rate) {
  mLeftOscillator.SetSampleRate(double(rate));
  mRightOscillator.SetSampleRate(double(rate));
}

// The mix is not considered, so an unfinished mix ramp alone does not ask for idle processing.
bool TRingMod2DspDevice::WantsIdleProcessing() const {
  return !mFrequency.IsSettled(DspSampleRateFactor());
}

// Moves only the frequency ramp, at the same pace as Process; the samples, the oscillators and the
// mix ramp stay untouched.
void TRingMod2DspDevice::ProcessIdle(float* left, float* right, int32_t frames) {
  const float factor = DspSampleRateFactor();
  for (int32_t i = 0; i < frames && !mFrequency.IsSettled(factor); ++i) {
    mFrequency.Advance(factor * mFrequency.mStep);
  }
}

void TRingMod2DspDevice::Process(float* left, float* right, int32_t frames) {
  const float factor = DspSampleRateFactor();
  int32_t i = 0;
  // Frame by frame while a ramp moves, then the rest of the block at once.
  while (i < frames && !(mFrequency.IsSettled(factor) && mDryWet.IsSettled(factor))) {
    mFrequency.Advance(factor * mFrequency.mStep);
    mDryWet.Advance(factor * mDryWet.mStep);
    mLeftOscillator.SetFrequency(mFrequency.mCurrent);
    mRightOscillator.SetFrequency(mFrequency.mCurrent);
    const double mix = mDryWet.mCurrent;
    left[i] = RingModFrame(left[i], mLeftOscillator.Next(), mix);
    right[i] = RingModFrame(right[i], mRightOscillator.Next(), mix);
    ++i;
  }
  if (i == frames) {
    return;
  }
  // Both ramps count as settled, so the remaining frames use the exact targets and the frequency
  // is set once instead of for each frame.
  mLeftOscillator.SetFrequency(mFrequency.mTarget);
  mRightOscillator.SetFrequency(mFrequency.mTarget);
  const double mix = mDryWet.mTarget;
  for (; i < frames; ++i) {
    left[i] = RingModFrame(left[i], mLeftOscillator.Next(), mix);
    right[i] = RingModFrame(right[i], mRightOscillator.Next(), mix);
  }
}

}  // namespace velmora
