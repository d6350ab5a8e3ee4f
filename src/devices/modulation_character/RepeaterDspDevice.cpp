/*
 * Captures the input from the moment a repeat starts and plays the first mRepeatLength frames of
 * it again and again. mState is 0 while the input passes, 1 while repeating and 2 while fading
 * back to the input. Parameter changes only set values and the flags mModeChanged and mPending;
 * Process takes the first at its next frame and the second when a slice wraps. Tempo, line and
 * transport notices are scheduled as commands and come back through RunCommand. Triggers write
 * mode and divisor themselves and post both to the GUI thread for recording.
 */
#include "devices/modulation_character/RepeaterDspDevice.h"

#include <algorithm>
#include <cmath>

#include "devices/modulation_character/RepeaterDevice.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "model/song/RecordTrigger.h"
#include "player/engine/PlayerEngine.h"

namespace velmora {

// ---- TRepeaterEnvelope

void TRepeaterDspDevice::TRepeaterEnvelope::SetSize(int32_t size) {
  // At least two points, so mLast is 1 or more and Lookup has a pair to interpolate between.
  size = std::max(size, 2);
  mTable.SetSize(size);
  mTable.Fill(0.0f);
  mLast = size - 1;
}

void TRepeaterDspDevice::TRepeaterEnvelope::SetValue(int32_t index, double value) {
  mTable[std::min(index, mLast)] = float(std::clamp(value, 0.0, 1.0));
}

// Maps x from 0 .. 1 onto the table: with mLast at 255, 0.5 falls on 127.5 and gives the mean of
// points 127 and 128. At the end both indices are mLast, so nothing is read beyond it.
float TRepeaterDspDevice::TRepeaterEnvelope::Lookup(double x) const {
  const double c = std::clamp(double(mLast) * x, 0.0, double(mLast));
  const int32_t i = int32_t(c);
  const int32_t j = std::min(i + 1, mLast);
  const double fraction = c - double(i);
  const double value = double(mTable[i]) * (1.0 - fraction) + double(mTable[j]) * fraction;
  return float(std::clamp(value, 0.0, 1.0));
}

// ---- TRepeaterDspDevice

TRepeaterDspDevice::TRepeaterDspDevice(TRepeaterDevice* device)
    : TDspDevice(device, 1), mpModel(device) {
  const TPlayerEngine* pEngine = Engine();
  if (pEngine && pEngine->CurrentBpm() > 0.0f) {
    mTempo = pEngine->CurrentBpm();
  }
  mpModel->SetPlaying(pEngine && pEngine->IsPlaying());
  // Sets the buffers, limits and mEndLength that the next two calls rely on. The observers are
  // added last, so their callbacks find all of it ready.
  SampleRateChanged(SampleRate());
  ComputeLength();
  StartRepeat();
  TRepeaterDevice& model = *mpModel;
  model.mpDivisor->AudioValueObservable().AddObserver(this,
                                                      &TRepeaterDspDevice::OnParameterChanged);
  model.mpMode->AudioValueObservable().AddObserver(this, &TRepeaterDspDevice::OnParameterChanged);
  model.mHold.AddObserver(this, &TRepeaterDspDevice::OnParameterChanged);
  model.mpSyncMode->AudioValueObservable().AddObserver(this,
                                                       &TRepeaterDspDevice::OnParameterChanged);
  for (TPtr<TRepeaterMidiTriggerParameter>& pTrigger : model.mpMidiTriggers) {
    pTrigger->AudioValueObservable().AddObserver(this, &TRepeaterDspDevice::OnTriggerChanged);
  }
}

TRepeaterDspDevice::~TRepeaterDspDevice() = default;

void TRepeaterDspDevice::SampleRateChanged(int32_t rate) {
  const int32_t points = int32_t(float(rate) * 2.2675737e-5f * 256.0f);
  mEnvelope.SetSize(points);
  for (int32_t i = 0; i < points; ++i) {
    // g climbs from -1 towards 1, and the outer sine turns it into a smooth rise from 0 towards 1.
    // Halfway, g is 0 and the gain is sin(pi / 4) = 0.707.
    const double g = std::sin((double(i) * (1.0 / double(points)) - 0.5) * M_PI);
    mEnvelope.SetValue(i, std::sin((g + 1.0) * M_PI * 0.25));
  }
  const double perMs = double(rate) * 0.001;
  // At 48000 Hz the closing fade is 96 frames and a slice lasts 48 to 540000 frames; the upper
  // limit, 11.25 seconds, equals a dotted whole note at 32 BPM.
  mEndLength = int32_t(std::max(2.0 * perMs, 1.0));
  mMinLength = int32_t(perMs);
  mMaxLength = int32_t(double(rate) * 60.0 * 0.03125 * 1.5 * 4.0);
  mEndStep = 1.0 / double(mEndLength);
  mMinCrossfade = int32_t(perMs * 0.5);
  mMaxCrossfade = int32_t(perMs * 50.0);
  // Room for the longest slice plus the longest crossfade, which reads on past the slice's end:
  // 540000 + 2400 + 1 frames at 48000 Hz.
  const int32_t size = mMaxCrossfade + mMaxLength + 1;
  if (size != mBufferSize) {
    // A repeat running at the old rate starts its capture again, so that
    // nothing is read from the resized buffers that was not written.
    for (TAlignedFloatArray& buffer : mBuffer) {
      buffer.SetSize(size);
      buffer.Fill(0.0f);
    }
    mBufferSize = size;
    mReadPos = mWritePos = mLoopOffset = mPhase = 0;
    // An active repeat drops to state 0 so that StateStep sees it as newly started. A fade-out,
    // with the mode already off, simply ends.
    if (mState != 0) {
      mState = 0;
      if (mMode != 0) StartRepeat();
    }
  }
  // Comes last because the length it computes depends on the new rate and on the limits set above.
  SetTempo(mTempo);
}

void TRepeaterDspDevice::SetTempo(float bpm) {
  // A tempo that is no positive number keeps the one before.
  if (bpm > 0.0f) mTempo = bpm;
  // Four beats in frames: 96000 at 48000 Hz and 120 BPM.
  mWholeNote = double(SampleRate()) * 60.0 * 4.0 / double(mTempo);
  ComputeLength();
  // Keeps the relative place in the slice: phase 3000 of 12000 becomes 1500 of 6000. mReadPos
  // isn't scaled, so the sound runs on without a jump until the wrap.
  mPhase = int32_t(double(mNewLength) / double(mRepeatLength) * double(mPhase));
  mRepeatLength = mNewLength;
  mWrap = mNewLength - 1;
}

// Works out mNewLength only; the callers decide when it takes effect. With a whole note of 96000
// frames and a divisor of 0.5, steps is 16: even gives 6000, triplet 4000 and dotted 9000. The
// free mode doesn't cut x, so 0.55 gives 96000 / 2^4.4, about 4547.
void TRepeaterDspDevice::ComputeLength() {
  const float x = mDivisor * 8.0f;
  const float steps = std::pow(2.0f, float(std::clamp(int32_t(x), 0, 7)));
  double length = 0.0;
  switch (mMode) {
    case TRepeaterDevice::kEven: length = mWholeNote / double(steps); break;
    case TRepeaterDevice::kTriplet: length = mWholeNote * (2.0 / 3.0) / double(steps); break;
    case TRepeaterDevice::kDotted: length = mWholeNote * 1.5 / double(steps); break;
    default: length = mWholeNote / double(std::pow(2.0f, x > 7.0f ? 7.0f : x)); break;
  }
  // Lengths beyond the buffer, or no number, end at its limits.
  if (!(length >= double(mMinLength))) length = double(mMinLength);
  if (length > double(mMaxLength)) length = double(mMaxLength);
  mNewLength = int32_t(length);
}

void TRepeaterDspDevice::ApplyPending() {
  if (!mPending) return;
  // Phase 0 makes the next frame in Process begin a slice, also when this is called in the middle
  // of one.
  mPhase = 0;
  ComputeLength();
  mRepeatLength = mNewLength;
  mWrap = mNewLength - 1;
  mPending = false;
}

// Rewinds capture and playback to the buffer's start. mEndCounter at mEndLength means no closing
// fade is running, and mPending has to be set before ApplyPending, which otherwise returns at
// once.
void TRepeaterDspDevice::StartRepeat() {
  mPending = true;
  mModeChanged = true;
  mReadPos = mLoopOffset = mWritePos = 0;
  mEndCounter = mEndLength;
  ApplyPending();
}

// Moving from one active mode to another changes no state here: the captured sound stays and only
// the length follows, through mPending.
void TRepeaterDspDevice::StateStep() {
  if (mState == 0 && mMode != 0) {
    mState = 1;
    StartRepeat();
  } else if (mState == 1 && mMode == 0) {
    mState = 2;
    mEndCounter = 0;
  }
  // Cleared after the branches, because StartRepeat sets it again.
  mModeChanged = false;
}

void TRepeaterDspDevice::Process(float* left, float* right, int32_t frames) {
  float* bufferLeft = mBuffer[0].Data();
  float* bufferRight = mBuffer[1].Data();
  for (int32_t i = 0; i < frames; ++i) {
    if (mModeChanged) StateStep();
    if (mState == 0) continue;
    const float inLeft = left[i], inRight = right[i];
    // Written before anything is read, so during the first pass the output is the input itself.
    // Capture goes on behind the slice to supply the crossfade, and stops when the buffer is full.
    if (mWritePos < mBufferSize) {
      bufferLeft[mWritePos] = inLeft;
      bufferRight[mWritePos] = inRight;
      ++mWritePos;
    }
    if (mPhase == 0) {
      ApplyPending();
      // The read position reached so far is where the slice would have continued; the crossfade
      // starts from there and moves to the slice's beginning.
      mLoopOffset = mReadPos;
      mReadPos = 0;
      // The larger the step between the two joined samples in either channel, the longer the fade.
      // A step of 6553.6 gives 0.1, so 240 of at most 2400 frames at 48000 Hz; small steps get the
      // minimum, and no fade outlasts the slice.
      const float jump = std::max(
          std::clamp(std::fabs(bufferLeft[0] - bufferLeft[mLoopOffset]) / 65536.0f, 0.0f, 1.0f),
          std::clamp(std::fabs(bufferRight[0] - bufferRight[mLoopOffset]) / 65536.0f, 0.0f, 1.0f));
      mCrossfadeLength =
          std::min(std::max(int32_t(float(mMaxCrossfade) * jump), mMinCrossfade), mRepeatLength);
      mCrossfadeStep = mCrossfadeLength > 0 ? 1.0 / double(mCrossfadeLength) : 0.0;
    }
    float outLeft, outRight;
    if (mReadPos < mCrossfadeLength) {
      const float e = mEnvelope.Lookup(double(mReadPos) * mCrossfadeStep);
      // The slice's continuation; never past the buffer after a tempo change.
      const int32_t from = std::min(mReadPos + mLoopOffset, mBufferSize - 1);
      outLeft = (1.0f - e) * bufferLeft[from] + e * bufferLeft[mReadPos];
      outRight = (1.0f - e) * bufferRight[from] + e * bufferRight[mReadPos];
    } else {
      outLeft = bufferLeft[mReadPos];
      outRight = bufferRight[mReadPos];
    }
    if (mReadPos < mBufferSize - 1) ++mReadPos;
    if (++mPhase > mWrap) mPhase = 0;
    // True only after StateStep has zeroed the counter. The repeat fades into the live input, and
    // state 0 then lets the input through.
    if (mEndCounter < mEndLength) {
      const float e = mEnvelope.Lookup(double(mEndCounter) * mEndStep);
      outLeft = (1.0f - e) * outLeft + e * inLeft;
      outRight = (1.0f - e) * outRight + e * inRight;
      if (++mEndCounter > mEndLength - 1) mState = 0;
    }
    left[i] = outLeft;
    right[i] = outRight;
  }
  MarkProducedSignal();
}

void TRepeaterDspDevice::OnParameterChanged(TObservable* sender, TNotificationKind kind) {
  if (!IsValueDelivery(kind)) return;
  TRepeaterDevice& model = *mpModel;
  if (sender == &model.mHold) {
    // Goes through SetMode, so the Mode parameter shows the end of the repeat too.
    if (!model.mHold.Value()) SetMode(0.0f);
    return;
  }
  float value = 0.0f;
  const TFilterDeviceParameter* pParameter = DeliveredParameter(sender, kind, value);
  if (pParameter == model.mpDivisor.Get()) {
    TakeDivisor(value);
  } else if (pParameter == model.mpMode.Get()) {
    TakeMode(value);
  } else if (pParameter == model.mpSyncMode.Get()) {
    mSyncMode = std::clamp(int32_t(std::lround(value)), 0, 1);
  }
}

void TRepeaterDspDevice::TakeMode(float value) {
  // Nothing restarts here; the audio loop acts on the flags at its next frame or wrap.
  mModeChanged = true;
  mPending = true;
  mMode = std::clamp(int32_t(std::lround(value)), 0, 4);
}

void TRepeaterDspDevice::TakeDivisor(float value) {
  mDivisor = value;
  mPending = true;
}

// A value set in the Audio role comes back to the callbacks only later:
// the device takes its own change at once.
void TRepeaterDspDevice::SetMode(float value) {
  mpModel->mpMode->SetValue(value);
  TakeMode(value);
}

void TRepeaterDspDevice::OnTriggerChanged(TObservable* sender, TNotificationKind kind) {
  if (kind != kNotifyAfterChange) return;
  TRepeaterDevice& model = *mpModel;
  int32_t index = -1;
  for (int32_t i = 0; i < TRepeaterDevice::kTriggers; ++i) {
    if (sender == &model.mpMidiTriggers[i]->AudioValueObservable()) index = i;
  }
  if (index < 0) return;
  if (model.mpMidiTriggers[index]->Value() > 0.5f) {
    // A repeated notice for the trigger already held must not set and record it again.
    if (index == mActiveTrigger) return;
    if (mActiveTrigger >= 0) {
      // The held trigger lets go first; its own notice comes later and
      // finds it released already.
      model.mpMidiTriggers[mActiveTrigger]->SetValue(0.0f);
      Release();
    }
    // The index alone selects both: 10 gives 2 + 10 / 8 = 3, triplet, and a divisor of 2 * 0.125 =
    // 0.25, a quarter.
    SetMode(float(TRepeaterDevice::kEven + index / 8));
    const float divisor = float(index % 8) * 0.125f;
    model.mpDivisor->SetValue(divisor);
    TakeDivisor(divisor);
    mActiveTrigger = index;
    PostRecord();
  } else if (index == mActiveTrigger) {
    Release();
  }
}

void TRepeaterDspDevice::Release() {
  // The mode is set before PostRecord reads it, so the release is recorded as mode off.
  SetMode(0.0f);
  mActiveTrigger = -1;
  PostRecord();
}

void TRepeaterDspDevice::PostRecord() {
  const TRepeaterDevice& model = *mpModel;
  // The command carries the values of this moment, so later changes don't alter what the GUI
  // thread records.
  TPtr<TCommand> pRecord(new TRepeaterMidiTriggerRecordCommand(
      this, model.mpMode->NormalizedValue(), model.mpDivisor->NormalizedValue()));
  if (pRecord) {
    TThreadCommunicator::Instance()->PostCommand(kThreadRoleGui, pRecord.Get());
  }
}

void TRepeaterDspDevice::Schedule(TCommandKind kind) {
  TPtr<TCommand> pCommand(new TRepeaterDeviceCommand(this, kind));
  if (pCommand) ScheduleCommandAtLineDelay(pCommand.Get(), 0);
}

void TRepeaterDspDevice::TempoChanged(double /*bpm*/) { Schedule(kTempoChange); }

void TRepeaterDspDevice::LineStarted() { Schedule(kLineStart); }

void TRepeaterDspDevice::PlaybackStarted(double /*position*/) {
  // The flag for the editor changes at once, while the audio state waits for the scheduled
  // command.
  mpModel->SetPlaying(true);
  Schedule(kStartPlaying);
}

void TRepeaterDspDevice::PlaybackStopped() {
  mpModel->SetPlaying(false);
  Schedule(kStopPlaying);
}

void TRepeaterDspDevice::RunCommand(TCommandKind kind) {
  switch (kind) {
    case kLineStart:
      // With sync on lines, a pending length needn't wait for the wrap: the line start cuts the
      // slice short and begins a new one.
      if (mSyncMode == 1) ApplyPending();
      break;
    case kStartPlaying:
      // State 0 with a mode still set makes the next frame capture afresh from the start of
      // playback.
      mState = 0;
      StartRepeat();
      break;
    case kStopPlaying:
      // Stopping ends the repeat without the closing fade. SetMode raises mModeChanged, which is
      // cleared again as no step is left to take.
      mState = 0;
      SetMode(0.0f);
      mModeChanged = false;
      break;
    case kTempoChange:
      // The tempo is read when the command runs, not carried along from the notice.
      if (const TPlayerEngine* pEngine = Engine()) SetTempo(pEngine->CurrentBpm());
      break;
  }
}

void TRepeaterDeviceCommand::Execute() {
  // A device that has no chain when the command runs ignores it.
  if (mpDevice->Chain()) mpDevice->RunCommand(mKind);
}

void TRepeaterMidiTriggerRecordCommand::Execute() {
  const TRecordTriggerFunction callback = RecordTriggerCallback();
  // Without a registered callback there is nobody to record for, and the trigger still sounds.
  if (!mpDevice->Chain() || !callback) return;
  TRepeaterDevice& model = *mpDevice->Model();
  TList<TRecordedTrigger> triggers;
  triggers.Append({model.mpMode.Get(), mMode});
  triggers.Append({model.mpDivisor.Get(), mDivisor});
  callback(RecordTriggerTarget(), triggers);
}

}  // namespace velmora
