/*
 * Records the input into two capture buffers and replays their beginning, with one counter for the
 * place in the cycle and one for the place in the segment. When a segment is used up, StartSegment
 * picks the next length, opens a new cycle if the old one is over, and sets up the crossfade.
 * Parameter deliveries only store values, set ramp targets or reset the counters; lengths are
 * worked out in StartSegment alone.
 */
#include "devices/compatibility/StutterDspDevice.h"

#include <algorithm>
#include <cmath>

#include "devices/compatibility/CompatibilityFrame.h"
#include "devices/compatibility/StutterDevice.h"
#include "player/engine/PlayerEngine.h"

namespace velmora {

int32_t StutterBufferSize(int32_t sampleRate) {
  return std::max(int32_t(double(sampleRate) * 1.875),
                  TruncateToInt(float(sampleRate) * 0.001f * 1000.0f));
}

int32_t StutterAlignmentOffset(const TStutterTime& time, int32_t frameIndex) {
  const int64_t position = int64_t(double(frameIndex) + time.mSongPosition);
  const int64_t beat = int64_t(double(time.mLinesPerBeat) * time.mFramesPerLine);
  if (beat <= 0) {
    return 0;
  }
  // Takes the boundary strictly after the position: with a beat of 22050 frames, position 50000
  // gives 66150 - 50000 = 16150, while 44100, itself on a beat, gives a whole beat and not 0.
  const int64_t offset = (position / beat + 1) * beat - position;
  return offset > 0 ? int32_t(std::min<int64_t>(offset, INT32_MAX)) : 0;
}

TStutterDspDevice::TStutterDspDevice(TStutterDevice* device)
    : TDspDevice(device, CompatibilityDeviceRow(u"TStutterDevice").mGateMode), mpModel(device) {
  for (TRampable<float>* pRamp : {&mDry, &mWet}) {
    pRamp->SetCurrentAndTarget(1.0f);
    pRamp->SetStep(1.0f / 256.0f);
    RegisterRamp(pRamp, 3);
  }
  AllocateBuffers();
  ResetStutter();
  for (TFilterDeviceParameter* pParameter :
       {static_cast<TFilterDeviceParameter*>(mpModel->mpDivisor.Get()),
        static_cast<TFilterDeviceParameter*>(mpModel->mpBuffer.Get()), mpModel->mpWet.Get(),
        mpModel->mpDry.Get(), mpModel->mpMode.Get()}) {
    pParameter->AudioValueObservable().AddObserver(this, &TStutterDspDevice::OnParameterChanged);
  }
}

TStutterDspDevice::~TStutterDspDevice() = default;

void TStutterDspDevice::OnParameterChanged(TObservable* sender, TNotificationKind kind) {
  float value = 0.0f;
  const TFilterDeviceParameter* pParameter = DeliveredParameter(sender, kind, value);
  if (!pParameter) {
    return;
  }
  if (pParameter == mpModel->mpDivisor.Get()) {
    mDivisor = std::clamp(value, 1.0f, 16.0f);
    if (mDivisor <= 1.0f) {
      ResetStutter();
    }
  } else if (pParameter == mpModel->mpBuffer.Get()) {
    mBuffer = std::clamp(value, 0.0f, 1.0f);
  } else if (pParameter == mpModel->mpWet.Get()) {
    mWet.SetTarget(value);
  } else if (pParameter == mpModel->mpDry.Get()) {
    mDry.SetTarget(value);
  } else if (pParameter == mpModel->mpMode.Get()) {
    mMode = std::clamp(RoundHalfAwayFromZero(value), 0, 1);
    ResetStutter();
  }
}

void TStutterDspDevice::AllocateBuffers() {
  const int32_t size = StutterBufferSize(SampleRate());
  if (size != mBufferSize) {
    mBufferSize = size;
    mLeftBuffer.assign(size_t(size) + 1, 0.0f);
    mRightBuffer.assign(size_t(size) + 1, 0.0f);
  }
  SetTailLength(mBufferSize);
}

void TStutterDspDevice::SampleRateChanged(int32_t /*rate*/) {
  // The reset makes the next frame restart both positions at 0, so no old position can index
  // buffers that have become shorter.
  ResetStutter();
  AllocateBuffers();
}

// Both positions stand at their lengths, so the next frame enters StartSegment and opens a cycle.
// The previous segment then counts as 1 frame of a 1-frame cycle, which is what turns the
// crossfade off.
void TStutterDspDevice::ResetStutter() {
  mCycleLength = 1;
  mSegmentLength = 1;
  mCyclePosition = 1;
  mSegmentPosition = 1;
  mPreviousSegmentLength = 0;
  mFadeLength = 0;
  mFadeFrames = 0;
}

// Free mode cuts to whole milliseconds first: a buffer value of 0.5 gives 250.75, hence 250 ms or
// 11025 frames at 44100. Sync mode divides the beat: tempo 120 with 4 divisions gives 44100 / 8,
// cut to 5512. A tempo of 0 counts as 4 beats per second, which avoids dividing by zero.
int32_t TStutterDspDevice::NewCycleLength() const {
  const int32_t rate = SampleRate();
  double length = 0.0;
  if (mMode == kFree) {
    const int32_t ms = TruncateToInt(StutterFreeCycleMs(mBuffer));
    length = double(ms) * (double(rate) * 0.001);
  } else {
    float beatsPerSecond = mTime.mTempo * (1.0f / 60.0f);
    if (beatsPerSecond == 0.0f) {
      beatsPerSecond = 4.0f;
    }
    length = double(float(rate) / (float(StutterSyncDivisions(mBuffer)) * beatsPerSecond));
  }
  // NaN goes to the shortest with the clamp below.
  const double held = length >= 2.0 ? std::min(length, double(mBufferSize)) : 2.0;
  return int32_t(held);
}

void TStutterDspDevice::StartSegment(int32_t frameIndex) {
  mDivisorSnapshot = mDivisor;
  mPreviousSegmentLength = mSegmentLength;
  mSegmentPosition = 0;
  const int32_t oldCycleLength = mCycleLength;
  bool fade = true;
  if (mCyclePosition >= mCycleLength) {
    // A cycle played as a single segment has no recorded sound past its end, so there is nothing
    // to fade out.
    fade = mPreviousSegmentLength < oldCycleLength;
    mCyclePosition = 0;
    mCycleLength = NewCycleLength();
  }
  const bool sync = mMode == kSync;
  if (mCyclePosition > 0) {
    if (sync && mDivisorSnapshot > 1.0f) {
      mSegmentLength = TruncateToInt(float(mCycleLength) / mDivisorSnapshot);
    }
    // The last segment absorbs what the division leaves over: a cycle of 1000 at divisor 2.5 has
    // segments of 400, and at position 400 the rest of 600 is below 800, so one segment of 600
    // closes the cycle.
    const int32_t rest = mCycleLength - mCyclePosition;
    if (2 * mSegmentLength >= rest) {
      mSegmentLength = rest;
    }
  } else {
    const int32_t offset = sync ? StutterAlignmentOffset(mTime, frameIndex) : 0;
    if (mDivisorSnapshot > 1.0f) {
      mSegmentLength = TruncateToInt(float(mCycleLength) / mDivisorSnapshot);
      if (sync) {
        // What is left before the beat once whole cycles are taken out. A small rest stretches
        // this cycle, a large one becomes an unrepeated cycle of its own. Offset 16150 with cycle
        // 5512 and segments of 1378 gives 5126, not below 2756, and leaves 11024 frames, two whole
        // cycles.
        const int32_t g = offset % mCycleLength;
        if (g < 2 * mSegmentLength) {
          // Every index stays inside the buffers.
          mCycleLength = std::min(mCycleLength + g, mBufferSize);
        } else {
          mSegmentLength = g;
          mCycleLength = g;
        }
      }
    } else if (sync) {
      mSegmentLength = offset % mCycleLength;
      mCycleLength = mSegmentLength;
    } else {
      mSegmentLength = mCycleLength;
    }
  }
  if (!fade) {
    mFadeLength = 0;
    mFadeFrames = 0;
    return;
  }
  // The fade-out reads on past the previous segment's end; at a new cycle, the sound there reaches
  // only as far as the old cycle recorded.
  const int32_t limit = mCyclePosition > 0 ? mBufferSize : oldCycleLength;
  mFadeLength = std::min(mSegmentLength, limit - mPreviousSegmentLength);
  if (mFadeLength <= 0) {
    mFadeFrames = 0;
    return;
  }
  const float phi = 3.14159265358979f / (4.0f * float(mFadeLength));
  const float c = std::cos(phi);
  const float s = std::sin(phi);
  mFadeOut = c;
  mFadeIn = s;
  mRotateA = c * c - s * s;
  mRotateB = 2.0f * s * c;
  mFadeFrames = mFadeLength;
}

void TStutterDspDevice::Process(float* left, float* right, int32_t frames) {
  if (const TPlayerEngine* pEngine = Engine()) {
    const TAudioTimeInfo& info = pEngine->TimeInfo(0);
    mTime = {info.mSamplePosition, info.mTempo, info.mLinesPerBeat, pEngine->FramesPerLine()};
  } else {
    mTime = TStutterTime();
  }
  const float factor = DspSampleRateFactor();
  const int32_t n = mBufferSize;
  for (int32_t i = 0; i < frames; ++i) {
    if (!mDry.IsSettled(factor)) {
      mDry.Advance(factor * mDry.mStep);
    }
    if (!mWet.IsSettled(factor)) {
      mWet.Advance(factor * mWet.mStep);
    }
    if (mSegmentPosition >= mSegmentLength) {
      StartSegment(i);
    }
    const int32_t writeIndex = mCyclePosition % n;
    // Kept aside because left and right are overwritten in place. Storing comes before reading: in
    // a cycle's first segment both positions agree, and the frame read is the one just written.
    const float inLeft = left[i];
    const float inRight = right[i];
    mLeftBuffer[size_t(writeIndex)] = inLeft;
    mRightBuffer[size_t(writeIndex)] = inRight;
    float outLeft = mLeftBuffer[size_t(mSegmentPosition)];
    float outRight = mRightBuffer[size_t(mSegmentPosition)];
    if (mFadeFrames > 0) {
      const size_t oldIndex = size_t((mSegmentPosition + mPreviousSegmentLength) % n);
      outLeft = mFadeOut * mLeftBuffer[oldIndex] + mFadeIn * outLeft;
      outRight = mFadeOut * mRightBuffer[oldIndex] + mFadeIn * outRight;
      const float fadeIn = mRotateA * mFadeIn + mRotateB * mFadeOut;
      mFadeOut = mRotateA * mFadeOut - mRotateB * fadeIn;
      mFadeIn = fadeIn;
      --mFadeFrames;
    }
    left[i] = outLeft * mWet.mCurrent + inLeft * mDry.mCurrent;
    right[i] = outRight * mWet.mCurrent + inRight * mDry.mCurrent;
    ++mSegmentPosition;
    ++mCyclePosition;
  }
}

}  // namespace velmora
