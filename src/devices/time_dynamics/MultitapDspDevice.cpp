/*
 * Runs four stereo delay taps and adds their outputs to the signal. Parameter deliveries set ramp
 * targets, switches and delay lengths on a tap. For each block the device scales the input to
 * units of 1 and runs the taps in index order, because a tap can take in the output of the one
 * before it from the same block. A tap reads its two delay lines, mixes feedback with fresh input,
 * filters at the chosen place and writes the result back. Sample rate and block size are set
 * before observers are attached, since delays and buffers depend on them.
 */
#include "devices/time_dynamics/MultitapDspDevice.h"

#include <algorithm>

#include "devices/time_dynamics/LineSyncedTime.h"
#include "devices/time_dynamics/MultitapDevice.h"
#include "dsp/library/BufferRoutines.h"
#include "dsp/library/CurveTables.h"
#include "dsp/library/MeterLevels.h"

namespace velmora {

namespace {

// The float nearest 1/32767: the engine's scale to the taps' units of 1.
constexpr float kToUnit = 3.0518509e-05f;
// Feedback factor of the DC blocker in Run: a constant offset shrinks by this factor per frame, to
// about 37 % after 10000 frames.
constexpr double kDcPole = 0.9999;

using TTap = TMultitapDevice::TTap;

}  // namespace

// ---- TMultitapDelayLine

void TMultitapDelayLine::SetCapacity(int32_t samples) {
  // An unchanged size keeps the line and its envelope as they are.
  if (samples == mLine.Capacity()) return;
  mLine.SetCapacity(samples);
  mEnvelope = 0.0;
}

void TMultitapDelayLine::SetSampleRate(double rate) {
  // Factors per sample that leave 1 % after 2.5 ms and after 150 ms. At 48000 Hz that is 120
  // samples with 0.9624 and 7200 samples with 0.99936.
  mAttack = std::pow(0.01, 1.0 / (rate * 2.5 * 0.001));
  mRelease = std::pow(0.01, 1.0 / (rate * 150.0 * 0.001));
}

void TMultitapDelayLine::Clear() {
  mLine.Clear();
  mEnvelope = 0.0;
}

// ---- TMultitapTap

TMultitapTap::TMultitapTap(TMultitapDspDevice& owner) : mOwner(owner) {
  // Current value and target are set together, so a new tap starts at these values without a
  // glide.
  mInputAmount.SetCurrentAndTarget(1.0f);
  mAmount.SetCurrentAndTarget(1.0f);
  mFeedback[0].SetCurrentAndTarget(0.5f);
  mFeedback[1].SetCurrentAndTarget(0.5f);
  mPan[0].SetPanningImmediately(0.0f);
  mPan[1].SetPanningImmediately(1.0f);
  mFramesPerLine = EngineFramesPerLine(owner.Engine());
}

void TMultitapTap::SetSampleRate(int32_t rate) {
  mSampleRate = double(rate);
  // Room for the longest delay the parameters allow, 5000 ms, plus one sample: 220501 at 44100 Hz.
  const int32_t capacity = int32_t(std::lround(double(rate) * 5000.0 * 0.001)) + 1;
  for (TMultitapDelayLine& line : mLine) {
    line.SetSampleRate(mSampleRate);
    line.SetCapacity(capacity);
  }
  // The delays in frames depend on both the rate and the line capacity, so they are computed after
  // the lines are resized.
  Recompute(true);
  Recompute(false);
}

void TMultitapTap::SetBlockSize(int32_t frames) {
  for (TAlignedFloatArray* pBuffers : {mOut, mTap, mFeed}) {
    for (int channel = 0; channel < 2; ++channel) {
      pBuffers[channel].SetSize(frames + 1);
      pBuffers[channel].Fill(0.0f);
    }
  }
}

// Clears what the tap has heard: filter state, delay lines, DC blocker and block buffers. Ramps,
// switches and delay lengths stay, so the tap goes on with the same settings.
void TMultitapTap::Reset() {
  mFilter.Reset();
  for (int channel = 0; channel < 2; ++channel) {
    mFilterState[channel][0] = mFilterState[channel][1] = 0.0;
    mLine[channel].Clear();
    mDcInput[channel] = mDcOutput[channel] = 0.0;
    for (TAlignedFloatArray* pBuffers : {mOut, mTap, mFeed}) pBuffers[channel].Fill(0.0f);
  }
}

// Works out one side's delay in frames, from milliseconds or from lines depending on the sync
// switch. The length in lines is the whole sync time plus the offset: 3 and 0.5 make 3.5 lines.
// The device's tail follows the longest delay, so it is updated each time.
void TMultitapTap::Recompute(bool right) {
  const int side = right ? 1 : 0;
  mDelay[side] = SyncedDelayFrames(mLineSync, float(mSyncTime[side]) + mOffset[side],
                                   EngineFramesPerLine(mOwner.Engine()), mDelayMs[side],
                                   int32_t(mSampleRate), mLine[side].Capacity());
  mOwner.UpdateTailLength();
}

void TMultitapTap::DesignFilter(float cutoff, float resonance) {
  mFilter.Design(mKind, ExpCurveLookup(cutoff) * 22050.0, mSampleRate,
                 MultitapFilterQ(mKind, resonance), 0.0);
}

void TMultitapTap::SetDrive(float drive) {
  mDriveX = std::pow(10.0f * drive, 2.5f);
  mDriveA = 1.0f - std::pow(0.125f * drive, 0.4f);
}

// Processes one block for a filter position and ramp state fixed at compile time, so the frame
// loop doesn't test either. With kMoving the gains and the filter are renewed for each frame;
// without it the targets hold for the whole block.
template <int32_t kPosition, bool kMoving>
void TMultitapTap::Run(const float* inLeft, const float* inRight, const float* previousLeft,
                       const float* previousRight, int32_t frames, float& sumLeft,
                       float& sumRight) {
  const float factor = DspSampleRateFactor();
  TRampable<float>* const channelRamps[] = {&mInputAmount,   &mAmount,       &mFeedback[0],
                                            &mFeedback[1],   &mPrevious,     &mPan[0].mLeft,
                                            &mPan[0].mRight, &mPan[1].mLeft, &mPan[1].mRight};
  // The nine gains of the frame, in the order of channelRamps.
  float gain[9];
  for (int k = 0; k < 9; ++k) gain[k] = channelRamps[k]->mTarget;
  // These index gain and must match the order of channelRamps. The loop also uses kFeedLeft + c,
  // so kFeedRight has to follow kFeedLeft directly.
  enum { kIn, kAmount, kFeedLeft, kFeedRight, kPrevious, kLeftL, kLeftR, kRightL, kRightR };
  // With settled ramps one design per block is enough. It is done even when no ramp has moved,
  // which also picks up a new filter kind or sample rate.
  if constexpr (!kMoving && kPosition != kOff) {
    DesignFilter(mCutoff.mTarget, mResonance.mTarget);
    SetDrive(mDrive.mTarget);
  }
  // The filter's coefficients and the block's state in registers.
  double b0 = mFilter.mB0, b1 = mFilter.mB1, b2 = mFilter.mB2, a1 = mFilter.mA1, a2 = mFilter.mA2;
  double state[2][2] = {{mFilterState[0][0], mFilterState[0][1]},
                        {mFilterState[1][0], mFilterState[1][1]}};
  float driveX = mDriveX, driveA = mDriveA;
  // Filters one sample of channel c and applies the drive. Each call advances that channel's
  // state, so it may run only once per channel and frame; each filter position below has one call.
  // The drive curve keeps full scale and lifts lower levels: with driveX at 1, an output of 1
  // stays 1 and 0.5 becomes 0.67, before driveA scales it.
  auto filter = [&](int c, float x) {
    const double in = x;
    const double y = b0 * in + state[c][0];
    state[c][0] = b1 * in - a1 * y + state[c][1];
    state[c][1] = b2 * in - a2 * y;
    const float out = float(y);
    return driveX == 0.0f ? out * driveA
                          : (driveX + 1.0f) * out / (driveX * std::fabs(out) + 1.0f) * driveA;
  };
  const float* in[2] = {inLeft, inRight};
  const float* previous[2] = {previousLeft, previousRight};
  float* feed[2] = {mFeed[0].Data(), mFeed[1].Data()};
  float* tap[2] = {mTap[0].Data(), mTap[1].Data()};
  float* outBuffer[2] = {mOut[0].Data(), mOut[1].Data()};
  double dcInput[2] = {mDcInput[0], mDcInput[1]}, dcOutput[2] = {mDcOutput[0], mDcOutput[1]};
  // The delay is fixed for the block; unlike the gains it has no ramp, so a new length takes
  // effect in one step.
  const int32_t delay[2] = {mDelay[0], mDelay[1]};
  const bool pingPong = mPingPong;
  float blockSumLeft = 0.0f, blockSumRight = 0.0f;
  for (int32_t i = 0; i < frames; ++i) {
    if constexpr (kMoving) {
      for (int k = 0; k < 9; ++k) {
        channelRamps[k]->Advance(factor * channelRamps[k]->mStep);
        gain[k] = channelRamps[k]->mCurrent;
      }
      if constexpr (kPosition != kOff) {
        for (TRampable<float>* pRamp : {&mCutoff, &mResonance, &mDrive}) {
          pRamp->Advance(factor * pRamp->mStep);
        }
        DesignFilter(mCutoff.mCurrent, mResonance.mCurrent);
        SetDrive(mDrive.mCurrent);
        b0 = mFilter.mB0, b1 = mFilter.mB1, b2 = mFilter.mB2, a1 = mFilter.mA1, a2 = mFilter.mA2;
        driveX = mDriveX, driveA = mDriveA;
      }
    }
    float echo[2], fed[2], out[2];
    // The line is read before this frame is written to it, and both channels are read first
    // because ping-pong needs both echoes.
    for (int c = 0; c < 2; ++c) echo[c] = mLine[c].Read(delay[c]);
    for (int c = 0; c < 2; ++c) {
      // In the feedback position the filtered echo goes both back into the line and on to the
      // output.
      const float source = kPosition == kFeedback ? filter(c, echo[c]) : echo[c];
      fed[c] = gain[kFeedLeft + c] * source;
      feed[c][i] = fed[c];
      out[c] = kPosition == kFeedback ? source : echo[c];
    }
    // Ping-pong crosses the channels after the feedback gains: the left echo, scaled by the left
    // feedback, goes into the right line.
    const float into[2] = {pingPong ? fed[1] : fed[0], pingPong ? fed[0] : fed[1]};
    for (int c = 0; c < 2; ++c) {
      const float fresh = gain[kIn] * in[c][i] + gain[kPrevious] * previous[c][i];
      float written = fresh + into[c];
      if constexpr (kPosition == kInput) {
        // Only the fresh signal is filtered here, so repeats go round without further filtering.
        // In the combined position below, the feedback passes through the filter again on each
        // round.
        written = filter(c, fresh) + into[c];
      } else if constexpr (kPosition == kInputAndFeedback) {
        written = filter(c, fresh + into[c]);
      }
      mLine[c].Write(written);
      // Filters only what is heard; the feedback above was taken from the unfiltered echo.
      if constexpr (kPosition == kOutput) out[c] = filter(c, echo[c]);
    }
    // Each echo channel has its own pan and can reach both outputs: out[0] through mPan[0] and
    // out[1] through mPan[1].
    const float tapLeft = kEchoPanNorm * (gain[kRightL] * out[1] + gain[kLeftL] * out[0]);
    const float tapRight = kEchoPanNorm * (gain[kRightR] * out[1] + gain[kLeftR] * out[0]);
    // Stored before the amount is applied, so the next tap still receives this one when its amount
    // is 0.
    tap[0][i] = tapLeft;
    tap[1][i] = tapRight;
    const float amount = gain[kAmount];
    // Back from units of 1 to the engine's scale.
    const float x[2] = {amount * tapLeft * 32767.0f, amount * tapRight * 32767.0f};
    float y[2];
    for (int c = 0; c < 2; ++c) {
      // DC blocker: the difference to the last input plus most of the last output, so a constant
      // input dies away while changes pass.
      const double blocked = double(x[c]) - dcInput[c] + kDcPole * dcOutput[c];
      dcInput[c] = x[c];
      dcOutput[c] = blocked;
      y[c] = float(blocked);
      outBuffer[c][i] = y[c];
    }
    blockSumLeft += y[0];
    blockSumRight += y[1];
  }
  sumLeft += blockSumLeft;
  sumRight += blockSumRight;
  // The local state goes back to the members so that the next block continues without a break.
  for (int c = 0; c < 2; ++c) {
    mFilterState[c][0] = state[c][0];
    mFilterState[c][1] = state[c][1];
    mDcInput[c] = dcInput[c];
    mDcOutput[c] = dcOutput[c];
  }
}

void TMultitapTap::Process(const float* inLeft, const float* inRight, const float* previousLeft,
                           const float* previousRight, int32_t frames, float& sumLeft,
                           float& sumRight) {
  const float factor = DspSampleRateFactor();
  bool moving = false;
  // Every ramp that Run uses must be in this list. One left out would jump to its target whenever
  // the others are settled, because the settled version of Run plays the targets.
  for (const TRampable<float>* pRamp :
       {&mInputAmount, &mAmount, &mFeedback[0], &mFeedback[1], &mPrevious, &mCutoff, &mResonance,
        &mDrive, &mPan[0].mLeft, &mPan[0].mRight, &mPan[1].mLeft, &mPan[1].mRight}) {
    moving = moving || !pRamp->IsSettled(factor);
  }
#define VELMORA_MULTITAP_RUN(position)                                                         \
  moving ? Run<position, true>(inLeft, inRight, previousLeft, previousRight, frames, sumLeft,  \
                               sumRight)                                                       \
         : Run<position, false>(inLeft, inRight, previousLeft, previousRight, frames, sumLeft, \
                                sumRight)
  // The macro picks the moving or the settled version for each position; a value without a case
  // runs with the filter off.
  switch (mPosition) {
    case kInput: VELMORA_MULTITAP_RUN(kInput); break;
    case kFeedback: VELMORA_MULTITAP_RUN(kFeedback); break;
    case kInputAndFeedback: VELMORA_MULTITAP_RUN(kInputAndFeedback); break;
    case kOutput: VELMORA_MULTITAP_RUN(kOutput); break;
    default: VELMORA_MULTITAP_RUN(kOff); break;
  }
#undef VELMORA_MULTITAP_RUN
}

// ---- TMultitapDspDevice

TMultitapDspDevice::TMultitapDspDevice(TMultitapDevice* device)
    : TDspDevice(device, 2), mpModel(device) {
  for (TMultitapTap*& pTap : mTaps) {
    pTap = new TMultitapTap(*this);
    for (TRampableBase* pRamp : std::initializer_list<TRampableBase*>{
             &pTap->mInputAmount, &pTap->mAmount, &pTap->mFeedback[0], &pTap->mFeedback[1],
             &pTap->mPrevious, &pTap->mPan[0], &pTap->mPan[1]}) {
      RegisterRamp(pRamp, 3);
    }
  }
  // Rate, block size and clean state come before the observers, whose deliveries compute delays
  // from the line capacities.
  SampleRateChanged(SampleRate());
  BlockSizeChanged(BlockSize());
  Reset();
  TMultitapDevice& model = *mpModel;
  model.PanicParameter()->AudioValueObservable().AddObserver(
      this, &TMultitapDspDevice::OnParameterChanged);
  model.MuteDryParameter()->AudioValueObservable().AddObserver(
      this, &TMultitapDspDevice::OnParameterChanged);
  for (int tap = 0; tap < TMultitapDevice::kTaps; ++tap) {
    const TTap& parameters = model.Tap(tap);
    for (TFilterDeviceParameter* pParameter :
         {parameters.mpDelayLeft.Get(),       parameters.mpDelayRight.Get(),
          parameters.mpInputAmount.Get(),     parameters.mpAmount.Get(),
          parameters.mpLFeedback.Get(),       parameters.mpRFeedback.Get(),
          parameters.mpPingPong.Get(),        parameters.mpPreviousTapInput.Get(),
          parameters.mpLeftPan.Get(),         parameters.mpRightPan.Get(),
          parameters.mpFilterMode.Get(),      parameters.mpFilterType.Get(),
          parameters.mpFilterFreq.Get(),      parameters.mpFilterResonance.Get(),
          parameters.mpFilterDrive.Get(),     parameters.mpLineSync.Get(),
          parameters.mpLSyncTime.Get(),       parameters.mpRSyncTime.Get(),
          parameters.mpLSyncOffset.Get(),     parameters.mpRSyncOffset.Get(),
          parameters.mpLSetSyncedDelay.Get(), parameters.mpRSetSyncedDelay.Get()}) {
      pParameter->AudioValueObservable().AddObserver(this, &TMultitapDspDevice::OnParameterChanged);
    }
  }
}

TMultitapDspDevice::~TMultitapDspDevice() {
  // The taps are plain pointers owned by the device.
  for (TMultitapTap* pTap : mTaps) delete pTap;
}

void TMultitapDspDevice::UpdateTailLength() {
  int32_t longest = 0;
  for (const TMultitapTap* pTap : mTaps) {
    if (pTap) longest = std::max({longest, pTap->mDelay[0], pTap->mDelay[1]});
  }
  // One frame more than the longest of the taps' delays, left or right.
  SetTailLength(longest + 1);
}

void TMultitapDspDevice::OnParameterChanged(TObservable* sender, TNotificationKind kind) {
  float value = 0.0f;
  TFilterDeviceParameter* pParameter = DeliveredParameter(sender, kind, value);
  if (!pParameter) {
    return;
  }
  if (pParameter == mpModel->PanicParameter()) {
    // The command is scheduled first and the parameter emptied after it. If emptying delivers
    // again, the IsNone test stops a second command.
    if (!pParameter->IsNone()) {
      TPtr<TCommand> pCommand(new TMultitapDevicePanicAutomationCommand(this));
      ScheduleCommandAtLineDelay(pCommand.Get(), 0);
      pParameter->SetNone();
    }
    return;
  }
  if (pParameter == mpModel->MuteDryParameter()) {
    mMuteDry = value > 0.5f;
    return;
  }
  for (int tap = 0; tap < TMultitapDevice::kTaps; ++tap) {
    // A parameter belongs to one tap at most, so the search ends at the first tap that takes it.
    if (OnTapParameter(tap, pParameter, value, kind)) return;
  }
}

// Applies a value to one tap and tells whether the parameter was one of that tap's. Gains, pans
// and filter values set ramp targets and glide; switches and delays change directly.
bool TMultitapDspDevice::OnTapParameter(int index, TFilterDeviceParameter* parameter, float value,
                                        int kind) {
  const TTap& p = mpModel->Tap(index);
  TMultitapTap& tap = *mTaps[index];
  // Gives 0 for the left parameter of a pair, 1 for the right and -1 for neither; the result
  // indexes the tap's arrays by channel.
  auto side = [&](const TPtr<TFilterDeviceParameter>& left,
                  const TPtr<TFilterDeviceParameter>& right) {
    return parameter == left.Get() ? 0 : parameter == right.Get() ? 1 : -1;
  };
  if (const int s = side(p.mpDelayLeft, p.mpDelayRight); s >= 0) {
    tap.mDelayMs[s] = value;
    tap.Recompute(s == 1);
  } else if (parameter == p.mpInputAmount.Get()) {
    tap.mInputAmount.SetTarget(value);
  } else if (parameter == p.mpAmount.Get()) {
    tap.mAmount.SetTarget(value);
  } else if (const int s = side(p.mpLFeedback, p.mpRFeedback); s >= 0) {
    tap.mFeedback[s].SetTarget(value);
  } else if (parameter == p.mpPreviousTapInput.Get()) {
    tap.mPrevious.SetTarget(value);
  } else if (parameter == p.mpFilterFreq.Get()) {
    tap.mCutoff.SetTarget(value);
  } else if (parameter == p.mpFilterResonance.Get()) {
    tap.mResonance.SetTarget(value);
  } else if (parameter == p.mpFilterDrive.Get()) {
    tap.mDrive.SetTarget(value * 0.125f);
  } else if (parameter == p.mpPingPong.Get()) {
    tap.mPingPong = value == 1.0f;
  } else if (const int s = side(p.mpLeftPan, p.mpRightPan); s >= 0) {
    tap.mPan[s].SetPanning(value);
  } else if (parameter == p.mpFilterMode.Get()) {
    tap.mPosition = int32_t(std::lround(value));
  } else if (parameter == p.mpFilterType.Get()) {
    tap.mType = int32_t(std::lround(value));
    tap.mKind = MultitapFilterKind(tap.mType);
    // Uses the current ramp values, not the targets, so a glide under way isn't cut short by a
    // change of type.
    tap.DesignFilter(tap.mCutoff.mCurrent, tap.mResonance.mCurrent);
  } else if (parameter == p.mpLineSync.Get()) {
    tap.mLineSync = value > 0.5f;
    // The sync switch is shared by both channels, so both delays are computed again.
    tap.Recompute(false);
    tap.Recompute(true);
  } else if (const int s = side(p.mpLSyncTime, p.mpRSyncTime); s >= 0) {
    tap.mSyncTime[s] = int32_t(value);
    tap.Recompute(s == 1);
  } else if (const int s = side(p.mpLSyncOffset, p.mpRSyncOffset); s >= 0) {
    tap.mOffset[s] = value;
    tap.Recompute(s == 1);
  } else if (const int s = side(p.mpLSetSyncedDelay, p.mpRSetSyncedDelay); s >= 0) {
    // A command acts on a change only, not when attached.
    if (kind == kNotifyAfterChange && !parameter->IsNone()) {
      // The line count becomes milliseconds within the range of the delay parameters. The result
      // is written to the model's delay parameter and also straight into the tap, then the command
      // is emptied.
      const float ms = std::clamp(LinesToMilliseconds(Engine(), int32_t(value)), 1.0f, 5000.0f);
      (s == 0 ? p.mpDelayLeft : p.mpDelayRight)->SetValue(ms);
      tap.mDelayMs[s] = ms;
      tap.Recompute(s == 1);
      parameter->SetNone();
    }
  } else {
    return false;
  }
  return true;
}

void TMultitapDspDevice::Process(float* left, float* right, int32_t frames) {
  // Decaying feedback ends in denormal numbers, which are slow to compute on many processors;
  // within this scope they become zero.
  TFlushToZeroScope flushToZero;
  float* in[2] = {mInput[0].Data(), mInput[1].Data()};
  for (int32_t i = 0; i < frames; ++i) {
    // The taps read this scaled copy, so left and right still hold the dry signal until the mix
    // below.
    in[0][i] = left[i] * kToUnit;
    in[1][i] = right[i] * kToUnit;
  }
  float sumLeft = 0.0f, sumRight = 0.0f;
  const float fallTime = float(SampleRate());
  for (int index = 0; index < TMultitapDevice::kTaps; ++index) {
    // The first tap has no predecessor and reads a block of zeros instead.
    const float* previousLeft = index == 0 ? mZero.Data() : mTaps[index - 1]->mTap[0].Data();
    const float* previousRight = index == 0 ? mZero.Data() : mTaps[index - 1]->mTap[1].Data();
    TMultitapTap& tap = *mTaps[index];
    tap.Process(in[0], in[1], previousLeft, previousRight, frames, sumLeft, sumRight);
    UpdateStereoLevelMeter(tap.mOut[0].Data(), tap.mOut[1].Data(), frames, fallTime,
                           &mPeak[index][0], &mPeak[index][1], &mHold[index][0], &mHold[index][1]);
    // The meter shows the mean of both channel peaks, taken after the tap's amount.
    mpModel->SetTapMeterLevel(index, (mPeak[index][0] + mPeak[index][1]) * 0.5f);
  }
  // The dry signal can be dropped now, since the taps have finished with their own copy; their
  // outputs are added afterwards.
  if (mMuteDry) {
    ZeroStereoFloatBuffers(left, right, frames);
  }
  for (TMultitapTap* pTap : mTaps) {
    const float* outLeft = pTap->mOut[0].Data();
    const float* outRight = pTap->mOut[1].Data();
    for (int32_t i = 0; i < frames; ++i) {
      left[i] += outLeft[i];
      right[i] += outRight[i];
    }
  }
  // The sums hold the taps' outputs only, so a dry signal alone doesn't count as produced here.
  if (frames > 0 && BlockStatisticCarriesSignal(sumLeft, sumRight)) {
    MarkProducedSignal();
  }
}

void TMultitapDspDevice::BlockSizeChanged(int32_t frames) {
  for (TMultitapTap* pTap : mTaps) pTap->SetBlockSize(frames);
  for (TAlignedFloatArray* pBuffer : {&mZero, &mInput[0], &mInput[1]}) {
    pBuffer->SetSize(frames + 1);
    pBuffer->Fill(0.0f);
  }
}

void TMultitapDspDevice::SampleRateChanged(int32_t rate) {
  for (TMultitapTap* pTap : mTaps) pTap->SetSampleRate(rate);
}

// Resets the meters along with the taps, in the model too, so that the editor doesn't keep showing
// an old level.
void TMultitapDspDevice::Reset() {
  for (int index = 0; index < TMultitapDevice::kTaps; ++index) {
    mPeak[index][0] = mPeak[index][1] = mHold[index][0] = mHold[index][1] = 0.0f;
    mTaps[index]->Reset();
    mpModel->SetTapMeterLevel(index, 0.0f);
  }
}

// Silences the echoes for the panic command without touching the meters, which follow the signal
// in Process.
void TMultitapDspDevice::ClearTaps() {
  for (TMultitapTap* pTap : mTaps) pTap->Reset();
}

// Catches a change of tempo or line length by comparing with the frames per line each tap last
// saw. Only then are both delays computed again, so synced delays follow the song.
void TMultitapDspDevice::TickStarted() {
  const double framesPerLine = EngineFramesPerLine(Engine());
  for (TMultitapTap* pTap : mTaps) {
    if (framesPerLine != pTap->mFramesPerLine) {
      pTap->mFramesPerLine = framesPerLine;
      pTap->Recompute(false);
      pTap->Recompute(true);
    }
  }
}

void TMultitapDevicePanicAutomationCommand::Execute() {
  // The command runs later than it was scheduled, so it clears the taps only if the device has a
  // chain at that time.
  if (mpDevice->Chain()) {
    mpDevice->ClearTaps();
  }
}

}  // namespace velmora
