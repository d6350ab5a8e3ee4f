/*
 * Turns parameter notifications into ramp targets and LFO settings, then runs the chorus sample by
 * sample. Each sample passes through a filter, enters its channel's delay line together with
 * feedback, and is mixed with what the line gives back at an LFO-swept distance. Line capacity,
 * swing and filter rate all depend on the sample rate, so SampleRateChanged has to run before the
 * first Process; the constructor calls it itself.
 */
#include "devices/modulation_character/Chorus2DspDevice.h"

#include <cmath>

#include "devices/modulation_character/Chorus2Device.h"

namespace velmora {

TChorus2DspDevice::TChorus2DspDevice(TChorus2Device* device)
    : TLfoDspDevice(device, 1), mpModel(device) {
  mDepth.SetCurrentAndTarget(1.0f);
  mFeedback.SetCurrentAndTarget(0.2f);
  mDryWet.SetCurrentAndTarget(1.0f);
  for (TRampable<float>* pRamp : {&mDepth, &mFeedback, &mDelay, &mDryWet, &mFilter.mResonance,
                                  &mFilter.mFrequency, &mFilter.mDrive}) {
    RegisterRamp(pRamp, 3);
  }
  for (TFilterDeviceParameter* pParameter :
       {mpModel->mpRate.Get(), mpModel->mpDepth.Get(), mpModel->mpFeedback.Get(),
        mpModel->mpDelay.Get(), mpModel->mpDephase.Get(), mpModel->mpReset.Get(),
        mpModel->mpFilterType.Get(), mpModel->mpFilterFreq.Get(), mpModel->mpFilterResonance.Get(),
        mpModel->mpFilterDrive.Get(), mpModel->mpDryWetMix.Get()}) {
    pParameter->AudioValueObservable().AddObserver(this, &TChorus2DspDevice::OnParameterChanged);
  }
  SampleRateChanged(SampleRate());
  Reset();
}

TChorus2DspDevice::~TChorus2DspDevice() = default;

// Feedback is tested ahead of the finiteness check, so its clamp also receives infinities and NaN;
// for the other parameters such a value is dropped and the previous target stays.
void TChorus2DspDevice::OnParameterChanged(TObservable* sender, TNotificationKind kind) {
  float value = 0.0f;
  TFilterDeviceParameter* pParameter = DeliveredParameterValue(sender, kind, value);
  if (!pParameter) {
    return;
  }
  const TChorus2Device& model = *mpModel;
  if (pParameter == model.mpFeedback.Get()) {
    mFeedback.SetTarget(ClampLineFeedback(value));
  } else if (!std::isfinite(value)) {
    return;
  } else if (pParameter == model.mpRate.Get()) {
    SetRate(value);
  } else if (pParameter == model.mpDepth.Get()) {
    mDepth.SetTarget(WithinRange(*pParameter, value));
  } else if (pParameter == model.mpDelay.Get()) {
    const float delay = WithinRange(*pParameter, value);
    // Square law in milliseconds: 0.5 gives 25, 1 gives 100.
    mDelay.SetTarget(delay * delay * 100.0f);
  } else if (pParameter == model.mpDryWetMix.Get()) {
    mDryWet.SetTarget(value);
  } else if (pParameter == model.mpDephase.Get()) {
    SetPhaseOffset(value);
  } else if (pParameter == model.mpReset.Get()) {
    TakeReset(*pParameter, value);
  } else {
    mFilter.TakeParameter(model, pParameter, value);
  }
}

void TChorus2DspDevice::SampleRateChanged(int32_t rate) {
  mDepthScale = double(rate) * (1.0 / 44100.0) * 256.0;
  // Room for the longest delay, the full swing of twice the depth scale, and three extra samples:
  // 4410 + 512 + 3 = 4925 at 44100 Hz. A longer delay range or a wider swing must be raised here
  // too.
  const int32_t capacity = int32_t(std::ceil(float(double(rate) * 100.0 * 0.001))) +
                           2 * int32_t(std::ceil(mDepthScale)) + 3;
  mLeftLine.SetCapacity(capacity);
  mRightLine.SetCapacity(capacity);
  mFilter.mBank.SetSampleRate(double(rate));
  SetupLfos(0.0);
}

// Empties both lines, so no old echo returns, and restarts the LFOs; the ramps keep their values.
void TChorus2DspDevice::Reset() {
  mLeftLine.Clear();
  mRightLine.Clear();
  mFilter.mBank.Reset();
  SetupLfos(0.0);
}

void TChorus2DspDevice::Process(float* left, float* right, int32_t frames) {
  const float factor = DspSampleRateFactor();
  TRampable<float>* const ramps[] = {
      &mDelay,         &mDepth, &mFeedback, &mFilter.mFrequency, &mFilter.mResonance,
      &mFilter.mDrive, &mDryWet};
  TBlockRamps block(ramps, factor);
  const float rate = float(SampleRate());
  double sumLeft = 0.0;
  double sumRight = 0.0;
  for (int32_t i = 0; i < frames; ++i) {
    block.Advance();
    const float frequency = block.Value(mFilter.mFrequency);
    const float resonance = block.Value(mFilter.mResonance);
    const float drive = block.Value(mFilter.mDrive);
    const float feedback = block.Value(mFeedback);
    const float mix = block.Value(mDryWet);
    // Filtered in copies, because left[i] and right[i] are still needed unfiltered for the dry
    // part.
    float filteredLeft = left[i];
    float filteredRight = right[i];
    mFilter.mBank.ProcessSampleLeft(frequency, resonance, drive, &filteredLeft);
    mFilter.mBank.ProcessSampleRight(frequency, resonance, drive, &filteredRight);
    const double lfoLeft = mLeftLfo.Next();
    const double lfoRight = mRightLfo.Next();
    const double swing = double(block.Value(mDepth)) * mDepthScale;
    // The LFO's -1 to 1 becomes 0 to 2 swings on top of this base, so the sweep only lengthens the
    // delay. A delay of 10 ms at 44100 Hz gives 441 + 2 = 443 samples.
    const double base = double(rate * block.Value(mDelay) * 0.001f) + 2.0;
    // Read before write: the feedback needs this sample's wet value before the new input goes into
    // the line.
    const double wetLeft = mLeftLine.ReadHermite((lfoLeft + 1.0) * swing + base);
    mLeftLine.Write(float(double(feedback) * wetLeft + double(filteredLeft)));
    const double wetRight = mRightLine.ReadHermite((lfoRight + 1.0) * swing + base);
    mRightLine.Write(float(double(feedback) * wetRight + double(filteredRight)));
    const float wetLeftSample = float(wetLeft);
    const float wetRightSample = float(wetRight);
    left[i] = (1.0f - mix) * left[i] + wetLeftSample * mix;
    right[i] = (1.0f - mix) * right[i] + wetRightSample * mix;
    // Only the wet part counts towards the produced signal, so an echo is still noticed after the
    // input has gone silent.
    sumLeft += wetLeftSample;
    sumRight += wetRightSample;
  }
  AdvanceTrackedPhase(frames);
  if (CarriesSound(sumLeft, sumRight)) {
    MarkProducedSignal();
  }
}

}  // namespace velmora
