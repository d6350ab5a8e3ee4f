/*
 * Computes a gain for each frame from two level detectors and applies it to delayed sound. Process
 * works in chunks: ComputeGains reads the undelayed input and fills mGains, the stage then delays
 * the channels in place, and the gains go onto the older sound together with the makeup. Each core
 * turns a level into a gain through an envelope and a soft knee, and keeps its state from one
 * block to the next. Parameter changes arrive in OnParameterChanged, which derives separate
 * settings for the two cores.
 */
#include "devices/time_dynamics/BusCompressorDspDevice.h"

#include <algorithm>
#include <cmath>

#include "devices/time_dynamics/BusCompressorDevice.h"

namespace velmora {

// ---- one core

TBusCompressorCore::TBusCompressorCore(int32_t smoothingMode, double smoothingMs, double sampleRate)
    : mAttack(1, 5.0, sampleRate),
      mRelease(0, 100.0, sampleRate),
      mSmoothing(smoothingMode, smoothingMs, sampleRate) {
  mHighPass.Design(1, 600.0, sampleRate, 0.55, 0.0);
}

// The high-pass has to be designed again, because its coefficients depend on the rate just as the
// time constants do.
void TBusCompressorCore::SetSampleRate(double sampleRate) {
  mAttack.SetSampleRate(sampleRate);
  mRelease.SetSampleRate(sampleRate);
  mSmoothing.SetSampleRate(sampleRate);
  mHighPass.Design(1, 600.0, sampleRate, 0.55, 0.0);
}

// mKneeStart depends on threshold and knee, so both setters work it out again and can be called in
// either order.
void TBusCompressorCore::SetThreshold(double db) {
  mThreshold = db;
  mKneeStart = mThreshold - mKnee;
}

void TBusCompressorCore::SetKnee(double halfWidthDb) {
  mKnee = halfWidthDb;
  mKneeStart = mThreshold - mKnee;
}

// Example with a threshold of -20, a knee of 5 and a slope of 0.5: a steady amplitude of 0.1 is
// -20 dB, which is 5 above the knee start of -25. Once the envelope has settled, x is 0, the knee
// gives 5 / 4 = 1.25, and the gain is -0.5 * 1.25 = -0.625 dB.
double TBusCompressorCore::Gain(double amplitude) {
  // Amplitudes up to 1e-12 keep this floor, since the logarithm of 0 is minus infinity.
  double e = -200.0;
  if (amplitude == 1.0) {
    e = 0.0;
  } else if (amplitude > 1e-12) {
    e = 20.0 * std::log10(amplitude);
  }
  e -= mKneeStart;
  if (e < 0.0) e = 0.0;
  // A rising level takes the attack time and a falling one the release. The next line keeps that
  // share of the old value and takes the rest from e.
  const double coefficient = e > mGainComputer ? mAttack.Coefficient() : mRelease.Coefficient();
  mGainComputer = (mGainComputer - e) * coefficient + e;
  const double x = mGainComputer - mKnee;
  double knee = x;
  if (x < -mKnee) {
    knee = 0.0;
  } else if (x < mKnee) {
    // Joins the two straight parts without a jump: the curve is 0 at x = -mKnee and mKnee at x =
    // mKnee.
    knee = x * x / (4.0 * mKnee) + x / 2.0 + mKnee / 4.0;
  }
  const double db = (mSlope - 1.0) * knee;
  if (db == 0.0) return 1.0;
  // 10^(db / 20), by the natural exponential, which is cheaper per frame.
  return db > -200.0 ? std::exp(db * 0.11512925464970229) : 0.0;
}

void TBusCompressorCore::SnapToKneeStart() {
  mGainComputer = mKneeStart;
  const double amplitude = DecibelsToGain(mKneeStart);
  mDetector = amplitude * amplitude;
}

// ---- the device

TBusCompressorDspDevice::TBusCompressorDspDevice(TBusCompressorDevice* device)
    : TDspDevice(device, 2),
      mpModel(device),
      mRms(0, 30.0, double(SampleRate())),
      mPeak(1, 2.0, double(SampleRate())) {
  SampleRateChanged(SampleRate());
  Reset();
  for (TFilterDeviceParameter* pParameter :
       {mpModel->mpThreshold.Get(), mpModel->mpRatio.Get(), mpModel->mpAttack.Get(),
        mpModel->mpRelease.Get(), mpModel->mpKnee.Get(), mpModel->mpMakeUp.Get()}) {
    pParameter->AudioValueObservable().AddObserver(this,
                                                   &TBusCompressorDspDevice::OnParameterChanged);
  }
}

TBusCompressorDspDevice::~TBusCompressorDspDevice() = default;

void TBusCompressorDspDevice::OnParameterChanged(TObservable* sender, TNotificationKind kind) {
  float v = 0.0f;
  const TFilterDeviceParameter* pParameter = DeliveredParameter(sender, kind, v);
  if (!pParameter) return;
  if (pParameter == mpModel->mpThreshold.Get()) {
    mRms.SetThreshold(double(v) - 10.0);
    mPeak.SetThreshold(double(v) - 10.0);
  } else if (pParameter == mpModel->mpRatio.Get()) {
    // b is 1 - 1 / ratio for the ratio on display: 4 :1 gives 0.75, and so slopes of 0.625 and
    // 0.25.
    const float b = 1.0f - (1.0f - 0.95f * v);
    mRms.mSlope = 1.0 - 0.5 * double(b);
    mPeak.mSlope = 1.0 - double(b);
  } else if (pParameter == mpModel->mpAttack.Get()) {
    // Squared as in the displayed time. A value of 0.02 gives 0.4 + 0.1 = 0.5 ms for the RMS core
    // and 0.32 + 0.1 = 0.42 ms for the peak core.
    const float a = v * v;
    mRms.mAttack.SetTime(double(a) * 1000.0 + 0.1);
    mPeak.mAttack.SetTime(double(a) * 800.0 + 0.1);
  } else if (pParameter == mpModel->mpRelease.Get()) {
    const float a = v * v;
    mRms.mRelease.SetTime(double(a) * 2000.0 + 1.0);
    mPeak.mRelease.SetTime(double(a) * 1000.0 + 1.0);
  } else if (pParameter == mpModel->mpKnee.Get()) {
    // The setting goes through the dB-to-gain curve before it serves as a half width: 0 becomes 1
    // and 20 becomes 10. The division by 4 * mKnee in Gain therefore does not meet zero.
    const double k = DecibelsToGain(double(v));
    mRms.SetKnee(k);
    mPeak.SetKnee(k * 20.0 * double(0.033333335f));
  } else if (pParameter == mpModel->mpMakeUp.Get()) {
    mMakeup = float(DecibelsToGain(double(v)));
  }
}

void TBusCompressorDspDevice::ComputeGains(const float* left, const float* right, int32_t frames) {
  const double rmsSmoothing = mRms.mSmoothing.Coefficient();
  const double peakSmoothing = mPeak.mSmoothing.Coefficient();
  for (int32_t i = 0; i < frames; ++i) {
    const double u = double(left[i]) * double(kFullScaleFactor);
    const double w = double(right[i]) * double(kFullScaleFactor);
    const double hl = mRms.mHighPass.Tick(0, u);
    const double hr = mRms.mHighPass.Tick(1, w);
    const double m = (hr * hr + hl * hl) * 0.5;
    mRms.mDetector = (mRms.mDetector - m) * rmsSmoothing + m;
    const double gainA = mRms.Gain(std::sqrt(mRms.mDetector));
    // This core listens to the previous frame's result before makeup, which is why the feedback
    // fields are read here and written only once the new gain is known.
    const double pl = mPeak.mHighPass.Tick(0, mFeedbackLeft);
    const double pr = mPeak.mHighPass.Tick(1, mFeedbackRight);
    const double p = std::max(std::fabs(pl), std::fabs(pr));
    mPeak.mDetector = (mPeak.mDetector - p) * peakSmoothing + p;
    const double gainB = mPeak.Gain(mPeak.mDetector);
    const double g = std::min(gainA, gainB);
    // Squaring doubles the reduction in dB: 0.5, about -6 dB, becomes 0.25, about -12 dB.
    const double applied = g * g;
    mFeedbackRight = applied * w;
    mFeedbackLeft = applied * u;
    mGains[i] = applied;
  }
}

void TBusCompressorDspDevice::Process(float* left, float* right, int32_t frames) {
  const int32_t rate = SampleRate();
  mStage.mInputMeter.Update(left, right, frames, rate);
  mpModel->SetInputMeterLevels(mStage.mInputMeter);
  double applied = 1.0;
  const double makeup = mMakeup;
  for (int32_t done = 0; done < frames; done += kChunk) {
    const int32_t n = std::min(kChunk, frames - done);
    float* l = left + done;
    float* r = right + done;
    // Must come before Delay, which overwrites both channels. Gains taken from the new input then
    // meet older sound, so the reduction has already begun when a peak comes out.
    ComputeGains(l, r, n);
    mStage.Delay(l, r, n);
    for (int32_t i = 0; i < n; ++i) {
      const double dl = double(l[i]) * double(kFullScaleFactor);
      const double dr = double(r[i]) * double(kFullScaleFactor);
      l[i] = float(mGains[i] * dl * makeup) * 32767.0f;
      r[i] = float(mGains[i] * dr * makeup) * 32767.0f;
    }
    // The meter gets the gain of the block's last frame, without makeup; a block of no frames
    // leaves it at 1.0, which is sent as 32768.
    applied = mGains[n - 1];
  }
  mpModel->SetGainMeterValue(float(applied) * 65536.0f * 0.5f);
  mStage.mOutputMeter.Update(left, right, frames, rate);
  mpModel->SetOutputMeterLevels(mStage.mOutputMeter);
}

void TBusCompressorDspDevice::ProcessBypassed(float* left, float* right, int32_t frames) {
  mStage.ProcessBypassed(*mpModel, left, right, frames, SampleRate());
}

void TBusCompressorDspDevice::SampleRateChanged(int32_t rate) {
  const int32_t frames = LookAheadFrames(rate, 1.0f);
  mStage.SetLookAhead(frames);
  SetTailLength(frames + 1);
  mRms.SetSampleRate(double(rate));
  mPeak.SetSampleRate(double(rate));
}

// Clears the sound held in the delay, the filters and the feedback path. Detectors and envelopes
// are not touched here; Waking sets those.
void TBusCompressorDspDevice::Reset() {
  mStage.Clear(*mpModel);
  mRms.mHighPass.Reset();
  mPeak.mHighPass.Reset();
  mFeedbackLeft = 0.0;
  mFeedbackRight = 0.0;
}

void TBusCompressorDspDevice::Waking() {
  mRms.SnapToKneeStart();
  mPeak.SnapToKneeStart();
}

}  // namespace velmora
