/*
 * Reduces rate and resolution by holding input frames and rounding them to a coarse step. A
 * counter runs against mPeriod; when it gets there, Process takes new held values and new noise,
 * and otherwise it repeats or smooths the held ones. The bypassed and idle paths move the same
 * counter through SkipFrames, so the grid keeps its pace.
 */
#include "devices/compatibility/LofiDspDevice.h"

#include <cmath>

#include "audio_io/SampleConversion.h"
#include "devices/compatibility/CompatibilityFrame.h"
#include "devices/compatibility/LofiDevice.h"

namespace velmora {

namespace {

// The largest 32-bit integer, standing for a hold that practically never ends: about 13.5 hours at
// 44100 Hz.
constexpr double kLofiLongestHold = 2147483647.0;
constexpr float kLofiNoiseScale = 1.0f / 16384.0f;

// Half away from zero; values this large are whole already.
float LofiRound(float value) {
  // The negated comparison also catches NaN, which is returned unchanged and so never reaches the
  // integer rounding.
  if (!(std::fabs(value) < 1073741824.0f)) {
    return value;
  }
  return float(RoundHalfAwayFromZero(value));
}

}  // namespace

double LofiHoldPeriod(float quality, int32_t sampleRate) {
  if (!(quality > 0.0f)) {
    return kLofiLongestHold;
  }
  // The constant is 1 / 44100. A quality of 0.5 gives 2 frames at 44100 Hz, and at 96000 Hz about
  // 4.35, rounded to 4.
  const float frames = float(sampleRate) * 0.0000226757365f / quality;
  if (!(frames < float(kLofiLongestHold))) {
    return kLofiLongestHold;
  }
  // A quality above 2 would round to no frames at all.
  const int32_t rounded = RoundHalfAwayFromZero(frames);
  return rounded < 1 ? 1.0 : double(rounded);
}

TLofiDspDevice::TLofiDspDevice(TLofiDevice* device)
    : TDspDevice(device, CompatibilityDeviceRow(u"TLofiDevice").mGateMode), mpModel(device) {
  for (TFilterDeviceParameter* pParameter :
       {mpModel->mpBitCrunsh.Get(), mpModel->mpQuality.Get(), mpModel->mpNoise.Get(),
        mpModel->mpWetOut.Get(), mpModel->mpDryOut.Get(), mpModel->mpInterpolate.Get()}) {
    pParameter->AudioValueObservable().AddObserver(this, &TLofiDspDevice::OnParameterChanged);
  }
}

TLofiDspDevice::~TLofiDspDevice() = default;

void TLofiDspDevice::OnParameterChanged(TObservable* sender, TNotificationKind kind) {
  float value = 0.0f;
  const TFilterDeviceParameter* pParameter = DeliveredParameter(sender, kind, value);
  if (!pParameter) {
    return;
  }
  if (pParameter == mpModel->mpBitCrunsh.Get()) {
    // Fewer bits make a larger step: 16 bits give 1, 8 bits give 256 and 0 bits give 65536.
    mQuantum = std::pow(2.0f, 16.0f - value);
  } else if (pParameter == mpModel->mpQuality.Get()) {
    // Kept so that SampleRateChanged can work out the period again without a new notice.
    mQuality = value;
    mPeriod = LofiHoldPeriod(mQuality, SampleRate());
  } else if (pParameter == mpModel->mpNoise.Get()) {
    mNoise = value * 200.0f;
  } else if (pParameter == mpModel->mpWetOut.Get()) {
    mWet = value * 0.01f;
  } else if (pParameter == mpModel->mpDryOut.Get()) {
    mDry = value * 0.01f;
  } else if (pParameter == mpModel->mpInterpolate.Get()) {
    mSmooth = value > 0.5f;
  }
}

void TLofiDspDevice::SampleRateChanged(int32_t rate) { mPeriod = LofiHoldPeriod(mQuality, rate); }

void TLofiDspDevice::Reset() {
  mHeldLeft = 0.0f;
  mHeldRight = 0.0f;
}

// Process adds 1 before it compares, so the counter reaches the period exactly on the first frame.
void TLofiDspDevice::PlaybackStarted(double /*position*/) { mCounter = mPeriod - 1.0; }

void TLofiDspDevice::Process(float* left, float* right, int32_t frames) {
  const float inverseQuantum = 1.0f / mQuantum;
  for (int32_t i = 0; i < frames; ++i) {
    const float xL = left[i];
    const float xR = right[i];
    const float dL = mDry * xL;
    const float dR = mDry * xR;
    float tL = 0.0f;
    float tR = 0.0f;
    mCounter += 1.0;
    if (mCounter >= mPeriod) {
      // The remainder matters when the period has just become shorter: a counter of 100 with a new
      // period of 8 continues at 4.
      mCounter = std::fmod(mCounter, mPeriod);
      mHeldLeft = xL;
      mHeldRight = xR;
      // One draw per channel lasts for the whole hold. At full noise mNoise is 20000, so a draw
      // between 0 and 1 varies the sample by up to about 61% either way.
      mNoiseLeft = float(SharedRandomDraw() - 0.5) * mNoise;
      mNoiseRight = float(SharedRandomDraw() - 0.5) * mNoise;
      tL = xL + xL * kLofiNoiseScale * mNoiseLeft;
      tR = xR + xR * kLofiNoiseScale * mNoiseRight;
    } else if (mSmooth) {
      // The noise takes the dry part between holds.
      tL = (xL + mHeldLeft) * 0.4f + xL * 0.2f + dL * kLofiNoiseScale * mNoiseLeft;
      tR = (xR + mHeldRight) * 0.4f + xR * 0.2f + dR * kLofiNoiseScale * mNoiseRight;
    } else {
      tL = mHeldLeft + mHeldLeft * kLofiNoiseScale * mNoiseLeft;
      tR = mHeldRight + mHeldRight * kLofiNoiseScale * mNoiseRight;
    }
    // With a step of 256, a value of 300 rounds to 256 and one of 100 to 0. The dry part is added
    // after the rounding and keeps its full resolution.
    left[i] = LofiRound(tL * inverseQuantum) * mQuantum * mWet + dL;
    right[i] = LofiRound(tR * inverseQuantum) * mQuantum * mWet + dR;
  }
}

// Skipped input is not seen, so passing a hold boundary clears the held values instead of leaving
// old ones. With a period of 4 and a counter of 2, skipping 7 frames leaves the counter at 1.
void TLofiDspDevice::SkipFrames(int32_t frames) {
  mCounter += double(frames);
  if (mCounter >= mPeriod) {
    mCounter = std::fmod(mCounter, mPeriod);
    mHeldLeft = 0.0f;
    mHeldRight = 0.0f;
  }
}

// Only the grid moves; the buffers are left as they are.
void TLofiDspDevice::ProcessBypassed(float* /*left*/, float* /*right*/, int32_t frames) {
  SkipFrames(frames);
}

void TLofiDspDevice::ProcessIdle(float* /*left*/, float* /*right*/, int32_t frames) {
  SkipFrames(frames);
}

void TLofiDspDevice::GenerateBypassed(int32_t frames) { SkipFrames(frames); }

void TLofiDspDevice::GenerateIdle(int32_t frames) { SkipFrames(frames); }

}  // namespace velmora
