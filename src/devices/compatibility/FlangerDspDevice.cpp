/*
 * Delays each channel in its own line, sweeps the read position with a sine, feeds the result back
 * and adds it to the dry input. The parameter handler writes ramp targets and plain fields that
 * Process reads. A new rate or phase sets both sines up again through RestartLfos; mAccumulator
 * carries the sweep's phase across blocks, so they resume where the last block ended. Reset and a
 * new sample rate start the sweep from zero.
 */
#include "devices/compatibility/FlangerDspDevice.h"

#include <algorithm>
#include <cmath>

#include "devices/compatibility/CompatibilityFrame.h"
#include "devices/compatibility/FlangerDevice.h"

namespace velmora {

namespace {

constexpr float kFlangerTwoPi = 6.2831855f;

// A frame count from a float, truncated and held to 0 .. limit.
int32_t FlangerFrames(float value, int32_t limit) {
  // Written as a negation so that NaN, which fails each comparison, also gives 0 and never reaches
  // the integer cast.
  if (!(value >= 0.0f)) {
    return 0;
  }
  // The limit is tested before the cast, since converting a float beyond the int32_t range is
  // undefined.
  return value >= float(limit) ? limit : int32_t(value);
}

}  // namespace

int32_t FlangerLineFrames(int32_t sampleRate) {
  // At 44.1 kHz this is 4410 + 83 + 1 = 4494. The frames beyond the 100 ms hold the widest
  // in-range swing, 4 * 0.04 * 500 = 80, and the up to 3.14 frames that the phase adds on the
  // right.
  return RoundHalfAwayFromZero(float(sampleRate) * 100.0f * 0.001f) +
         RoundHalfAwayFromZero(83.14159f) + 1;
}

TFlangerDspDevice::TFlangerDspDevice(TFlangerDevice* device)
    : TDspDevice(device, CompatibilityDeviceRow(u"TFlangerDevice").mGateMode), mpModel(device) {
  // The filter type parameter may pick a table biquad at any block.
  TFilterBank2::NeedBiquads();
  // Just these four glide. Cutoff, resonance, rate and phase are plain fields and take effect
  // without a ramp.
  for (TRampable<float>* pRamp : {&mAmount, &mAmplitude, &mFeedback, &mDelay}) {
    RegisterRamp(pRamp, 3);
  }
  SampleRateChanged(SampleRate());
  Reset();
  for (TFilterDeviceParameter* pParameter :
       {mpModel->mpAmount.Get(), mpModel->mpRate.Get(), mpModel->mpAmplitude.Get(),
        mpModel->mpFeedBack.Get(), mpModel->mpDelay.Get(), mpModel->mpDephase.Get(),
        mpModel->mpFilterType.Get(), mpModel->mpFilterFreq.Get(),
        mpModel->mpFilterResonance.Get()}) {
    pParameter->AudioValueObservable().AddObserver(this, &TFlangerDspDevice::OnParameterChanged);
  }
}

TFlangerDspDevice::~TFlangerDspDevice() = default;

void TFlangerDspDevice::OnParameterChanged(TObservable* sender, TNotificationKind kind) {
  float value = 0.0f;
  const TFilterDeviceParameter* pParameter = DeliveredParameter(sender, kind, value);
  if (!pParameter) {
    return;
  }
  if (pParameter == mpModel->mpAmount.Get()) {
    mAmount.SetTarget(value);
  } else if (pParameter == mpModel->mpRate.Get()) {
    // The floor equals the parameter's lower limit, so a stored zero or negative rate still gives
    // the sines a positive increment.
    mRate = std::max(value, 0.000001f);
    RestartLfos();
  } else if (pParameter == mpModel->mpAmplitude.Get()) {
    // The full 0.04 becomes 20 delay frames. Process multiplies by 4 again, so the read position
    // swings up to 80 frames to either side of its base.
    mAmplitude.SetTarget(value * 500.0f);
  } else if (pParameter == mpModel->mpFeedBack.Get()) {
    // Held below 1 in magnitude so that sound circulating in the line dies away; at 1 it would go
    // round without loss.
    mFeedback.SetTarget(std::clamp(value, -0.999f, 0.999f));
  } else if (pParameter == mpModel->mpDelay.Get()) {
    mDelay.SetTarget(value);
  } else if (pParameter == mpModel->mpDephase.Get()) {
    mPhase = value;
    RestartLfos();
  } else if (pParameter == mpModel->mpFilterType.Get()) {
    const int32_t type = FilterBank2TypeOfValue(value);
    mLeftFilter.SetType(type);
    mRightFilter.SetType(type);
  } else if (pParameter == mpModel->mpFilterFreq.Get()) {
    mCutoff = ClampFilterBankControl(value);
  } else if (pParameter == mpModel->mpFilterResonance.Get()) {
    mResonance = ClampFilterBankControl(value);
  }
}

void TFlangerDspDevice::RestartLfos() {
  // Radians per frame: 1 Hz at 44.1 kHz gives about 0.000142.
  const float w = mRate / float(SampleRate()) * kFlangerTwoPi;
  mLeftLfo.Setup(double(w), double(mAccumulator));
  mRightLfo.Setup(double(w), double(mPhase + mAccumulator));
}

void TFlangerDspDevice::SampleRateChanged(int32_t rate) {
  // The delay is a time, so the frames it needs grow with the rate, and the lines are sized anew.
  const int32_t frames = FlangerLineFrames(rate);
  mLeftLine.SetCapacity(frames);
  mRightLine.SetCapacity(frames);
  mLeftFilter.SetSampleRate(rate);
  mRightFilter.SetSampleRate(rate);
  mAccumulator = 0.0f;
  RestartLfos();
}

void TFlangerDspDevice::Reset() {
  mLeftLine.Clear();
  mRightLine.Clear();
  mLeftFilter.Reset();
  mRightFilter.Reset();
  mAccumulator = 0.0f;
  RestartLfos();
}

void TFlangerDspDevice::Process(float* left, float* right, int32_t frames) {
  const float rate = float(SampleRate());
  // Decided once per block: a kLowPassMoog filter fully open and without resonance is bypassed,
  // and the wet signal goes out as read.
  const bool filterRuns = !(mLeftFilter.Type() == TFilterBank2::kLowPassMoog && mCutoff >= 127.0f &&
                            mResonance <= 0.0f);
  // While one of the four still moves, all four advance and are read from mCurrent. Once all have
  // arrived, the loop takes the targets and skips the ramp work.
  const bool settled = RampsSettled({&mAmount, &mAmplitude, &mFeedback, &mDelay});
  const float scaledStep = DspSampleRateFactor();
  // Values from documents beyond the ranges read no further than the ring.
  const int32_t longest = mLeftLine.mBuffer.Size() - 3;
  double sumLeft = 0.0;
  double sumRight = 0.0;
  for (int32_t i = 0; i < frames; ++i) {
    if (!settled) {
      for (TRampable<float>* pRamp : {&mAmount, &mAmplitude, &mFeedback, &mDelay}) {
        pRamp->Advance(scaledStep * pRamp->mStep);
      }
    }
    const float amount = settled ? mAmount.mTarget : mAmount.mCurrent;
    const float amplitude = settled ? mAmplitude.mTarget : mAmplitude.mCurrent;
    const float feedback = settled ? mFeedback.mTarget : mFeedback.mCurrent;
    const float delay = settled ? mDelay.mTarget : mDelay.mCurrent;
    // Very high feedback keeps a minimum delay.
    const int32_t minimum =
        feedback > 0.96f ? FlangerFrames((feedback - 0.96f) * 10000.0f, longest) : 0;
    const int32_t delayFrames = FlangerFrames(delay * rate * 0.001f, longest);
    const int32_t swing = RoundHalfAwayFromZero(std::clamp(4.0f * amplitude, 0.0f, float(longest)));
    // Starting at swing + 1 keeps the left read position at least about a frame back at the sine's
    // peak. With the defaults at 44.1 kHz the swing is 80 and 1 ms is 44 frames, so base is 81; a
    // feedback of 0.97 would raise it to about 100.
    const int32_t base = std::max(swing + 1, std::max(minimum, delayFrames));
    // Besides shifting the right sine, the phase is added here as frames and truncated: 0.785
    // changes nothing, 3.14 turns 81 into 84.
    const int32_t rightBase = FlangerFrames(float(base) + mPhase, longest);
    const double yL = mLeftLfo.Next();
    const double yR = mRightLfo.Next();
    const double width = 4.0 * double(amplitude);
    const double distanceL = std::clamp(double(base) - width * yL, 0.0, double(longest));
    const double distanceR = std::clamp(double(rightBase) - width * yR, 0.0, double(longest));
    double vL = mLeftLine.ReadHermite(distanceL);
    double vR = mRightLine.ReadHermite(distanceR);
    // Fed back before the filter, so repeats are not filtered again on each pass. The amount
    // scales what enters the line, not the dry signal.
    mLeftLine.Write(feedback * float(vL) + amount * left[i]);
    mRightLine.Write(feedback * float(vR) + amount * right[i]);
    if (filterRuns) {
      float filteredL = float(vL);
      float filteredR = float(vR);
      mLeftFilter.ProcessSample(mCutoff, mResonance, &filteredL);
      mRightFilter.ProcessSample(mCutoff, mResonance, &filteredR);
      vL = filteredL;
      vR = filteredR;
    }
    left[i] = float(left[i] + vL);
    right[i] = float(right[i] + vR);
    sumLeft += vL;
    sumRight += vR;
  }
  // Follows the sines by the angle they covered in this block, about 0.073 for 512 frames at 1 Hz
  // and 44.1 kHz. Wrapping to one turn keeps the float small and so precise.
  mAccumulator =
      std::fmod(mRate * kFlangerTwoPi / rate * float(frames) + mAccumulator, kFlangerTwoPi);
  // The sums hold the wet signal alone, so a tail that rings on after the input has stopped can
  // still count as produced signal.
  if (BlockStatisticCarriesSignal(float(sumLeft), float(sumRight))) {
    MarkProducedSignal();
  }
}

}  // namespace velmora
