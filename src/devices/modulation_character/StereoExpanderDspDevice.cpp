/*
 * Changes the stereo width of each frame and then splits the result at a crossover to turn over
 * the left channel's upper band. Parameter deliveries set ramp targets that Process follows, while
 * the mono mix choice is taken over at once. The filter keeps its state between blocks and runs
 * even while the surround is off, so both channels have to be ticked once in each frame, whichever
 * branch is taken.
 */
#include "devices/modulation_character/StereoExpanderDspDevice.h"

#include "devices/modulation_character/StereoExpanderDevice.h"
#include "dsp/library/CurveTables.h"

namespace velmora {

TStereoExpanderDspDevice::TStereoExpanderDspDevice(TStereoExpanderDevice* device)
    : TDspDevice(device, 0), mpModel(device) {
  // Starts at the neutral width, which Process copies through without any arithmetic.
  mWidth.SetCurrentAndTarget(0.5f);
  RegisterRamp(&mSurround, 3);
  RegisterRamp(&mWidth, 3);
  for (TFilterDeviceParameter* pParameter :
       {mpModel->mpStereoWidth.Get(), mpModel->mpSurroundWidth.Get()}) {
    pParameter->AudioValueObservable().AddObserver(this,
                                                   &TStereoExpanderDspDevice::OnParameterChanged);
  }
  mpModel->mMonoMixMode.AddObserver(this, &TStereoExpanderDspDevice::OnMixModeChanged);
}

TStereoExpanderDspDevice::~TStereoExpanderDspDevice() = default;

void TStereoExpanderDspDevice::OnParameterChanged(TObservable* sender, TNotificationKind kind) {
  float value = 0.0f;
  // The null tests let a notification that delivers no parameter value pass without effect.
  const TFilterDeviceParameter* pParameter = DeliveredParameter(sender, kind, value);
  if (pParameter && pParameter == mpModel->mpStereoWidth.Get()) {
    mWidth.SetTarget(value);
  } else if (pParameter && pParameter == mpModel->mpSurroundWidth.Get()) {
    mSurround.SetTarget(value);
  }
}

void TStereoExpanderDspDevice::OnMixModeChanged(TObservable* sender, TNotificationKind kind) {
  // There is no ramp for this choice, and it matters only while the width is below 0.5.
  if (IsValueDelivery(kind)) {
    mMonoMixMode = int32_t(mpModel->mMonoMixMode.Value());
  }
}

void TStereoExpanderDspDevice::Process(float* left, float* right, int32_t frames) {
  const float factor = DspSampleRateFactor();
  // Decided once per block: a ramp that settles midway is still followed to the block's end, and a
  // settled one costs no stepping.
  const bool widthMoves = !mWidth.IsSettled(factor);
  const bool surroundMoves = !mSurround.IsSettled(factor);
  // A surround that starts from nothing starts from a quiet filter.
  if (surroundMoves && mSurround.mTarget > 0.0f && mSurround.mCurrent == 0.0f) {
    mSurroundFilter.Reset();
  }
  const float widthStep = factor * mWidth.mStep;
  const float surroundStep = factor * mSurround.mStep;
  const double rate = double(SampleRate());
  for (int32_t i = 0; i < frames; ++i) {
    float c = mWidth.mTarget;
    if (widthMoves) {
      // Read before advancing, so the first frame of a change still uses the old value.
      c = mWidth.mCurrent;
      mWidth.Advance(widthStep);
    }
    float s = mSurround.mTarget;
    if (surroundMoves) {
      s = mSurround.mCurrent;
      mSurround.Advance(surroundStep);
    }
    const float l = left[i];
    const float r = right[i];
    float l1;
    float r1;
    if (c == 0.5f) {
      // The formulas' rounding would move a quiet channel beside a loud one.
      l1 = l;
      r1 = r;
    } else if (c > 0.5f) {
      // Keeps the sum of the channels and scales their difference by 4c - 1, from 1 at c = 0.5 to
      // 3 at c = 1. With l = 1, r = 0 and c = 0.75 the result is 1.5 and -0.5.
      const float d = r - l;
      l1 = (l - d) * c + (1.0f - c) * r;
      r1 = (r + d) * c + (1.0f - c) * l;
    } else {
      // Stretches the lower half of the range to 0 to 1: at 0 one channel replaces the other
      // completely, and near 1 both are almost unchanged.
      const float k = 2.0f * c;
      switch (mMonoMixMode) {
        case TAudioTypes::kChannelLeft:
          l1 = l;
          r1 = (1.0f - k) * l + k * r;
          break;
        case TAudioTypes::kChannelRight:
          l1 = (1.0f - k) * r + k * l;
          r1 = r;
          break;
        default: {
          // Runs from 0.5, where both outputs are the average, up towards 1. With l = 1, r = 0 and
          // c = 0.25 the outputs are 0.75 and 0.25.
          const float f = c + 0.5f;
          l1 = (1.0f - f) * r + f * l;
          r1 = (1.0f - f) * l + f * r;
          break;
        }
      }
    }
    if (s > 0.0f) {
      mSurroundFilter.Design(0, 22050.0 * ExpCurveLookup(1.0 - double(s)), rate, 0.0, 0.0);
      const double yl = mSurroundFilter.Tick(0, l1);
      const double yr = mSurroundFilter.Tick(1, r1);
      // Low band minus high band: if l1 is 0.8 and yl is 0.5, the high band is 0.3 and the output
      // 0.2.
      left[i] = float(yl - (double(l1) - yl));
      // Here the bands are added again, so the right channel keeps its signal apart from rounding.
      right[i] = float((double(r1) - yr) + yr);
    } else {
      // The filter keeps following, so a surround switched on starts in step.
      mSurroundFilter.Design(0, (1.0 - double(s)) * 22050.0, rate, 0.0, 0.0);
      mSurroundFilter.Tick(0, l1);
      mSurroundFilter.Tick(1, r1);
      left[i] = l1;
      right[i] = r1;
    }
  }
}

// Clears only the filter's memory; the width and surround ramps keep their positions.
void TStereoExpanderDspDevice::Reset() { mSurroundFilter.Reset(); }

}  // namespace velmora
