/*
 * Turns times in milliseconds and a sample rate into one-pole coefficients whenever a setting
 * changes, so that following a level needs no exponentials per sample.
 */
#include "dsp/library/Followers.h"

#include <cmath>

namespace velmora {

TTimeConstant::TTimeConstant(int32_t mode, double timeMs, double sampleRate)
    : mSampleRate(sampleRate), mTime(timeMs), mMode(mode) {
  Update();
}

void TTimeConstant::SetSampleRate(double sampleRate) {
  if (sampleRate == mSampleRate) return;
  mSampleRate = sampleRate;
  Update();
}

void TTimeConstant::SetTime(double timeMs) {
  if (timeMs == mTime) return;
  mTime = timeMs;
  Update();
}

void TTimeConstant::Update() {
  // This is 1000 times the number of samples, hence the 1000 below: 10 ms at 44100 Hz give 441000,
  // so mode 0 yields exp(-1 / 441), about 0.9977.
  const double samples = mTime * mSampleRate;
  mCoefficient = mMode == 1 ? std::pow(0.01, 1000.0 / samples) : std::exp(-1000.0 / samples);
}

TAttackReleaseFollower::TAttackReleaseFollower() {
  SetValue(0.0);
  SetAttack(1.0, 44100.0);
  SetRelease(10.0, 44100.0);
}

void TAttackReleaseFollower::SetAttack(double timeMs, double sampleRate) {
  mAttack = std::exp(-1.0 / (timeMs * 0.001 * sampleRate));
  mSmoothing = std::exp(-1.0 / (timeMs * 0.001 * 10.0 * sampleRate));
}

void TAttackReleaseFollower::SetRelease(double timeMs, double sampleRate) {
  mRelease = std::exp(-1.0 / (sampleRate * 0.001 * timeMs));
}

}  // namespace velmora
