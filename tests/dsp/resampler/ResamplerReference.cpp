/*
 * Renders one voice a frame at a time, reduces four-times oversampled output and generates sample
 * data, giving tests an independent result to compare with. Kernel forms the gains and takes a
 * sample value from Point, then lets Move advance the position and decide about looping or ending.
 * Positions are signed 32.32 fixed point, frame index above and fraction below. The caller's
 * TResamplerState carries position, direction, loop flags and ramps from block to block, while
 * TDecimator keeps its own input history between calls.
 */
#include "ResamplerReference.h"

#include <algorithm>

namespace velmora {

namespace ResamplerReference {

namespace {

int64_t Index(int64_t position) { return position >> 32; }

// Keeps the fraction, so a wrapped voice stays in phase. The shift goes through uint64_t to be
// well defined for a negative index.
void SetIndex(int64_t& position, int64_t index) {
  position = int64_t(uint64_t(index) << 32) | (position & 0xffffffffll);
}

bool ValidLoop(const TResamplerState& s) {
  const bool loop = s.mLoopMode == TAudioTypes::TLoopMode::kForward || s.mLoopMode == TAudioTypes::TLoopMode::kBackward ||
                    s.mLoopMode == TAudioTypes::TLoopMode::kPingPong;
  return loop && s.mLoopStart >= 0 &&
         s.mLoopStart < s.mLoopEnd && s.mLoopEnd <= s.mNumFrames;
}

float Point(const TResampler& r, const float* s, int64_t position, int32_t n,
            TAudioTypes::TSampleInterpolationMode mode) {
  const int32_t i = int32_t(Index(position));
  // The top 12 bits of the fraction pick one of 4096 table rows: a fraction of 0.25 gives row
  // 1024.
  const uint32_t k = uint32_t(position) >> 20;
  switch (mode) {
    case TAudioTypes::TSampleInterpolationMode::kNone:
      return s[i];
    case TAudioTypes::TSampleInterpolationMode::kLinear:
      return (s[i + 1] - s[i]) * r.LinearTable()[k] + s[i];
    case TAudioTypes::TSampleInterpolationMode::kCubic:
      return r.CubicTable(0)[k] * s[i - 1] + r.CubicTable(1)[k] * s[i] +
             r.CubicTable(2)[k] * s[i + 1] + r.CubicTable(3)[k] * s[i + 2];
    default: {
      // Sixteen running sums of every sixteenth tap, then halved pairwise:
      // the order fixes every bit of the result.
      float sums[16] = {};
      for (int tap = 0; tap < 64; ++tap) {
        // The 64 taps span i - 31 to i + 32; clamping repeats the outer guard frames instead of
        // leaving the storage.
        const int64_t frame = std::clamp<int64_t>(int64_t(i) - 31 + tap, -1, int64_t(n) + 1);
        sums[tap % 16] += s[frame] * r.SincRow(int(k))[tap];
      }
      for (int half = 8; half >= 1; half /= 2) {
        for (int lane = 0; lane < half; ++lane) sums[lane] += sums[lane + half];
      }
      return sums[0];
    }
  }
}

// Closes a fixed share of the remaining distance: from 0 to 1 with a share of 0.1 the value goes
// 0.1, then 0.19.
void StepOnePole(TRampable<float>& ramp, float factor) {
  ramp.mCurrent = ramp.mCurrent + (factor * ramp.mStep) * (ramp.mTarget - ramp.mCurrent);
}

void StepLinear(TLinearRampable<float>& ramp) {
  if (ramp.mRemainingSteps > 0) {
    ramp.mRemainingSteps -= 1;
    ramp.mValue += ramp.mIncrement;
    // Landing on the target drops the rounding error gathered by the increments.
    if (ramp.mRemainingSteps == 0) ramp.mValue = ramp.mTarget;
  }
}

// Applies one step and the loop rule; true when the sample ended.
bool Move(TResamplerState& s) {
  int64_t& p = s.mPosition;
  const int64_t step = s.mStep;
  const int64_t n = s.mNumFrames;
  const int64_t ls = s.mLoopStart;
  const int64_t le = s.mLoopEnd;
  const TAudioTypes::TLoopMode mode = ValidLoop(s) ? s.mLoopMode : TAudioTypes::TLoopMode::kOff;
  if (mode == TAudioTypes::TLoopMode::kOff) {
    if (!s.mBackwards) {
      p += step;
      return Index(p) >= n;
    }
    p -= step;
    return p < 0;
  }
  if (mode == TAudioTypes::TLoopMode::kForward) {
    if (!s.mBackwards) {
      p += step;
      int64_t i = Index(p);
      if (i >= le) {
        // In a loop from 500 to 2500, index 2501 becomes 501. A step longer than the loop can
        // still land past the end and is held at the last loop frame.
        i -= le - ls;
        if (i >= le) i = le - 1;
        SetIndex(p, std::clamp<int64_t>(i, 0, n - 1));
      }
      return false;
    }
    p -= step;
    if (s.mLoopEntered) {
      if (Index(p) <= ls) s.mBackwards = false;
      // A step that went below frame 0 is undone, so the next read stays in the data.
      if (Index(p) < 0) p += step;
      return false;
    }
    return Index(p) < 0;
  }
  // A voice moving forwards below the loop start is on its way into the
  // loop: only a backwards move tests the loop start.
  const bool backwards = s.mBackwards;
  p += backwards ? -step : step;
  const int64_t i = Index(p);
  if (mode == TAudioTypes::TLoopMode::kBackward) {
    if (i >= le) {
      // Passing the loop end only turns the voice round; the position is pulled back only if it
      // left the sample data.
      if (i >= n) SetIndex(p, n - 1);
      s.mBackwards = true;
    } else if (backwards && i < ls) {
      if (s.mLoopEntered) {
        // In a loop from 100 to 300, index 98 becomes 298; max holds a step longer than the loop
        // at the loop start.
        SetIndex(p, std::max(i + (le - ls), ls));
        s.mBackwards = true;
      } else if (i < 0) {
        return true;
      }
    }
    return false;
  }
  // The turn comes after index le, not at it, unless le equals n and frame le is no longer data.
  if (i > le || i >= n) {
    if (i >= n) SetIndex(p, n - 1);
    s.mBackwards = true;
  } else if (backwards && i <= ls) {
    if (s.mLoopEntered) {
      SetIndex(p, std::max<int64_t>(i, 0));
      // A pending release takes effect at this turn, so the voice then plays forwards to the end
      // of the sample.
      if (s.mLoopReleasePending) s.mLoopMode = TAudioTypes::TLoopMode::kOff;
      s.mBackwards = false;
    } else if (p < 0) {
      SetIndex(p, 0);
      return true;
    }
  }
  return false;
}

}  // namespace

int32_t Kernel(const TResampler& resampler, TResamplerState& s, float* left, float* right,
               int32_t frames, TAudioTypes::TSampleInterpolationMode mode, bool ramping, bool stereo) {
  // Oversampled blocks are rendered in whole groups of four, 7 frames becoming 8, so the output
  // buffers need room for the rounded count.
  const int32_t count = s.mOversampling ? (frames + 3) / 4 * 4 : frames;
  // Loop entry is settled once, from the span the block would cover: from frame 400 at step 1.0,
  // 128 frames reach 528 and enter a loop starting at 500.
  if (ValidLoop(s) && !s.mLoopEntered && count > 0) {
    const int64_t distance = int64_t(count) * s.mStep;
    const int64_t a = Index(s.mPosition);
    const int64_t b = Index(s.mBackwards ? s.mPosition - distance : s.mPosition + distance);
    if (!(std::max(a, b) < s.mLoopStart || std::min(a, b) > s.mLoopEnd)) s.mLoopEntered = true;
  }
  s.mEndReached = false;
  const float factor = DspSampleRateFactor();
  const float* channel1 = stereo ? s.mpRightData : s.mpLeftData;
  for (int32_t frame = 0; frame < count; ++frame) {
    // With oversampling the ramps move once per group of four, which is once per decimated frame.
    if (ramping && (!s.mOversampling || frame % 4 == 0)) {
      StepOnePole(s.mVolumeRamp, factor);
      StepOnePole(s.mFadeRamp, factor);
      StepLinear(s.mModulationVolumeRamp);
      StepOnePole(s.mPanRamp.mLeft, factor);
      StepOnePole(s.mPanRamp.mRight, factor);
      StepLinear(s.mModulationPanRamp.mLeft);
      StepLinear(s.mModulationPanRamp.mRight);
    }
    const float base = s.mVolumeRamp.mCurrent * s.mVolume * s.mFadeRamp.mCurrent *
                       s.mModulationVolumeRamp.mValue;
    const float gainLeft =
        s.mPanRamp.mLeft.mCurrent * s.mLeftGain * s.mModulationPanRamp.mLeft.mValue * base;
    const float gainRight =
        s.mPanRamp.mRight.mCurrent * s.mRightGain * s.mModulationPanRamp.mRight.mValue * base;
    const float value0 = Point(resampler, s.mpLeftData, s.mPosition, s.mNumFrames, mode);
    const float value1 =
        stereo ? Point(resampler, channel1, s.mPosition, s.mNumFrames, mode) : value0;
    left[frame] = value0 * gainLeft;
    right[frame] = value1 * gainRight;
    // The frame on which the sample ends is written but not counted: 100 frames played from 0 at
    // step 1.0 return 99.
    if (Move(s)) {
      s.mEndReached = true;
      return frame;
    }
  }
  return std::max(count, 0);
}

// Works in place: output g is written after inputs up to 4g + 3 are read, so no unread input is
// lost. Inputs beyond the last whole group are dropped and do not reach the history.
void TDecimator::Process(float* samples, int32_t count) {
  const double* taps = TResamplerDecimator::SharedTaps();
  for (int32_t g = 0; g < count / 4; ++g) {
    for (int j = 0; j < 4; ++j) {
      mInputs.erase(mInputs.begin());
      mInputs.push_back(samples[4 * g + j]);
    }
    double sum = 0.0;
    // mInputs runs from oldest to newest, so taps[0] weighs the newest input.
    for (int m = 0; m < 64; ++m) sum += taps[m] * mInputs[size_t(63 - m)];
    samples[g] = float(sum);
  }
}

TSampleData::TSampleData(int32_t frames, int channels, uint32_t seed)
    : mFrames(frames), mChannels(channels) {
  uint32_t x = seed * 2654435761u + 12345u;
  for (int c = 0; c < channels; ++c) {
    mStorage.emplace_back(new float[size_t(frames) + 3]);
    for (int32_t i = 0; i < frames; ++i) {
      x = x * 1664525u + 1013904223u;
      // The 24 bits left by the shift map to -30000 up to just below 30000. x runs on across
      // channels, so their data differs, while an equal seed repeats it.
      Channel(c)[i] = float(int32_t(x >> 8) - (1 << 23)) / float(1 << 23) * 30000.0f;
    }
  }
  FillGuardFrames(TAudioTypes::TLoopMode::kOff, 0, 0);
}

void TSampleData::FillGuardFrames(TAudioTypes::TLoopMode loopMode, int32_t loopStart, int32_t loopEnd) {
  const int32_t n = mFrames;
  for (int c = 0; c < mChannels; ++c) {
    float* s = Channel(c);
    s[-1] = s[0];
    s[n] = s[n - 1];
    s[n + 1] = s[n - 1];
    if (loopMode == TAudioTypes::TLoopMode::kForward || loopMode == TAudioTypes::TLoopMode::kBackward) {
      if (loopStart == 0) s[-1] = s[loopEnd - 1];
      // Frames past the sample continue from the loop start: with n = 100 and a loop from 20 to
      // 99, frame 100 takes frame 21 and frame 101 takes frame 22.
      if (loopEnd > n - 2) {
        s[n] = s[(loopStart + n - loopEnd) % n];
        s[n + 1] = s[(loopStart + n - loopEnd + 1) % n];
      }
    }
  }
}

// The state only borrows the storage, so this object must outlive any rendering with it.
void TSampleData::Attach(TResamplerState& state) const {
  state.mNumChannels = mChannels;
  state.mNumFrames = mFrames;
  state.mpLeftData = Channel(0);
  state.mpRightData = mChannels > 1 ? Channel(1) : nullptr;
}

}  // namespace ResamplerReference

}  // namespace velmora
