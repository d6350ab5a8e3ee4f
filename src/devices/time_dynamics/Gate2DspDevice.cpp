/*
 * Computes a gain per sample and channel from the undelayed input and applies it to a delayed
 * copy, so the gain starts moving before the sound that caused it comes out. Process splits the
 * block into chunks, mixes a mono detector if asked, and either gates the audio or outputs the
 * filtered side chain. Parameter observers turn model values into linear thresholds, coefficients
 * and filter designs that the sample loops read. After each block the meter levels go back to the
 * model for the view.
 */
#include "devices/time_dynamics/Gate2DspDevice.h"

#include <algorithm>
#include <cmath>

#include "devices/time_dynamics/Gate2Device.h"
#include "dsp/library/FastMath.h"
#include "dsp/library/filters/FilterBank2Texts.h"

namespace velmora {

namespace {

// These match the initial cutoffs. With both cutoffs at these limits the gate's detector skips the
// filters; listening runs them regardless.
constexpr float kLowestSideChainFrequency = 20.0f;
constexpr float kHighestSideChainFrequency = 18020.0f;

// Covers 99 % of the distance in the time.
float GateCoefficient(int32_t rate, float ms) {
  // At 48000 Hz and 1 ms this is 0.01^(1/48), about 0.909, so after 48 steps 1 % of the distance
  // is left. The time must be above zero, which the attack and release ranges ensure.
  return float(std::pow(0.01, 1000.0 / (double(rate) * double(ms))));
}

}  // namespace

TGate2DspDevice::TGate2DspDevice(TGate2Device* device) : TDspDevice(device, 2), mpModel(device) {
  // Sets up the delay lines, coefficients and filters from the member defaults before an observer
  // can report a value.
  SampleRateChanged(SampleRate());
  for (TFilterDeviceParameter* pParameter :
       {mpModel->mpThreshold.Get(), mpModel->mpAttack.Get(), mpModel->mpRelease.Get(),
        mpModel->mpHold.Get(), mpModel->mpFloor.Get()}) {
    pParameter->AudioValueObservable().AddObserver(this, &TGate2DspDevice::OnParameterChanged);
  }
  mpModel->mListenToSideChain.AddObserver(this, &TGate2DspDevice::OnListenChanged);
  for (TFilterDeviceParameter* pParameter :
       {mpModel->mpSideChainLpFreq.Get(), mpModel->mpSideChainHpFreq.Get(), mpModel->mpType.Get(),
        mpModel->mpMixMode.Get()}) {
    pParameter->AudioValueObservable().AddObserver(this, &TGate2DspDevice::OnParameterChanged);
  }
}

TGate2DspDevice::~TGate2DspDevice() = default;

void TGate2DspDevice::UpdateCoefficients() {
  const int32_t rate = SampleRate();
  mAttackCoefficient = GateCoefficient(rate, mAttackTime);
  mReleaseCoefficient = GateCoefficient(rate, mReleaseTime);
  // 20 ms at 48000 Hz gives 960 samples; a hold of 0 ms gives 0, and closing starts at once.
  mHoldLength = TruncateToInt(float(rate) * mHoldTime * 0.001f);
}

void TGate2DspDevice::DesignFilters() {
  const double rate = double(SampleRate());
  mHighPass.Design(1, mHighPassFrequency, rate, 1.25, 0.0);
  mLowPass.Design(0, mLowPassFrequency, rate, 1.25, 0.0);
  const bool inUse = mHighPassFrequency > kLowestSideChainFrequency ||
                     mLowPassFrequency < kHighestSideChainFrequency;
  // The state is cleared just when the filters come into or go out of use, as old samples would
  // otherwise sound on. A cutoff that moves while they are in use keeps the state, so the signal
  // runs on without a break.
  if (inUse != mFiltersInUse) {
    mFiltersInUse = inUse;
    mHighPass.Reset();
    mLowPass.Reset();
  }
}

void TGate2DspDevice::OnParameterChanged(TObservable* sender, TNotificationKind kind) {
  float v = 0.0f;
  const TFilterDeviceParameter* pParameter = DeliveredParameter(sender, kind, v);
  if (!pParameter) return;
  if (pParameter == mpModel->mpThreshold.Get()) {
    // Converted once here so that the sample loop can compare linear values: -18 dB becomes about
    // 0.126.
    mThreshold = float(DecibelsToGain(double(v)));
  } else if (pParameter == mpModel->mpAttack.Get()) {
    mAttackTime = v;
    UpdateCoefficients();
  } else if (pParameter == mpModel->mpRelease.Get()) {
    mReleaseTime = v;
    UpdateCoefficients();
  } else if (pParameter == mpModel->mpHold.Get()) {
    mHoldTime = v;
    UpdateCoefficients();
  } else if (pParameter == mpModel->mpFloor.Get()) {
    mFloor = v;
  } else if (pParameter == mpModel->mpSideChainHpFreq.Get()) {
    mHighPassFrequency = SideChainCutoffFromValue(v);
    DesignFilters();
  } else if (pParameter == mpModel->mpSideChainLpFreq.Get()) {
    mLowPassFrequency = SideChainCutoffFromValue(v);
    DesignFilters();
  } else if (pParameter == mpModel->mpType.Get()) {
    // Rounding comes first, so 0.5 already selects duck, and the clamp keeps the result to the two
    // known types.
    mType = std::clamp(RoundHalfAwayFromZero(v), 0, 1);
  } else if (pParameter == mpModel->mpMixMode.Get()) {
    mMixMode = std::clamp(RoundHalfAwayFromZero(v), 0, 1);
  }
}

void TGate2DspDevice::OnListenChanged(TObservable* sender, TNotificationKind kind) {
  if (IsValueDelivery(kind)) mListen = mpModel->mListenToSideChain.Value();
}

void TGate2DspDevice::ListenChunk(float* left, float* right, int32_t frames) {
  const float* pFirst = mMixMode == 0 ? mMix : left;
  const float* pSecond = mMixMode == 0 ? mMix : right;
  for (int32_t i = 0; i < frames; ++i) {
    const double first = pFirst[i];
    const double second = pSecond[i];
    left[i] = float(mLowPass.Tick(0, mHighPass.Tick(0, first)));
    right[i] = float(mLowPass.Tick(1, mHighPass.Tick(1, second)));
  }
  // The buffers already hold the filtered signal, so the meter shows what is heard; ProcessChunk
  // meters the detector before the filters.
  mInputMeter.Update(left, right, frames, SampleRate());
}

void TGate2DspDevice::ProcessChunk(float* left, float* right, int32_t frames) {
  // The gain is c - d x envelope: the envelope for a gate, its complement
  // for a ducker.
  const bool duck = mType == 1;
  // With a floor of 0.25 a gate's envelope runs between 0.25 and 1 and is itself the gain. A
  // ducker's runs between 0 and 0.75, so its gain falls from 1 to 0.25 when the detector is loud.
  const float open = duck ? 1.0f - mFloor : 1.0f;
  const float closed = duck ? 0.0f : mFloor;
  const float c = duck ? 1.0f : 0.0f;
  const float d = duck ? 1.0f : -1.0f;
  const float* pDetector[2] = {mMixMode == 0 ? mMix : left, mMixMode == 0 ? mMix : right};
  mInputMeter.Update(pDetector[0], pDetector[1], frames, SampleRate());
  for (int32_t i = 0; i < frames; ++i) {
    for (int channel = 0; channel < 2; ++channel) {
      float e = pDetector[channel][i] * kFullScaleFactor;
      if (mFiltersInUse) {
        e = float(mLowPass.Tick(channel, mHighPass.Tick(channel, double(e))));
      }
      // Both signs are tested because the detector is the raw waveform, not a rectified level.
      const float target = (e > mThreshold || e < -mThreshold) ? open : closed;
      float& envelope = mEnvelope[channel];
      // Each rising step reloads the hold counter. Samples near a zero crossing fall below the
      // threshold even in loud sound; the counter then runs down with the envelope standing still,
      // and release begins at zero. From 0 towards 1, a coefficient of 0.9 gives 0.1, then 0.19.
      if (target > envelope) {
        envelope = (envelope - target) * mAttackCoefficient + target;
        mHoldCounter[channel] = mHoldLength;
      } else if (mHoldCounter[channel] != 0) {
        --mHoldCounter[channel];
      } else {
        envelope = (envelope - target) * mReleaseCoefficient + target;
      }
      mGains[channel][i] = c - d * envelope;
    }
  }
  // The delay works in place, so it must come after the loop above, which still needs the
  // undelayed input as its detector.
  mLeftLine.Process(left, left, frames);
  mRightLine.Process(right, right, frames);
  for (int32_t i = 0; i < frames; ++i) {
    left[i] *= mGains[0][i];
    right[i] *= mGains[1][i];
  }
}

void TGate2DspDevice::Process(float* left, float* right, int32_t frames) {
  // mMix and mGains hold one chunk, so a block of 600 frames runs as 256, 256 and 88.
  for (int32_t done = 0; done < frames; done += kChunk) {
    const int32_t n = std::min(kChunk, frames - done);
    float* l = left + done;
    float* r = right + done;
    if (mMixMode == 0) {
      for (int32_t i = 0; i < n; ++i) mMix[i] = (l[i] + r[i]) * 0.5f;
    }
    if (mListen) {
      ListenChunk(l, r, n);
    } else {
      ProcessChunk(l, r, n);
    }
  }
  mpModel->SetInputMeterLevels(mInputMeter);
  if (mListen) {
    // No gate gain is applied while listening, so the view gets zero gated levels.
    mpModel->SetGatedLevels(0.0f, 0.0f);
    return;
  }
  const bool duck = mType == 1;
  const float c = duck ? 1.0f : 0.0f;
  const float d = duck ? 1.0f : -1.0f;
  // Uses the gain formula of ProcessChunk with the envelope at the end of the block, times the
  // fast input level.
  mpModel->SetGatedLevels((c - d * mEnvelope[0]) * mInputMeter.mLevels[0],
                          (c - d * mEnvelope[1]) * mInputMeter.mLevels[1]);
}

void TGate2DspDevice::ProcessBypassed(float* left, float* right, int32_t frames) {
  mInputMeter.Decay(frames, SampleRate());
  mpModel->SetInputMeterLevels(mInputMeter);
  // The delay runs on in bypass so that the reported latency stays true; envelopes and hold
  // counters stand still.
  mLeftLine.Process(left, left, frames);
  mRightLine.Process(right, right, frames);
  mpModel->SetGatedLevels(0.0f, 0.0f);
}

void TGate2DspDevice::SampleRateChanged(int32_t rate) {
  const int32_t lookAhead = LookAheadFrames(rate, 1.0f);
  // At 48000 Hz this is 3840 + 48 + 1 = 3889 frames.
  SetTailLength(LookAheadFrames(rate, 80.0f) + lookAhead + 1);
  mLeftLine.SetLag(lookAhead);
  mRightLine.SetLag(lookAhead);
  // Both calls read SampleRate() rather than the argument, so the two must already agree here.
  UpdateCoefficients();
  DesignFilters();
}

void TGate2DspDevice::Reset() {
  // The same start as in the member initialisers: a gain of 0.25 for a gate and 0.75 for a ducker
  // until the envelope moves.
  mEnvelope[0] = mEnvelope[1] = 0.25f;
  mHoldCounter[0] = mHoldCounter[1] = 0;
  mInputMeter.Clear();
  mHighPass.Reset();
  mLowPass.Reset();
  mLeftLine.Clear();
  mRightLine.Clear();
  // Publishes the cleared levels too, as the view would otherwise keep the last block's until the
  // next one is processed.
  mpModel->SetInputMeterLevels(mInputMeter);
  mpModel->SetGatedLevels(0.0f, 0.0f);
}

}  // namespace velmora
