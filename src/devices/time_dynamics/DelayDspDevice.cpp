/*
 * Runs the stereo echo on the audio. Parameter notifications arrive in OnParameterChanged, which
 * either sets a ramp target or stores a delay setting and calls Recompute to turn it into frames.
 * Process then picks one of four versions of the sample loop, depending on whether a ramp is
 * moving and whether the dry signal is muted. Line capacity has to be set before delays are
 * computed, and TickStarted recomputes them when the engine's line length changes.
 */
#include "devices/time_dynamics/DelayDspDevice.h"

#include <algorithm>
#include <cmath>

#include "devices/time_dynamics/DelayDevice.h"
#include "devices/time_dynamics/LineSyncedTime.h"
#include "player/engine/PlayerEngine.h"

namespace velmora {

namespace {

// Rounds to the nearest whole number, halves away from zero, so a stepped value that arrives as
// 2.999 gives 3 where a plain cast would give 2.
int32_t RoundedWhole(float value) { return int32_t(std::lround(value)); }

}  // namespace

TDelayDspDevice::TDelayDspDevice(TDelayDevice* device) : TDspDevice(device, 2), mpModel(device) {
  mLeft.mFeedback.SetCurrentAndTarget(0.15f);
  mRight.mFeedback.SetCurrentAndTarget(0.3f);
  mSend.SetCurrentAndTarget(1.0f);
  mLeft.mPan.SetPanningImmediately(0.0f);
  mRight.mPan.SetPanningImmediately(1.0f);
  mLeft.mDelayMs = 100;
  mRight.mDelayMs = 200;
  mLeft.mSyncTime = 1;
  mRight.mSyncTime = 3;
  for (TRampableBase* pRamp : std::initializer_list<TRampableBase*>{
           &mLeft.mFeedback, &mRight.mFeedback, &mSend, &mLeft.mPan, &mRight.mPan}) {
    RegisterRamp(pRamp, 3);
  }
  // Remembered so that TickStarted can tell when the line length changes.
  mFramesPerLine = EngineFramesPerLine(Engine());
  // Gives the lines their capacity and computes the first delays; until this call mCapacity is 0.
  SampleRateChanged(SampleRate());
  TDelayDevice& model = *mpModel;
  for (TFilterDeviceParameter* pParameter :
       {model.mpTrackSend.Get(), model.mpLDelay.Get(), model.mpRDelay.Get(),
        model.mpLFeedback.Get(), model.mpRFeedback.Get(),
        static_cast<TFilterDeviceParameter*>(model.mpLSetSyncedDelay.Get()),
        static_cast<TFilterDeviceParameter*>(model.mpRSetSyncedDelay.Get()),
        model.mpMuteDrySignal.Get(), model.mpLTapPan.Get(), model.mpRTapPan.Get(),
        model.mpLineSync.Get(), model.mpLSyncTime.Get(), model.mpRSyncTime.Get(),
        model.mpLSyncOffset.Get(), model.mpRSyncOffset.Get()}) {
    // Observers come last because attaching can already deliver a value, and the handler then
    // needs the lines sized and the starting values in place.
    pParameter->AudioValueObservable().AddObserver(this, &TDelayDspDevice::OnParameterChanged);
  }
}

TDelayDspDevice::~TDelayDspDevice() = default;

void TDelayDspDevice::OnParameterChanged(TObservable* sender, TNotificationKind kind) {
  float value = 0.0f;
  TFilterDeviceParameter* pParameter = DeliveredParameter(sender, kind, value);
  if (!pParameter) {
    return;
  }
  TDelayDevice& model = *mpModel;
  if (pParameter == model.mpTrackSend.Get()) {
    // Scales the 0 to 127 parameter to a gain: 127 gives 1.0 and 64 gives about 0.504.
    mSend.SetTarget(value * (1.0f / 127.0f));
  } else if (pParameter == model.mpLDelay.Get() || pParameter == model.mpRDelay.Get()) {
    TSide& side = pParameter == model.mpLDelay.Get() ? mLeft : mRight;
    // The cast drops the fraction, so 250.9 ms is kept as 250.
    side.mDelayMs = int32_t(value);
    Recompute(side);
  } else if (pParameter == model.mpLFeedback.Get()) {
    mLeft.mFeedback.SetTarget(value);
  } else if (pParameter == model.mpRFeedback.Get()) {
    mRight.mFeedback.SetTarget(value);
  } else if (pParameter == model.mpMuteDrySignal.Get()) {
    mMuteDry = value > 0.5f;
  } else if (pParameter == model.mpLTapPan.Get()) {
    mLeft.mPan.SetPanning(value);
  } else if (pParameter == model.mpRTapPan.Get()) {
    mRight.mPan.SetPanning(value);
  } else if (pParameter == model.mpLineSync.Get()) {
    mLineSync = value > 0.5f;
    Recompute(mLeft);
    Recompute(mRight);
  } else if (pParameter == model.mpLSyncTime.Get() || pParameter == model.mpRSyncTime.Get()) {
    TSide& side = pParameter == model.mpLSyncTime.Get() ? mLeft : mRight;
    side.mSyncTime = RoundedWhole(value);
    Recompute(side);
  } else if (pParameter == model.mpLSyncOffset.Get() || pParameter == model.mpRSyncOffset.Get()) {
    TSide& side = pParameter == model.mpLSyncOffset.Get() ? mLeft : mRight;
    side.mOffset = value;
    // Reached only by the two sync commands, since the branches above take every other observed
    // parameter.
    Recompute(side);
  } else if (kind == kNotifyAfterChange && !pParameter->IsNone()) {
    // The sync commands act on a change only, not when attached.
    if (pParameter == model.mpLSetSyncedDelay.Get()) {
      SetDelayFromLines(mLeft, *model.mpLDelay, int32_t(value));
    } else if (pParameter == model.mpRSetSyncedDelay.Get()) {
      SetDelayFromLines(mRight, *model.mpRDelay, int32_t(value));
    }
    // Puts the command back to rest so it can be given again. Should this send a notification of
    // its own, the IsNone test above stops it from acting.
    pParameter->SetNone();
  }
}

// Converts the lines to whole milliseconds, dropping the fraction, and holds the result to the
// delay parameter's range: 125.4 ms becomes 125 and 2600 ms becomes 2000. The side's own copy is
// set directly as well, so the recompute does not depend on a notification coming back from the
// parameter.
void TDelayDspDevice::SetDelayFromLines(TSide& side, TFilterDeviceParameter& delay, int32_t lines) {
  const int32_t ms = std::clamp(int32_t(LinesToMilliseconds(Engine(), lines)), 1, 2000);
  delay.SetValue(float(ms));
  side.mDelayMs = ms;
  Recompute(side);
}

// Passes both forms of the delay on, with mLineSync telling which applies. A sync time of 3 with
// an offset of -0.25 asks for 2.75 lines. The tail covers the longer side plus one frame, so
// delays of 4410 and 8820 frames give 8821.
void TDelayDspDevice::Recompute(TSide& side) {
  side.mDelayFrames = SyncedDelayFrames(mLineSync, float(side.mSyncTime) + side.mOffset,
                                        EngineFramesPerLine(Engine()), float(side.mDelayMs),
                                        SampleRate(), mCapacity);
  SetTailLength(std::max(mLeft.mDelayFrames, mRight.mDelayFrames) + 1);
}

void TDelayDspDevice::SampleRateChanged(int32_t rate) {
  // Room for 4000 ms plus one frame, twice the longest unsynced delay: 176401 frames at 44100 Hz.
  // It must be updated before the Recompute calls, which pass it on.
  mCapacity = int32_t(std::lround(double(rate) * 0.001 * 4000.0)) + 1;
  mLeft.mLine.SetCapacity(mCapacity);
  mRight.mLine.SetCapacity(mCapacity);
  // The tail set by this first call still uses the left side's previous frame count; the second
  // call corrects it.
  Recompute(mRight);
  Recompute(mLeft);
}

// Only the stored audio is dropped; delays, ramps and switches keep their settings.
void TDelayDspDevice::Reset() {
  mLeft.mLine.Clear();
  mRight.mLine.Clear();
}

void TDelayDspDevice::TickStarted() {
  const double framesPerLine = EngineFramesPerLine(Engine());
  // An exact comparison is enough here, as it only skips work while the engine reports the same
  // value.
  if (framesPerLine != mFramesPerLine) {
    mFramesPerLine = framesPerLine;
    Recompute(mLeft);
    Recompute(mRight);
  }
}

// Each pan contributes its two channel gains, which makes seven ramps out of five settings.
// Process tests this set and Run advances it, so a ramp left out would never move in the loop.
std::array<TRampable<float>*, 7> TDelayDspDevice::Ramps() {
  return {&mSend,
          &mLeft.mFeedback,
          &mRight.mFeedback,
          &mLeft.mPan.mLeft,
          &mLeft.mPan.mRight,
          &mRight.mPan.mLeft,
          &mRight.mPan.mRight};
}

// Both choices are template arguments, so the loop carries no run-time test for them. When nothing
// ramps, the gains are read from the targets and no ramp is advanced.
template <bool kRamping, bool kMuteDry>
void TDelayDspDevice::Run(float* left, float* right, int32_t frames) {
  const float factor = DspSampleRateFactor();
  const std::array<TRampable<float>*, 7> ramps = Ramps();
  auto value = [](const TRampable<float>& ramp) { return kRamping ? ramp.mCurrent : ramp.mTarget; };
  float sumLeft = 0.0f, sumRight = 0.0f;
  const int32_t leftDelay = mLeft.mDelayFrames, rightDelay = mRight.mDelayFrames;
  for (int32_t i = 0; i < frames; ++i) {
    if constexpr (kRamping) {
      for (TRampable<float>* pRamp : ramps) pRamp->Advance(factor * pRamp->mStep);
    }
    const float send = value(mSend);
    const float echoLeft = mLeft.mLine.Read(leftDelay);
    // The echo is read before this write because it feeds back into the same line. With a feedback
    // of 0.3 and full send, an impulse of 1 returns as 1, 0.3, 0.09 and so on.
    mLeft.mLine.Write(echoLeft * value(mLeft.mFeedback) + send * left[i]);
    const float echoRight = mRight.mLine.Read(rightDelay);
    mRight.mLine.Write(echoRight * value(mRight.mFeedback) + send * right[i]);
    // Each output mixes both echoes through their pan gains. The buffers are processed in place,
    // so both inputs must have gone into the lines before the outputs overwrite them.
    const float outLeft =
        kEchoPanNorm * (value(mRight.mPan.mLeft) * echoRight + value(mLeft.mPan.mLeft) * echoLeft);
    const float outRight = kEchoPanNorm * (value(mRight.mPan.mRight) * echoRight +
                                           value(mLeft.mPan.mRight) * echoLeft);
    if constexpr (kMuteDry) {
      left[i] = outLeft;
      right[i] = outRight;
    } else {
      left[i] += outLeft;
      right[i] += outRight;
    }
    // The sums take the echoes alone, so dry input passing through does not count as produced
    // signal.
    sumLeft += echoLeft;
    sumRight += echoRight;
  }
  if (frames > 0 && BlockStatisticCarriesSignal(sumLeft, sumRight)) {
    MarkProducedSignal();
  }
}

// The ramps are tested once per block. One unsettled ramp sends the whole block through the
// ramping loop, even if it arrives partway.
void TDelayDspDevice::Process(float* left, float* right, int32_t frames) {
  const float factor = DspSampleRateFactor();
  bool ramping = false;
  for (const TRampable<float>* pRamp : Ramps()) ramping = ramping || !pRamp->IsSettled(factor);
  if (ramping) {
    mMuteDry ? Run<true, true>(left, right, frames) : Run<true, false>(left, right, frames);
  } else {
    mMuteDry ? Run<false, true>(left, right, frames) : Run<false, false>(left, right, frames);
  }
}

}  // namespace velmora
