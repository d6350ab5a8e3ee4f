/*
 * Runs each channel through a chain of one-state all-passes whose break frequency follows an LFO,
 * and mixes the result with the dry input. Parameter notices set ramp targets, LFO settings or the
 * sweep limits; Process then reads these frame by frame. The limits are kept in hertz and derived
 * again as fractions of half the sample rate when either limit or the rate changes.
 */
#include "devices/modulation_character/Phaser2DspDevice.h"

#include <algorithm>
#include <cmath>

#include "devices/modulation_character/Phaser2Device.h"
#include "dsp/library/CurveTables.h"

namespace velmora {

namespace {

int32_t PhaserBreakHz(float value) { return int32_t(ExpCurveLookup(value) * 19980.0 + 20.0); }

// One chain's output for the input x and break coefficient a.
inline double RunAllPassChain(double* states, int32_t stages, double a, double x) {
  // Starting from x, a chain of no stages would pass its input through.
  double y = x;
  for (int32_t k = 0; k < stages; ++k) {
    // A single state per stage holds both the past input and the past output. With a = 0.5 and an
    // empty state, an input of 1 gives -0.5 and stores 0.75, which comes out on the next frame.
    y = states[k] - a * x;
    states[k] = a * y + x;
    x = y;
  }
  return y;
}

}  // namespace

TPhaser2DspDevice::TPhaser2DspDevice(TPhaser2Device* device)
    : TLfoDspDevice(device, 1), mpModel(device) {
  // The tables come first, since PhaserBreakHz looks them up as soon as a Floor or Ceiling value
  // is delivered.
  InitCurveLookupTables();
  RegisterRamp(&mFeedback, 3);
  RegisterRamp(&mDepth, 3);
  for (TFilterDeviceParameter* pParameter :
       {mpModel->mpFloor.Get(), mpModel->mpCeilling.Get(), mpModel->mpRate.Get(),
        mpModel->mpDepth.Get(), mpModel->mpFeedback.Get(), mpModel->mpDephase.Get(),
        mpModel->mpReset.Get(), mpModel->mpStages.Get()}) {
    pParameter->AudioValueObservable().AddObserver(this, &TPhaser2DspDevice::OnParameterChanged);
  }
  Reset();
  SampleRateChanged(SampleRate());
}

TPhaser2DspDevice::~TPhaser2DspDevice() = default;

void TPhaser2DspDevice::OnParameterChanged(TObservable* sender, TNotificationKind kind) {
  float value = 0.0f;
  TFilterDeviceParameter* pParameter = DeliveredParameter(sender, kind, value);
  if (!pParameter) {
    return;
  }
  const TPhaser2Device& model = *mpModel;
  if (pParameter == model.mpFloor.Get()) {
    mFloorHz = PhaserBreakHz(value);
    UpdateSweepRange();
  } else if (pParameter == model.mpCeilling.Get()) {
    mCeilingHz = PhaserBreakHz(value);
    UpdateSweepRange();
  } else if (pParameter == model.mpRate.Get()) {
    SetRate(value);
  } else if (pParameter == model.mpDepth.Get()) {
    mDepth.SetTarget(value);
  } else if (pParameter == model.mpFeedback.Get()) {
    // The range's own ends stay as they are; beyond them the chain would
    // run away.
    mFeedback.SetTarget(WithinRange(*pParameter, value));
  } else if (pParameter == model.mpDephase.Get()) {
    SetPhaseOffset(value);
  } else if (pParameter == model.mpReset.Get()) {
    TakeReset(*pParameter, value);
  } else if (pParameter == model.mpStages.Get()) {
    // The limit to 1 .. 36 also keeps the stage index inside the state arrays, which hold
    // kMaxStages entries.
    SetStages(int32_t(std::lround(WithinRange(*pParameter, value))));
  }
}

// Going from 6 to 8 stages copies state 5 into 6 and then 7. Stages dropped by a lower count keep
// stale states, which this copy overwrites before they run again.
void TPhaser2DspDevice::SetStages(int32_t stages) {
  // New stages start from the last running one's state: no step.
  for (int32_t k = std::max(mStages, 1); k < stages; ++k) {
    mLeftStates[k] = mLeftStates[k - 1];
    mRightStates[k] = mRightStates[k - 1];
  }
  mStages = stages;
}

// At 48000 Hz, 20 and 20000 Hz become 0.00083 and 0.8333, so mRange is 0.8325. Both are set
// together because the range is relative to the floor.
void TPhaser2DspDevice::UpdateSweepRange() {
  const double half = double(SampleRate()) * 0.5;
  mFloor = double(mFloorHz) / half;
  mRange = double(mCeilingHz) / half - mFloor;
}

void TPhaser2DspDevice::SampleRateChanged(int32_t rate) {
  UpdateSweepRange();
  SetupLfos(0.0);
}

void TPhaser2DspDevice::Reset() {
  std::fill(std::begin(mLeftStates), std::end(mLeftStates), 0.0);
  std::fill(std::begin(mRightStates), std::end(mRightStates), 0.0);
  // The last outputs feed the next frame, so leaving them would let the old sound back into the
  // cleared chain.
  mLastLeft = 0.0;
  mLastRight = 0.0;
  SetupLfos(0.0);
}

void TPhaser2DspDevice::Process(float* left, float* right, int32_t frames) {
  const float factor = DspSampleRateFactor();
  TRampable<float>* const ramps[] = {&mFeedback, &mDepth};
  TBlockRamps block(ramps, factor);
  const int32_t stages = mStages;
  double sumLeft = 0.0;
  double sumRight = 0.0;
  for (int32_t i = 0; i < frames; ++i) {
    block.Advance();
    const double feedback = block.Value(mFeedback);
    const float depth = block.Value(mDepth);
    // The LFO's -1 .. 1 becomes 0 .. 1 of the range above the floor. At its centre, with the full
    // sweep at 48000 Hz, the break is 0.417 and the coefficient below 0.411. A positive break
    // keeps the coefficient between -1 and 1, which each stage needs to stay stable.
    const double breakLeft = (mLeftLfo.Next() + 1.0) * mRange * 0.5 + mFloor;
    const double breakRight = (mRightLfo.Next() + 1.0) * mRange * 0.5 + mFloor;
    const double aLeft = (1.0 - breakLeft) / (breakLeft + 1.0);
    const double aRight = (1.0 - breakRight) / (breakRight + 1.0);
    const double inLeft = left[i];
    const double inRight = right[i];
    // Feedback uses the output of the frame before, as the chain can't take its own present output
    // as input.
    mLastLeft = RunAllPassChain(mLeftStates, stages, aLeft, inLeft + feedback * mLastLeft);
    mLastRight = RunAllPassChain(mRightStates, stages, aRight, inRight + feedback * mLastRight);
    const double dry = double(1.0f - depth);
    left[i] = float(dry * inLeft + double(depth) * mLastLeft);
    right[i] = float(dry * inRight + double(depth) * mLastRight);
    sumLeft += left[i];
    sumRight += right[i];
  }
  AdvanceTrackedPhase(frames);
  if (CarriesSound(sumLeft, sumRight)) {
    MarkProducedSignal();
  }
}

}  // namespace velmora
