/*
 * Supplies the expected output for the device tests as plain per-channel code that favours clarity
 * over speed. The reverb reference drives two library cores directly; the shaper and gate take one
 * sample per Tick and need one object per channel, while the comb handles a stereo block in place.
 * Each keeps its state between calls, so a test must feed it the same samples in the same order as
 * the device. The order of the float operations matters as well, because results are compared
 * exactly.
 */
#pragma once

#include <cmath>
#include <vector>

#include "devices/compatibility/CombDspDevice.h"
#include "dsp/library/Rampable.h"
#include "dsp/library/Reverbs.h"
#include "dsp/library/filters/FilterBank2.h"
#include "player/engine/devices/DspDevice.h"
#include "player/engine/devices/DspDeviceTestSupport.h"

namespace velmora {

namespace VelmoraTest {

// What the compatibility time and dynamics devices must sound like, written
// from their rules at 44100 Hz.

using DspTest::TBlock;

// Two cores set as the device sets them: the right one on the detuned set.
struct TReverbReference {
  TReverbReference(int32_t quality, int32_t decayIndex, int32_t damping, int32_t preDelay,
                   float dry, float wet)
      : mpLeft(new TOstrelVerb(44100)), mpRight(new TOstrelVerb(44100)) {
    mpLeft->SetRoomType(quality, false);
    mpRight->SetRoomType(quality, true);
    // Apart from the room type, both cores get the same settings.
    for (TOstrelVerb* pCore : {mpLeft.Get(), mpRight.Get()}) {
      pCore->SetDecay(decayIndex);
      pCore->SetDamping(damping);
      pCore->SetPreDelay(preDelay);
      pCore->SetDryGain(dry);
      pCore->SetInputGain(wet);
    }
  }
  // The block in place; true when a sum carries sound.
  bool Process(TBlock& block) {
    float leftSum = 0.0f;
    float rightSum = 0.0f;
    mpLeft->Process(block.Left(), block.Frames(), &leftSum);
    mpRight->Process(block.Right(), block.Frames(), &rightSum);
    return BlockStatisticCarriesSignal(leftSum, rightSum);
  }
  TPtr<TOstrelVerb> mpLeft;
  TPtr<TOstrelVerb> mpRight;
};

// The shaper written from its five steps, one channel, single precision.
struct TShaperReference {
  TShaperReference(int32_t threshold, float ratio, int32_t attack, int32_t release, float gain)
      : mThreshold(threshold), mRatio(ratio), mAttack(attack), mRelease(release), mGain(gain) {
    mBank.SetType(TFilterBank2::kLowPassSingle);
  }
  float Tick(float x) {
    float v = std::fabs(x);
    const float s = std::signbit(x) ? -1.0f : 1.0f;
    const float t = float(mThreshold);
    // A level at 16384 no longer grows, and a sample exactly at the threshold changes nothing.
    // Samples of 10 or less leave the level where it is, so silence does not release it.
    if (v > t && mLevel < 16384.0f) {
      mLevel = mLevel * (1.0f + (1.0f - mLevel / 16384.0f) / float(mAttack));
    } else if (v < t && v > 10.0f && mLevel > 0.0001f) {
      mLevel = mLevel * (1.0f - 1.0f / float(mRelease));
    }
    // The filter works on a copy; smoothing mLevel itself would feed the filter's lag back into
    // the follower.
    float smoothed = mLevel;
    mBank.ProcessSample(5.0f, 1.0f, &smoothed);
    // Both the smoothed level and the sample must be over the threshold, so quiet samples pass
    // unshaped even while the level is high.
    if (smoothed > t && v > t) {
      v = (v - t) / mRatio + t;
    }
    return v * s * mGain;
  }
  int32_t mThreshold;
  float mRatio;
  int32_t mAttack;
  int32_t mRelease;
  float mGain;
  float mLevel = 8384.0f;
  TFilterBank2 mBank;
};

// One channel of the gate from its recurrence, with what each frame left.
struct TGateReference {
  TGateReference(float attack, float release, float threshold, int32_t holdFrames, float floor)
      : mAttack(attack),
        mRelease(release),
        mThreshold(threshold),
        mHoldFrames(holdFrames),
        mFloor(floor) {
    mGain.SetStep(1.0f / 32.0f);
    mGain.SetCurrentAndTarget(1.0f);
  }
  float Tick(float x) {
    const float a = std::fabs(x);
    // A rise reloads the hold in full. With an attack of 0.97933, a sample of 10000 lifts the
    // envelope from 1 to about 207.7.
    if (a > mEnvelope) {
      mHold = mHoldFrames;
      mEnvelope = (mEnvelope - a) * mAttack + a;
    } else if (mEnvelope >= 1.0f) {
      if (mHold != 0) {
        --mHold;
      } else {
        mEnvelope = (mEnvelope - a) * mRelease + a;
      }
    }
    // The target follows this frame's envelope, and one exactly at the threshold closes the gate.
    mGain.SetTarget(mThreshold >= mEnvelope ? mFloor : 1.0f);
    mGain.Advance(mGain.mStep);
    mEnvelopes.push_back(mEnvelope);
    mGains.push_back(mGain.mCurrent);
    return x * mGain.mCurrent;
  }
  float mAttack;
  float mRelease;
  float mThreshold;
  int32_t mHoldFrames;
  float mFloor;
  float mEnvelope = 1.0f;
  int32_t mHold = 0;
  TRampable<float> mGain;
  std::vector<float> mEnvelopes;
  std::vector<float> mGains;
};

// The algorithm written out per frame: ramps, the delay's glide across the
// block, the interpolated read and the feedback.
struct TCombReference {
  // Cubic interpolation between y0 at phase 0 and y1 at phase 1. Neighbours 0, 1, 2, 3 at phase
  // 0.5 give 1.5. The mask wraps each index into the ring.
  static float Read(const std::vector<float>& ring, int32_t k, float phase) {
    const float ym1 = ring[size_t((k - 1) & 16383)];
    const float y0 = ring[size_t(k & 16383)];
    const float y1 = ring[size_t((k + 1) & 16383)];
    const float y2 = ring[size_t((k + 2) & 16383)];
    const float c1 = (y1 - ym1) / 2.0f;
    const float c3 = (y2 - y0) / 2.0f + 2.0f * (y0 - y1) + c1;
    const float c2 = -(c3 + y0 - y1 + c1);
    return ((c3 * phase + c2) * phase + c1) * phase + y0;
  }
  void Process(TBlock& block) {
    const int32_t n = block.Frames();
    float d = CombDelayFrames(mFrequency.mTarget, 44100);
    float t = CombLoopGain(mFrequency.mTarget, mFeedback.mTarget);
    float s = 0.0f;
    for (int32_t i = 0; i < n; ++i) {
      const bool f = !mFrequency.IsSettled(1.0f);
      const bool b = !mFeedback.IsSettled(1.0f);
      if (f) mFrequency.Advance(mFrequency.mStep);
      if (b) mFeedback.Advance(mFeedback.mStep);
      if (f) d = CombDelayFrames(mFrequency.mCurrent, 44100);
      // The loop gain is renewed only while the feedback moves; a frequency glide alone leaves it
      // at the value computed from the targets.
      if (b) t = CombLoopGain(f ? mFrequency.mCurrent : mFrequency.mTarget, mFeedback.mCurrent);
      s += 1.0f / float(n);
      const float delay = mPrevious + (d - mPrevious) * s;
      // Adding the ring's length keeps the position positive, so the cast rounds down. Write
      // position 0 and delay 234.5 give 16149.5: k is 16149 and the phase 0.5.
      const float pos = float(mWrite) - delay + 16384.0f;
      const int32_t k = int32_t(pos);
      const float phase = pos - float(k);
      float* channels[2] = {&block.mLeft[size_t(i)], &block.mRight[size_t(i)]};
      for (int c = 0; c < 2; ++c) {
        const float x = *channels[c];
        const float v = Read(mRings[c], k, phase);
        mRings[c][size_t(mWrite)] = v * t + x;
        *channels[c] = v * mWet + x * mDry;
      }
      // While the frequency moves, each frame glides from the delay of the frame before; otherwise
      // the whole block glides from the delay the last block left.
      if (f) mPrevious = d;
      mWrite = (mWrite + 1) & 16383;
    }
    mPrevious = d;
  }
  TRampable<float> mFrequency;
  TRampable<float> mFeedback;
  float mWet = 1.0f;
  float mDry = 0.0f;
  // Starting from 0, the first block sweeps the delay up to its tuning.
  float mPrevious = 0.0f;
  int32_t mWrite = 0;
  std::vector<float> mRings[2] = {std::vector<float>(16384), std::vector<float>(16384)};
};

}  // namespace VelmoraTest

}  // namespace velmora
