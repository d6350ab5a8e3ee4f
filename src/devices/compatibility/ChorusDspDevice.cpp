/*
 * Runs the stereo chorus: each channel's input passes an optional filter, joins the fed back
 * output of a delay line and is written to that line, which is read at a distance swung by a sine.
 * Parameter notifications set ramp targets, the filter type or the oscillators; Process then
 * glides the ramps frame by frame and mixes dry and wet. The rings are sized for the longest delay
 * plus the deepest swing, so the clamps on incoming values are what keeps reads inside them.
 */
#include "devices/compatibility/ChorusDspDevice.h"

#include <algorithm>
#include <cmath>

#include "devices/compatibility/ChorusDevice.h"
#include "devices/compatibility/CompatibilityFrame.h"

namespace velmora {

namespace {

constexpr float kChorusTwoPi = 6.28318548f;
// The reciprocal of 44100, by which frame counts meant for 44.1 kHz scale with the rate.
constexpr float kChorusFramesPerSecondAt44k = 0.0000226757365f;

// A ramp's value for the next frame: the target once a step would not move
// it, else one step on.
inline float ChorusGlide(TRampable<float>& ramp, float factor) {
  // Moves by a fraction of the remaining distance: from 0 towards 1 with a fraction of 0.01 it
  // gives 0.01, then 0.0199. Near the target the move gets too small to change a float, and the
  // value would hang just short of it.
  const float next = ramp.mCurrent + (ramp.mTarget - ramp.mCurrent) * (factor * ramp.mStep);
  if (TRampable<float>::SameBits(next, ramp.mCurrent)) {
    return ramp.mTarget;
  }
  ramp.mCurrent = next;
  return next;
}

}  // namespace

// Three depths are needed because Process reads up to three times the swing, plus one frame,
// behind the delay. At 44.1 kHz that is 3 * 257 + 3 + 44101 frames.
int32_t ChorusRingFrames(int32_t sampleRate) {
  const float rate = float(sampleRate);
  const int32_t depthFrames = int32_t(rate * 256.0f * kChorusFramesPerSecondAt44k + 1.0f);
  const int32_t delayFrames = int32_t(rate * 1000.0f * 0.001f + 1.0f);
  return 3 * depthFrames + 3 + delayFrames;
}

TChorusDspDevice::TChorusDspDevice(TChorusDevice* device)
    : TDspDevice(device, CompatibilityDeviceRow(u"TChorusDevice").mGateMode), mpModel(device) {
  // The filter type parameter may pick a table biquad at any block.
  TFilterBank2::NeedBiquads();
  mDepth.SetCurrentAndTarget(1.0f);
  mFeedback.SetCurrentAndTarget(0.2f);
  mDelay.SetCurrentAndTarget(0.0f);
  mDryWet.SetCurrentAndTarget(1.0f);
  mFilterResonance.SetCurrentAndTarget(0.0f);
  mFilterFrequency.SetCurrentAndTarget(127.0f);
  for (TRampable<float>* pRamp :
       {&mDepth, &mFeedback, &mDelay, &mDryWet, &mFilterResonance, &mFilterFrequency}) {
    RegisterRamp(pRamp, 3);
  }
  // Gives the rings their capacity before Reset clears them. Both come before the observers are
  // attached, as the handler works on filters and oscillators.
  SampleRateChanged(SampleRate());
  Reset();
  for (TFilterDeviceParameter* pParameter :
       {mpModel->mpLfoRate.Get(), mpModel->mpLfoDepth.Get(), mpModel->mpFeedback.Get(),
        mpModel->mpDelay.Get(), mpModel->mpDryWetMix.Get(), mpModel->mpPhase.Get(),
        mpModel->mpFilterType.Get(), mpModel->mpFilterFreq.Get(),
        mpModel->mpFilterResonance.Get()}) {
    pParameter->AudioValueObservable().AddObserver(this, &TChorusDspDevice::OnParameterChanged);
  }
}

TChorusDspDevice::~TChorusDspDevice() = default;

void TChorusDspDevice::OnParameterChanged(TObservable* sender, TNotificationKind kind) {
  float value = 0.0f;
  const TFilterDeviceParameter* pParameter = DeliveredParameter(sender, kind, value);
  if (!pParameter) {
    return;
  }
  if (pParameter == mpModel->mpLfoRate.Get()) {
    mRate = value;
    SetupOscillators();
  } else if (pParameter == mpModel->mpPhase.Get()) {
    mPhaseOffset = value;
    SetupOscillators();
  } else if (pParameter == mpModel->mpLfoDepth.Get()) {
    // Deeper swings would read beyond the ring.
    mDepth.SetTarget(std::clamp(value, 0.0f, 1.0f));
  } else if (pParameter == mpModel->mpDryWetMix.Get()) {
    mDryWet.SetTarget(value);
  } else if (pParameter == mpModel->mpFeedback.Get()) {
    // Kept below 1 in size so that the loop dies away; at 1 an echo would circulate for good.
    mFeedback.SetTarget(std::clamp(value, -0.999f, 0.999f));
  } else if (pParameter == mpModel->mpDelay.Get()) {
    // Held to the ring's longest delay.
    const float root = std::clamp(value, 0.0f, 1.0f);
    // Squared for finer control of short delays: 0.3 gives 90 ms.
    mDelay.SetTarget(root * root * 1000.0f);
  } else if (pParameter == mpModel->mpFilterType.Get()) {
    const int32_t type = FilterBank2TypeOfValue(value);
    mLeftFilter.SetType(type);
    mRightFilter.SetType(type);
  } else if (pParameter == mpModel->mpFilterFreq.Get()) {
    mFilterFrequency.SetTarget(ClampFilterBankControl(value));
  } else if (pParameter == mpModel->mpFilterResonance.Get()) {
    mFilterResonance.SetTarget(ClampFilterBankControl(value));
  }
}

void TChorusDspDevice::SetupOscillators() {
  // Radians per frame: 1 Hz at 44.1 kHz gives about 0.000142. Both oscillators restart from the
  // phase stored by the last block, so that a new rate does not throw the sweep back to its
  // beginning.
  const float w = mRate / float(SampleRate()) * kChorusTwoPi;
  mLeftLfo.Setup(double(w), double(mOscillatorPhase));
  mRightLfo.Setup(double(w), double(mPhaseOffset + mOscillatorPhase));
}

void TChorusDspDevice::SampleRateChanged(int32_t rate) {
  const int32_t frames = ChorusRingFrames(rate);
  mLeftLine.SetCapacity(frames);
  mRightLine.SetCapacity(frames);
  // Keeps the swing equal in time at any rate: 256 frames at 44.1 kHz, about 557 at 96 kHz.
  mDepthScale = float(rate) * kChorusFramesPerSecondAt44k * 256.0f;
  mLeftFilter.SetSampleRate(rate);
  mRightFilter.SetSampleRate(rate);
  SetupOscillators();
}

void TChorusDspDevice::Reset() {
  mLeftLine.Clear();
  mRightLine.Clear();
  mLeftFilter.Reset();
  mRightFilter.Reset();
}

void TChorusDspDevice::Process(float* left, float* right, int32_t frames) {
  const float factor = DspSampleRateFactor();
  const float rate = float(SampleRate());
  // The filters are skipped only for the Moog low pass fully open and without resonance. Checking
  // the targets alone would not do, since the cutoff may still be gliding up to 127.
  const bool filtersRun =
      !(mLeftFilter.Type() == TFilterBank2::kLowPassMoog && mFilterFrequency.mTarget >= 127.0f &&
        mFilterResonance.mTarget <= 0.0f && RampsSettled({&mFilterFrequency, &mFilterResonance}));
  // Settled ramps stay so for the block and give their targets.
  const bool settled =
      RampsSettled({&mDelay, &mDepth, &mFeedback, &mFilterFrequency, &mFilterResonance, &mDryWet});
  const float depthScale = mDepthScale;
  // The loop works on cursors, which Store must put back after it, or the lines would lose their
  // new position.
  TModulatedDelayLine::TCursor leftLine = mLeftLine.Cursor();
  TModulatedDelayLine::TCursor rightLine = mRightLine.Cursor();
  double sumLeft = 0.0;
  double sumRight = 0.0;
  for (int32_t i = 0; i < frames; ++i) {
    const float delay = settled ? mDelay.mTarget : ChorusGlide(mDelay, factor);
    const float depth = settled ? mDepth.mTarget : ChorusGlide(mDepth, factor);
    const float feedback = settled ? mFeedback.mTarget : ChorusGlide(mFeedback, factor);
    const float frequency =
        settled ? mFilterFrequency.mTarget : ChorusGlide(mFilterFrequency, factor);
    const float resonance =
        settled ? mFilterResonance.mTarget : ChorusGlide(mFilterResonance, factor);
    const float mix = settled ? mDryWet.mTarget : ChorusGlide(mDryWet, factor);
    const float base = rate * 0.001f * delay;
    const float amp = depth * depthScale;
    const float xL = left[i];
    const float xR = right[i];
    float fL = xL;
    float fR = xR;
    if (filtersRun) {
      mLeftFilter.ProcessSample(frequency, resonance, &fL);
      mRightFilter.ProcessSample(frequency, resonance, &fR);
    }
    const double yL = mLeftLfo.Next();
    const double yR = mRightLfo.Next();
    // The sine's -1 .. 1 becomes a distance of one to three times amp, plus one frame and the base
    // delay. At 44.1 kHz, depth 0.4 and no delay, amp is 102.4 and the read swings between 103.4
    // and 308.2 frames.
    const double vL = leftLine.ReadHermite((yL + 1.0) * amp + amp + 1.0 + base);
    // Only the new input has been filtered; the fed back part goes round without passing the
    // filter again.
    leftLine.Write(feedback * float(vL) + fL);
    const double vR = rightLine.ReadHermite((yR + 1.0) * amp + amp + 1.0 + base);
    rightLine.Write(feedback * float(vR) + fR);
    // The dry share takes the untouched input, not the filtered one.
    left[i] = float(vL * mix + (1.0f - mix) * xL);
    right[i] = float(vR * mix + (1.0f - mix) * xR);
    sumLeft += vL;
    sumRight += vR;
  }
  mLeftLine.Store(leftLine);
  mRightLine.Store(rightLine);
  // Follows what the oscillators have run through in this block, for the next SetupOscillators:
  // 441 frames of 1 Hz at 44.1 kHz add about 0.063. Wrapping at two pi keeps the float precise.
  mOscillatorPhase =
      std::fmod(mRate * kChorusTwoPi / rate * float(frames) + mOscillatorPhase, kChorusTwoPi);
  // Judged by the lines' output, so an echo still sounding over silent input counts as signal.
  if (BlockStatisticCarriesSignal(float(sumLeft), float(sumRight))) {
    MarkProducedSignal();
  }
}

}  // namespace velmora
