/*
 * Produces the "Flanger 2" sound by adding a modulated, filtered delay to the unchanged input.
 * Parameter notifications set ramp targets or the LFOs' rate, phase and reset. For each sample,
 * Process advances the ramps and both LFOs, reads each channel's line, writes the scaled input
 * plus feedback back into it, and filters what was read. SampleRateChanged must have sized the
 * lines for the longest delay before audio runs, which the constructor sees to.
 */
#include "devices/modulation_character/Flanger2DspDevice.h"

#include <cmath>

#include "devices/modulation_character/Flanger2Device.h"

namespace velmora {

namespace {

constexpr float kSlowestFlangerRate = 0.000001f;

}  // namespace

TFlanger2DspDevice::TFlanger2DspDevice(TFlanger2Device* device)
    : TLfoDspDevice(device, 1), mpModel(device) {
  // These are only starting positions for the ramps; the parameter handler moves targets and
  // leaves the current values alone.
  mAmount.SetCurrentAndTarget(1.0f);
  mAmplitude.SetCurrentAndTarget(20.0f);
  mFeedback.SetCurrentAndTarget(1.0f);
  mDelay.SetCurrentAndTarget(1.0f);
  for (TRampable<float>* pRamp : {&mAmount, &mAmplitude, &mFeedback, &mDelay, &mFilter.mFrequency,
                                  &mFilter.mResonance, &mFilter.mDrive}) {
    RegisterRamp(pRamp, 3);
  }
  for (TFilterDeviceParameter* pParameter :
       {mpModel->mpAmount.Get(), mpModel->mpRate.Get(), mpModel->mpAmplitude.Get(),
        mpModel->mpFeedBack.Get(), mpModel->mpDelay.Get(), mpModel->mpDephase.Get(),
        mpModel->mpReset.Get(), mpModel->mpFilterType.Get(), mpModel->mpFilterFreq.Get(),
        mpModel->mpFilterResonance.Get(), mpModel->mpFilterDrive.Get()}) {
    pParameter->AudioValueObservable().AddObserver(this, &TFlanger2DspDevice::OnParameterChanged);
  }
  // The lines get their capacity first, then Reset clears them.
  SampleRateChanged(SampleRate());
  Reset();
}

TFlanger2DspDevice::~TFlanger2DspDevice() = default;

void TFlanger2DspDevice::OnParameterChanged(TObservable* sender, TNotificationKind kind) {
  float value = 0.0f;
  TFilterDeviceParameter* pParameter = DeliveredParameterValue(sender, kind, value);
  if (!pParameter) {
    return;
  }
  const TFlanger2Device& model = *mpModel;
  // Feedback and rate come before the general test for finite numbers because each handles odd
  // values in its own way. For the remaining parameters that test drops infinities and NaN, so the
  // previous setting stays.
  if (pParameter == model.mpFeedBack.Get()) {
    mFeedback.SetTarget(ClampLineFeedback(value));
  } else if (pParameter == model.mpRate.Get()) {
    // No number, and rates too slow, run slowest; a rate of infinity means nothing.
    if (std::isnan(value) || value < kSlowestFlangerRate) {
      SetRate(kSlowestFlangerRate);
    } else if (std::isfinite(value)) {
      SetRate(value);
    }
  } else if (!std::isfinite(value)) {
    return;
  } else if (pParameter == model.mpAmount.Get()) {
    mAmount.SetTarget(value);
  } else if (pParameter == model.mpAmplitude.Get()) {
    mAmplitude.SetTarget(WithinRange(*pParameter, value));
  } else if (pParameter == model.mpDelay.Get()) {
    const float delay = WithinRange(*pParameter, value);
    // Squaring gives short delays the finer control: 0.1 makes 1 ms, 0.5 makes 25 ms and 1 makes
    // the full 100 ms.
    mDelay.SetTarget(delay * delay * 100.0f);
  } else if (pParameter == model.mpDephase.Get()) {
    SetPhaseOffset(value);
  } else if (pParameter == model.mpReset.Get()) {
    TakeReset(*pParameter, value);
  } else {
    mFilter.TakeParameter(model, pParameter, value);
  }
}

void TFlanger2DspDevice::SampleRateChanged(int32_t rate) {
  const float swing = float(rate) * 80.0f * (1.0f / 44100.0f);
  // Room for the longest delay, the full swing in both directions and a margin of three samples.
  // At 48 kHz that is 4800 + 2 * 88 + 3 = 4979, while the furthest read lies about 4976.1 samples
  // back. A larger delay or amplitude range must be matched here, or reads would go beyond the
  // line.
  const int32_t capacity =
      int32_t(std::ceil(float(double(rate) * 100.0 * 0.001))) + 2 * int32_t(std::ceil(swing)) + 3;
  mLeftLine.SetCapacity(capacity);
  mRightLine.SetCapacity(capacity);
  mFilter.mBank.SetSampleRate(double(rate));
  SetupLfos(0.0);
}

// Silences lines and filter and starts the LFOs again from phase 0; the parameter ramps are left
// as they are.
void TFlanger2DspDevice::Reset() {
  mLeftLine.Clear();
  mRightLine.Clear();
  mFilter.mBank.Reset();
  SetupLfos(0.0);
}

void TFlanger2DspDevice::Process(float* left, float* right, int32_t frames) {
  const float factor = DspSampleRateFactor();
  TRampable<float>* const ramps[] = {&mAmount,       &mAmplitude,         &mFeedback,
                                     &mDelay,        &mFilter.mFrequency, &mFilter.mResonance,
                                     &mFilter.mDrive};
  TBlockRamps block(ramps, factor);
  const double rate = double(SampleRate());
  double sumLeft = 0.0;
  double sumRight = 0.0;
  for (int32_t i = 0; i < frames; ++i) {
    block.Advance();
    const double amount = block.Value(mAmount);
    const double feedback = block.Value(mFeedback);
    // The amplitude counts samples at 44.1 kHz, so scaling by the rate keeps the swing equal in
    // time: 80 becomes about 87.1 samples at 48 kHz.
    const double swing = double(block.Value(mAmplitude)) * rate * (1.0 / 44100.0);
    // The two extra samples keep the read position behind the write position even at a delay of 0,
    // with newer samples left for the interpolation.
    const double base = double(block.Value(mDelay)) * rate * 0.001 + 2.0;
    const double lfoLeft = mLeftLfo.Next();
    const double lfoRight = mRightLfo.Next();
    // Adding 1 to the LFO makes the offset run from 0 to twice the swing, so the modulation only
    // lengthens the base delay. The read comes before the write because the write needs its result
    // for the feedback.
    const double wetLeft = mLeftLine.ReadHermite((lfoLeft + 1.0) * swing + base);
    mLeftLine.Write(float(feedback * wetLeft + double(float(amount * double(left[i])))));
    const double wetRight = mRightLine.ReadHermite((lfoRight + 1.0) * swing + base);
    mRightLine.Write(float(feedback * wetRight + double(float(amount * double(right[i])))));
    // The filter works in place on these copies. The feedback was written before, so the filter
    // does not act on what circulates in the lines.
    float wetLeftSample = float(wetLeft);
    float wetRightSample = float(wetRight);
    const float frequency = block.Value(mFilter.mFrequency);
    const float resonance = block.Value(mFilter.mResonance);
    const float drive = block.Value(mFilter.mDrive);
    mFilter.mBank.ProcessSampleLeft(frequency, resonance, drive, &wetLeftSample);
    mFilter.mBank.ProcessSampleRight(frequency, resonance, drive, &wetRightSample);
    left[i] += wetLeftSample;
    right[i] += wetRightSample;
    sumLeft += wetLeftSample;
    sumRight += wetRightSample;
  }
  AdvanceTrackedPhase(frames);
  // Judged by the wet sums alone; the dry signal does not count.
  if (CarriesSound(sumLeft, sumRight)) {
    MarkProducedSignal();
  }
}

}  // namespace velmora
