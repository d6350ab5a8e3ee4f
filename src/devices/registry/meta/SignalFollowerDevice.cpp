/*
 * Measures the level of the audio passing through and writes it as a control value to one
 * destination. Process filters and scales a copy of the input and runs an attack/release envelope
 * over it, leaving the result in mEnvelope. TickStarted schedules a command through which
 * DeliverEnvelope maps mEnvelope into the link's range, while mActive and mPending decide whether
 * anything is due. The audio is delayed by the look-ahead and the write is moved earlier by the
 * same amount, so both take their frames from LookAheadFrames.
 */
#include "devices/registry/meta/SignalFollowerDevice.h"

#include <algorithm>
#include <cmath>

#include "dsp/library/CurveTables.h"
#include "dsp/library/filters/FilterBank2Texts.h"
#include "foundation/text/ValueText.h"
#include "model/playback/PlayerPrefs.h"

namespace velmora {

namespace {

constexpr int kFollowerFlags = kMemberWritten | kMemberUndoable;
// Below this the envelope counts as silence.
constexpr float kFollowerSilence = 1e-12f;
constexpr double kFollowerQ = 1.25;

TFilterDeviceParameter* NewFollowerParameter(const char16_t* name, const TRange<float>& range,
                                             float defaultValue, int bipolar,
                                             TValueConverter<float>* converter) {
  auto* pParameter = new TFilterDeviceParameter(TString(name), range, defaultValue,
                                                TFilterDeviceParameter::kContinuousParameter,
                                                bipolar, TFilterDeviceParameter::kDeviceOnly);
  if (converter) {
    pParameter->SetValueConverter(converter);
  }
  return pParameter;
}

TValueConverter<float>* NewSecondsConverter(float maximum) {
  auto* pConverter = new TValueConverter<float>(TRange<float>{0.0001f, maximum}, TString(u"sec"),
                                                TString(), TString(u"%1.3f"), TString(u"%g"));
  pConverter->SetSteps(0.01f, 0.1f);
  return pConverter;
}

// A cutoff control of the detector filters: 0 .. 127, named and shown.
TFilterDeviceParameter* NewCutoffParameter(const char16_t* name, const char16_t* shown,
                                           float defaultValue) {
  TFilterDeviceParameter* pParameter = NewFollowerParameter(
      name, TRange<float>{0.0f, 127.0f}, defaultValue, 0, FilterBank2CutoffConverter(3).Get());
  pParameter->DisplayNameObservable().SetValue(TString(shown));
  return pParameter;
}

// Null while there is no preferences instance, so the result has to be tested before an observer
// is added.
TObservableBaseType<bool>* FollowerDelayCompensationPreference() {
  TPlayerPrefs* pPrefs = TPlayerPrefs::Instance();
  return pPrefs ? &pPrefs->mPluginDelayCompensationIsOn : nullptr;
}

}  // namespace

// ---- model

void TSignalFollowerDevice::TInputModeNames::Names(TList<TString>& names) {
  for (const char16_t* pName : {u"L", u"R", u"L+R"}) {
    names.Append(TString(pName));
  }
}

TString TSignalFollowerDevice::ClassDisplayName() { return TString(u"*Signal Follower"); }

// Dest. Offset is stored as 0 to 1 but shown as -100 to 100 %, so its default of 0.5 reads as 0 %.
// Attack and Release start at 0.0001 and not at zero, which keeps the divisions by them on the
// audio side finite.
TSignalFollowerDevice::TSignalFollowerDevice()
    : TMetaDevice(ClassDisplayName(), TString(), TString(), 1),
      mpDestOffset(NewFollowerParameter(
          u"Dest. Offset", TRange<float>{0.0f, 1.0f}, 0.5f, 1,
          new TValueConverter<float>(TRange<float>{-100.0f, 100.0f}, TString(u"%"), TString(),
                                     DefaultFloatDisplayFormat(), TString(u"%g")))),
      mpAttack(NewFollowerParameter(u"Attack", TRange<float>{0.0001f, 0.25f}, 0.0001f, 0,
                                    NewSecondsConverter(0.25f))),
      mpRelease(NewFollowerParameter(u"Release", TRange<float>{0.0001f, 1.0f}, 0.1f, 0,
                                     NewSecondsConverter(1.0f))),
      mpSensitivity(
          NewFollowerParameter(u"Sensitivity", TRange<float>{0.0f, 1.0f}, 0.75f, 0, nullptr)),
      mpLpFreq(NewCutoffParameter(u"LowPass", u"LP Filter", 127.0f)),
      mpHpFreq(NewCutoffParameter(u"HighPass", u"HP Filter", 0.0f)),
      mLookAhead(0.0f),
      mListenToInput(false) {
  mInputMode.SetEnumValue(kBoth);
  AddDestTrackParameter();
  AddDestEffectParameter();
  AddDestParameterParameter();
  AddDestMinParameter();
  AddDestMaxParameter();
  RegisterParameter(mpDestOffset.Get(), u"mpDestOffset");
  RegisterParameter(mpAttack.Get(), u"mpAttack");
  RegisterParameter(mpRelease.Get(), u"mpRelease");
  RegisterParameter(mpSensitivity.Get(), u"mpSensitivity");
  AddDestScalingParameter();
  RegisterParameter(mpLpFreq.Get(), u"mpLpFreq");
  RegisterParameter(mpHpFreq.Get(), u"mpHpFreq");
  VELMORA_ADD_MEMBER(mInputMode, kFollowerFlags);
  VELMORA_ADD_MEMBER(mLookAhead, kFollowerFlags);
  VELMORA_ADD_MEMBER(mListenToInput, kFollowerFlags);
  ObserveParameterValue(mInputMode);
  ObserveParameterValue(mLookAhead);
  ObserveParameterValue(mListenToInput);
  UpdateShortName();
  UpdateElementName();
}

TSignalFollowerDevice::~TSignalFollowerDevice() = default;

void TSignalFollowerDevice::UpdateShortName() {
  SetShortName(TString(u"*SFW>") + Link(0).DestinationDescription());
}

void TSignalFollowerDevice::ResetOptions() {
  TMetaDevice::ResetOptions();
  mInputMode.SetEnumValue(kBoth);
  mLookAhead = 0.0f;
  mListenToInput = false;
}

// ---- audio side

TSignalFollowerDspDevice::TSignalFollowerDspDevice(TSignalFollowerDevice* device)
    : TMetaDspDevice(device, 2),
      mpModel(device),
      mDelayCompensation(this, FollowerDelayCompensationPreference(), true) {
  // At least one frame, because Process splits long blocks by this size and its loop would not
  // advance with zero.
  mDetectorLeft.SetSize(std::max(1, BlockSize()));
  mDetectorRight.SetSize(std::max(1, BlockSize()));
  // Derives coefficients, lag and filters from the member defaults, so Process has a valid state
  // before any parameter value is delivered.
  SampleRateChanged(SampleRate());
  if (!mpModel) {
    return;
  }
  for (TFilterDeviceParameter* pParameter :
       {mpModel->mpDestOffset.Get(), mpModel->mpAttack.Get(), mpModel->mpRelease.Get(),
        mpModel->mpSensitivity.Get(), mpModel->mpLpFreq.Get(), mpModel->mpHpFreq.Get()}) {
    pParameter->AudioValueObservable().AddObserver(this,
                                                   &TSignalFollowerDspDevice::OnParameterChanged);
  }
  for (TObservable* pOption : std::initializer_list<TObservable*>{
           &mpModel->mInputMode, &mpModel->mLookAhead, &mpModel->mListenToInput}) {
    pOption->AddObserver(this, &TSignalFollowerDspDevice::OnOptionChanged);
  }
  if (TObservableBaseType<bool>* pPreference = FollowerDelayCompensationPreference()) {
    pPreference->AddObserver(this, &TSignalFollowerDspDevice::OnOptionChanged);
  }
}

TSignalFollowerDspDevice::~TSignalFollowerDspDevice() = default;

void TSignalFollowerDspDevice::OnParameterChanged(TObservable* sender, TNotificationKind kind) {
  float value = 0.0f;
  const TFilterDeviceParameter* pParameter = DeliveredParameter(sender, kind, value);
  if (!pParameter) {
    return;
  }
  const double rate = std::max(1, SampleRate());
  if (pParameter == mpModel->mpAttack.Get()) {
    mAttack = value;
    // A one-pole factor per sample: after the set time the distance to the target has shrunk to
    // 1/e. At 44100 Hz and 0.0001 s this is exp(-1 / 4.41), about 0.797. The plain time is kept as
    // well, because SampleRateChanged recomputes the factor from it.
    mAttackCoefficient = float(std::exp(-1.0 / (rate * value)));
  } else if (pParameter == mpModel->mpRelease.Get()) {
    mRelease = value;
    mReleaseCoefficient = float(std::exp(-1.0 / (rate * value)));
  } else if (pParameter == mpModel->mpSensitivity.Get()) {
    mGain = std::clamp(float(std::pow(10.0, -2.0 - 3.0 * double(value))), 0.00001f, 0.01f);
  } else if (pParameter == mpModel->mpDestOffset.Get()) {
    // Maps 0 to 1 onto -1 to 1: 0.5 shifts nothing, 0.75 adds 0.5 to the output.
    mOffset = value * 2.0f - 1.0f;
  } else if (pParameter == mpModel->mpHpFreq.Get()) {
    mHighPassCutoff = SideChainCutoffFromValue(value);
    DesignFilters();
  } else if (pParameter == mpModel->mpLpFreq.Get()) {
    mLowPassCutoff = SideChainCutoffFromValue(value);
    DesignFilters();
  }
}

void TSignalFollowerDspDevice::OnOptionChanged(TObservable* sender, TNotificationKind kind) {
  if (!IsValueDelivery(kind)) {
    return;
  }
  if (sender == &mpModel->mInputMode) {
    mInputMode = mpModel->mInputMode.Value();
  } else if (sender == &mpModel->mListenToInput) {
    mListen = mpModel->mListenToInput.Value();
  } else if (sender == &mpModel->mLookAhead) {
    const float lookAhead = mpModel->mLookAhead.Value();
    if (lookAhead != mLookAhead) {
      // Stored before the notification, since Latency computes from mLookAhead and an observer
      // that asks for it must get the new figure.
      mLookAhead = lookAhead;
      IoObservable().Notify(kNotifyAfterChange);
    }
    ApplyLookAhead();
  } else {
    // The delay compensation preference; its mirror is current by now.
    ApplyLookAhead();
    IoObservable().Notify(kNotifyAfterChange);
  }
}

// Clears the filter state only when filtering switches on or off: a moving cutoff keeps its
// history, while a switch-on does not start from samples of an earlier stretch.
void TSignalFollowerDspDevice::DesignFilters() {
  const double rate = std::max(1, SampleRate());
  mHighPass.Design(1, mHighPassCutoff, rate, kFollowerQ, 0.0);
  mLowPass.Design(0, mLowPassCutoff, rate, kFollowerQ, 0.0);
  // With the high-pass at 20 or below and the low-pass at 18020 or above, the detector takes the
  // input unfiltered. Either cutoff inside those limits runs both filters.
  const bool enabled = mHighPassCutoff > 20.0f || mLowPassCutoff < 18020.0f;
  if (enabled != mFiltersEnabled) {
    mFiltersEnabled = enabled;
    mHighPass.Reset();
    mLowPass.Reset();
  }
}

int32_t TSignalFollowerDspDevice::LookAheadFrames() const {
  // A document may carry any number: no look-ahead for none or a negative
  // one, and at most ten seconds, so that the frames stay countable.
  constexpr float kLongestMs = 10000.0f;
  // The comparison is false for NaN too, which then counts as no look-ahead. With compensation on,
  // 10 ms at 44100 Hz gives 441 frames; with it off the result is 0.
  const float stored = mLookAhead >= 0.0f ? std::min(mLookAhead, kLongestMs) : 0.0f;
  const float ms = mDelayCompensation.Value() ? stored : 0.0f;
  return int32_t(std::lround(double(SampleRate()) * 0.001 * ms));
}

// Has to follow a change of look-ahead, preference or sample rate, or the lag would no longer
// match Latency. The tail covers the audio still held in the lines when the input ends.
void TSignalFollowerDspDevice::ApplyLookAhead() {
  const int32_t frames = LookAheadFrames();
  mDelayLeft.SetLag(frames);
  mDelayRight.SetLag(frames);
  SetTailLength(std::max(0, frames));
}

int32_t TSignalFollowerDspDevice::Latency() const { return std::max(0, LookAheadFrames()); }

void TSignalFollowerDspDevice::BlockSizeChanged(int32_t frames) {
  mDetectorLeft.SetSize(std::max(1, frames));
  mDetectorRight.SetSize(std::max(1, frames));
}

void TSignalFollowerDspDevice::SampleRateChanged(int32_t rate) {
  const double r = std::max(1, rate);
  mAttackCoefficient = float(std::exp(-1.0 / (r * mAttack)));
  mReleaseCoefficient = float(std::exp(-1.0 / (r * mRelease)));
  ApplyLookAhead();
  DesignFilters();
}

// Drops old audio from the filters and delay lines; mEnvelope stays, so Process carries on from
// the last level.
void TSignalFollowerDspDevice::Reset() {
  mHighPass.Reset();
  mLowPass.Reset();
  mDelayLeft.Clear();
  mDelayRight.Clear();
}

void TSignalFollowerDspDevice::Suspended() {
  Reset();
  mPending = 0;
}

void TSignalFollowerDspDevice::Process(float* left, float* right, int32_t frames) {
  // A block above the set size is followed in pieces of that size.
  const int32_t room = mDetectorLeft.Size();
  if (frames > room) {
    for (int32_t done = 0; done < frames; done += room) {
      Process(left + done, right + done, std::min(room, frames - done));
    }
    return;
  }
  float* pLeft = mDetectorLeft.Data();
  float* pRight = mDetectorRight.Data();
  // The detector works on copies, because its filters must not colour the audio that goes on down
  // the chain unless listening is on.
  std::copy(left, left + frames, pLeft);
  std::copy(right, right + frames, pRight);
  if (mFiltersEnabled) {
    for (int32_t i = 0; i < frames; ++i) {
      pLeft[i] = float(mLowPass.Tick(0, mHighPass.Tick(0, pLeft[i])));
      pRight[i] = float(mLowPass.Tick(1, mHighPass.Tick(1, pRight[i])));
    }
  }
  float env = mEnvelope;
  for (int32_t i = 0; i < frames; ++i) {
    const float input = mInputMode == TSignalFollowerDevice::kLeft ? pLeft[i]
                        : mInputMode == TSignalFollowerDevice::kRight
                            ? pRight[i]
                            : (pLeft[i] + pRight[i]) * 0.5f;
    float e = std::fabs(input) * mGain;
    // A NaN fails the comparison and becomes 0. Otherwise it could stay in the envelope, as each
    // value is computed from the one before.
    e = e >= 0.0f ? std::min(e, 1.0f) : 0.0f;
    if (env >= e) {
      env = (env - e) * mReleaseCoefficient + e;
      // Snapped to zero so that the decay ends instead of trailing into ever smaller numbers.
      // mPending leaves a delivery due, so the final zero can still go out.
      if (!(env > kFollowerSilence)) {
        env = 0.0f;
        mActive = 0;
        mPending = 1;
      }
    } else if (env >= kFollowerSilence || e >= kFollowerSilence) {
      mActive = 1;
      mPending = 0;
      // The same step as the release but with the attack factor; env - e is negative here, so the
      // level rises towards e without passing it.
      env = std::min(1.0f, (env - e) * mAttackCoefficient + e);
    }
  }
  mEnvelope = env;
  if (mFramesDone >= 0) {
    // Counts only between BeginBlock and EndBlock, which set it to 0 and -1.
    mFramesDone += frames;
  }
  mpModel->Link(0).SetInputLevel(env);
  if (mListen) {
    // Comes before the delay, so the monitored detector signal is held back by the same look-ahead
    // as the normal audio.
    std::copy(pLeft, pLeft + frames, left);
    std::copy(pRight, pRight + frames, right);
  }
  if (mDelayLeft.Delay() > 0) {
    mDelayLeft.Process(left, left, frames);
    mDelayRight.Process(right, right, frames);
  }
  if (mPending != 0 || mActive != 0) {
    MarkProducedSignal();
  }
}

void TSignalFollowerDspDevice::ProcessBypassed(float* left, float* right, int32_t frames) {
  // Bypassed audio still runs through the lines, so its timing keeps to the reported latency.
  mDelayLeft.Process(left, left, frames);
  mDelayRight.Process(right, right, frames);
}

void TSignalFollowerDspDevice::ScheduleDelivery() {
  TPtr<TCommand> pCommand(new TSignalFollowerEnvelopeTickCommand(this));
  if (pCommand) {
    ScheduleCommandAtLineDelay(pCommand.Get(), 0);
  }
}

void TSignalFollowerDspDevice::TickStarted() {
  if (!IsEffectivelyActive() || !(HasInput() || IsRunning()) || Link(0).mBusyCount.load() != 0) {
    return;
  }
  TDspDevice* pDestination = DestinationDspDevice(0);
  if (pDestination && pDestination != this) {
    ScheduleDelivery();
  }
}

void TSignalFollowerDspDevice::RangeChanged() {
  // Opens the gate in DeliverEnvelope even when the envelope is at rest. TickStarted schedules
  // nothing under the condition below, so the delivery is then made directly.
  mPending = 1;
  // An idle follower still hands the new range over.
  if (!IsEffectivelyActive() || !(HasInput() || IsRunning())) {
    DeliverEnvelope();
  }
}

void TSignalFollowerDspDevice::DeliverEnvelope() {
  if (mActive == 0 && mPending < 1) {
    return;
  }
  const TDestLink& link = Link(0);
  TDspDevice* pDestination = DestinationDspDevice(0);
  const int32_t parameter = link.mDestParameter;
  if (pDestination && pDestination != this && pDestination->ParameterAt(parameter) &&
      link.mDestMax - link.mDestMin != 0.0f) {
    // The frame of the measurement, moved back by the look-ahead and shifted by the difference of
    // the time offsets. With 256 frames done, 96 of look-ahead and equal offsets, the write lands
    // at frame 160; a negative result is held at 0.
    const int32_t at =
        std::max(0, mFramesDone - LookAheadFrames() - TimeOffset() + pDestination->TimeOffset());
    const float v = std::clamp(ApplyScalingCurve(mEnvelope, link.mDestScaling), 0.0f, 1.0f);
    // With a range of 0.2 to 0.8, a curved level of 0.5 and an offset of 0.1 this gives 0.2 + 0.3
    // + 0.1 = 0.6. The offset is added after the range, so the sum can leave that range and is
    // clamped to 0 to 1 instead.
    float out = link.mDestMin + (link.mDestMax - link.mDestMin) * v + mOffset;
    out = std::isfinite(out) ? std::clamp(out, 0.0f, 1.0f) : 0.0f;
    WriteAtFrame(pDestination, parameter, out, at);
    mpModel->Link(0).SetOutputLevel(out);
  }
  if (mPending > 0) {
    // Used up even if nothing was written, so a request does not wait for a destination to appear.
    --mPending;
  }
}

void TSignalFollowerEnvelopeTickCommand::Execute() {
  // The command may run later than it was scheduled, so the chain is tested at this point and not
  // before.
  if (mpDspDevice->Chain()) {
    mpDspDevice->DeliverEnvelope();
  }
}

}  // namespace velmora
