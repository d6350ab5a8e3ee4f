/*
 * Sends a chain's audio on to a later send track or sample effect chain, with ramped gain and
 * panning and optional delays. Model observers write the wanted values into mOutputs, and the
 * receiver index is resolved to a chain anew in each block, so no chain pointer is kept. Process
 * handles output 0: SendOutput applies the delays, TOutputLink::Send mixes into the target, and
 * only then is a muted source metered and cleared. The routing and delay methods work on any
 * output.
 */
#include "player/instrument/MultiSendDspDevice.h"

#include <algorithm>

#include "dsp/library/Ramps.h"
#include "model/devices/MultiSendDevice.h"
#include "player/engine/devices/PlayerDspDeviceChain.h"
#include "player/engine/devices/TrackMixerDspDevice.h"
#include "player/instrument/SampleDspDeviceChain.h"

namespace velmora {

namespace {

// At a sample rate factor of 1, a gain change from 0 to 1 takes 64 steps of 4 frames, thus 256
// frames.
constexpr float kSendRampStep = 1.0f / 64.0f;
// Moving send ramps take one step per this many frames.
constexpr int32_t kSendChunk = 4;

// Rounded; -1 for a negative value or one that is no number.
int32_t ReceiverIndex(float value) {
  // A NaN fails the first comparison and so ends as -1, while the upper bound keeps the cast
  // within the integer's range. A value of 2.6 gives receiver 3.
  return value >= 0.0f && value < 65536.0f ? int32_t(value + 0.5f) : -1;
}

}  // namespace

TMultiSendDspDevice::TMultiSendDspDevice(TMultiSendDevice* device)
    : TDspDevice(device, 2), mpSend(device) {
  // Without a model device there are no outputs, and Process then returns at once.
  mOutputs.SetSize(device ? device->SendCount() : 0);
  for (TOutputLink& link : mOutputs) {
    link.mAmount.SetStep(kSendRampStep);
    link.mAmount.SetCurrentAndTarget(1.0f);
    link.mPanning.SetStep(kSendRampStep);
    RegisterRamp(&link.mAmount, 3);
    RegisterRamp(&link.mPanning, 3);
  }
  // BaseTailLength is virtual, so during construction it answers this class's 0. A derived
  // device's own tail is taken in at a later UpdateTailLength, such as the one after a delay
  // change.
  UpdateTailLength();
  SizeBuffers(BlockSize());
  if (!mpSend) {
    return;
  }
  mSmoothParameterChanges = mpSend->SmoothParameterChangesObservable().Value();
  mpSend->SmoothParameterChangesObservable().AddObserver(this,
                                                         &TMultiSendDspDevice::OnSmoothingChanged);
  for (int32_t i = 0; i < mOutputs.Size(); ++i) {
    TMultiSendDeviceOutput& output = mpSend->Output(i);
    for (TObservable* pObservable :
         {static_cast<TObservable*>(&output.AmountParameter().AudioValueObservable()),
          static_cast<TObservable*>(&output.PanningParameter().AudioValueObservable()),
          static_cast<TObservable*>(&output.ReceiverParameter().AudioValueObservable()),
          static_cast<TObservable*>(&output.MuteSourceObservable())}) {
      // All four values of an output share one handler, which finds the output and the value again
      // by comparing the sender's address.
      pObservable->AddObserver(this, &TMultiSendDspDevice::OnOutputChanged);
    }
    // The initial values, settled.
    TOutputLink& link = mOutputs[i];
    link.mAmount.SetCurrentAndTarget(AmountGain(output.AmountParameter().Value()));
    link.mPanning.SetPanningImmediately(output.PanningParameter().Value());
    link.mReceiver = ReceiverIndex(output.ReceiverParameter().Value());
    link.mMuteSource = output.MuteSourceObservable().Value();
  }
}

TMultiSendDspDevice::~TMultiSendDspDevice() = default;

// ---- model observers

void TMultiSendDspDevice::OnOutputChanged(TObservable* sender, TNotificationKind kind) {
  if (kind != kNotifyAfterChange || !mpSend) {
    return;
  }
  // Both counts bound the loop because mOutputs is sized once, in the constructor, while the model
  // is asked for its count anew.
  for (int32_t i = 0; i < mOutputs.Size() && i < mpSend->SendCount(); ++i) {
    TMultiSendDeviceOutput& output = mpSend->Output(i);
    TOutputLink& link = mOutputs[i];
    if (sender == &output.AmountParameter().AudioValueObservable()) {
      const float amount = AmountGain(output.AmountParameter().Value());
      // The gain jumps only when smoothing is off and the device follows that option; otherwise it
      // sets a new target and Send glides there.
      mSmoothParameterChanges || !FollowsSmoothingOption()
          ? link.mAmount.SetTarget(amount)
          : link.mAmount.SetCurrentAndTarget(amount);
    } else if (sender == &output.PanningParameter().AudioValueObservable()) {
      const float pan = output.PanningParameter().Value();
      mSmoothParameterChanges ? link.mPanning.SetPanning(pan)
                              : link.mPanning.SetPanningImmediately(pan);
    } else if (sender == &output.ReceiverParameter().AudioValueObservable()) {
      link.mReceiver = ReceiverIndex(output.ReceiverParameter().Value());
      // Which chain an output reaches depends on its receiver, so observers of the routing are
      // told. Amount, panning and mute changes leave the target as it is and send no such notice.
      NotifyRoutingChanged();
    } else if (sender == &output.MuteSourceObservable()) {
      link.mMuteSource = output.MuteSourceObservable().Value();
    }
  }
}

void TMultiSendDspDevice::OnSmoothingChanged(TObservable* sender, TNotificationKind kind) {
  if (kind != kNotifyAfterChange || !mpSend) {
    return;
  }
  mSmoothParameterChanges = mpSend->SmoothParameterChangesObservable().Value();
  // Glides already under way are ended here, as the option would otherwise take effect only from
  // the next amount change on.
  if (!mSmoothParameterChanges && FollowsSmoothingOption()) {
    for (TOutputLink& link : mOutputs) {
      link.mAmount.Finish();
    }
  }
}

// A derived device's amount gain is virtual, so it sets the settled
// starting amounts again once it is built.
void TMultiSendDspDevice::SetInitialAmounts() {
  for (int32_t i = 0; mpSend && i < mOutputs.Size() && i < mpSend->SendCount(); ++i) {
    mOutputs[i].mAmount.SetCurrentAndTarget(
        AmountGain(mpSend->Output(i).AmountParameter().Value()));
  }
}

void TMultiSendDspDevice::NotifyRoutingChanged() { mRoutingObservable.Notify(kNotifyAfterChange); }

// ---- targets

TPlayerDspDeviceChain* TMultiSendDspDevice::TargetSendTrack(int32_t output) const {
  const TPlayerDspDeviceChain* pOwn = Chain();
  if (!pOwn || output < 0 || output >= mOutputs.Size() || mOutputs[output].mReceiver < 0) {
    return nullptr;
  }
  const int32_t receiver = mOutputs[output].mReceiver;
  if (pOwn->IsSampleChain()) {
    const auto* pSampleChain = static_cast<const TPlayerSampleDspDeviceChain*>(pOwn);
    TPlayerSampleDspPdcEngine* pPdc = pSampleChain->PdcEngine();
    TPlayerSampleDspDeviceChain* pTarget = pPdc ? pPdc->Chain(receiver) : nullptr;
    // In a sample chain the receiver is the chain index itself. It must lie after the own chain,
    // so sends cannot form a loop: chain 2 may feed chain 3 but neither 2 nor 1.
    return pTarget && receiver > pSampleChain->Index() ? pTarget : nullptr;
  }
  const int32_t track = pOwn->RootTrack();
  TPlayerDspChainSong* pSong = pOwn->Song();
  if (track < 0 || !pSong) {
    return nullptr;
  }
  const int32_t count = pSong->TrackCount();
  // Receivers count from the first send track, and the added 1 steps over the master. With 12
  // tracks, 4 of them master and sends, firstSend is 9, so receivers 0 to 2 mean tracks 9 to 11
  // and receiver 3 is rejected. On track 10, receiver 1 is refused too, since a send must go to a
  // later track.
  const int32_t firstSend = count - pSong->MasterAndSendTrackCount() + 1;
  const int32_t candidate = receiver + firstSend;
  if (candidate < firstSend || candidate >= count || candidate <= track) {
    return nullptr;
  }
  return pSong->TrackChain(candidate);
}

bool TMultiSendDspDevice::IsTargetMuted(const TPlayerDspDeviceChain* target) const {
  // A missing target counts as not muted, so SendOutput keeps feeding the real signal through the
  // delays while an output has no receiver.
  return target && target->Track() >= 0 && target->Song() &&
         target->Song()->IsTrackSequenceMuted(target->Track());
}

bool TMultiSendDspDevice::MutesChainSource() const {
  const TPlayerDspDeviceChain* pChain = Chain();
  if (!pChain) {
    return false;
  }
  for (int32_t i = 0; i < pChain->DeviceCount(); ++i) {
    const TDspDevice* pDevice = pChain->Device(i);
    if (!pDevice->IsActive() || !pDevice->IsMultiSend()) {
      continue;
    }
    // The first active send decides for the whole chain. A later one answers false even if it
    // mutes, because what reaches it has already passed another send.
    if (pDevice != this) {
      return false;
    }
    return std::all_of(mOutputs.begin(), mOutputs.end(),
                       [](const TOutputLink& link) { return link.mMuteSource; });
  }
  return false;
}

void TMultiSendDspDevice::CollectSendTargets(TList<int32_t>& tracks) {
  for (int32_t i = 0; i < mOutputs.Size(); ++i) {
    TPlayerDspDeviceChain* pTarget = TargetSendTrack(i);
    // The list also serves as the record of visited tracks. A track is appended before its devices
    // are walked, so one reached by two routes is listed and searched once.
    if (!pTarget || pTarget->Track() < 0 || tracks.IndexOf(pTarget->Track()) >= 0) {
      continue;
    }
    tracks.Append(pTarget->Track());
    for (int32_t d = 0; d < pTarget->DeviceCount(); ++d) {
      pTarget->Device(d)->CollectSendTargets(tracks);
    }
  }
}

// ---- delays

int32_t TMultiSendDspDevice::SendOutputTrack(int32_t output) const {
  const TPlayerDspDeviceChain* target = TargetSendTrack(output);
  return target ? target->Track() : -1;
}

void TMultiSendDspDevice::SetOutputSendDelay(int32_t output, int32_t frames) {
  if (output < 0 || output >= mOutputs.Size()) {
    return;
  }
  TOutputLink& link = mOutputs[output];
  // A negative delay is taken as 0, which SendOutput treats as no delay and skips the lines. Both
  // sides get the same lag so that the stereo image stays aligned.
  link.mSendDelay = std::max(frames, 0);
  link.mSendDelayLeft.SetLag(link.mSendDelay);
  link.mSendDelayRight.SetLag(link.mSendDelay);
  UpdateTailLength();
}

void TMultiSendDspDevice::SetOutputMeterDelay(int32_t output, int32_t frames) {
  if (output < 0 || output >= mOutputs.Size()) {
    return;
  }
  TOutputLink& link = mOutputs[output];
  link.mMeterDelay = std::max(frames, 0);
  link.mMeterDelayLeft.SetLag(link.mMeterDelay);
  link.mMeterDelayRight.SetLag(link.mMeterDelay);
  UpdateTailLength();
}

void TMultiSendDspDevice::UpdateTailLength() {
  int32_t tail = BaseTailLength();
  for (const TOutputLink& link : mOutputs) {
    tail = std::max({tail, link.mSendDelay, link.mMeterDelay});
  }
  SetTailLength(tail);
}

void TMultiSendDspDevice::SizeBuffers(int32_t frames) {
  // The size of mSilence is also the frame limit Process works with, so it must match the size of
  // the link buffers set below.
  mSilence.SetSize(frames);
  mSilence.Fill(0.0f);
  for (TOutputLink& link : mOutputs) {
    for (TAlignedFloatArray* pBuffer :
         {&link.mSendLeft, &link.mSendRight, &link.mMeterLeft, &link.mMeterRight}) {
      pBuffer->SetSize(frames);
      pBuffer->Fill(0.0f);
    }
  }
}

void TMultiSendDspDevice::BlockSizeChanged(int32_t frames) { SizeBuffers(frames); }

void TMultiSendDspDevice::Reset() {
  // Clears the audio still held in buffers and delay lines, so that nothing from before the reset
  // sounds later. Delay lengths, ramps and receivers stay as they are.
  mSilence.Fill(0.0f);
  for (TOutputLink& link : mOutputs) {
    for (TAlignedFloatArray* pBuffer :
         {&link.mSendLeft, &link.mSendRight, &link.mMeterLeft, &link.mMeterRight}) {
      pBuffer->Fill(0.0f);
    }
    link.mSendDelayLeft.Clear();
    link.mSendDelayRight.Clear();
    link.mMeterDelayLeft.Clear();
    link.mMeterDelayRight.Clear();
  }
}

// ---- processing

void TMultiSendDspDevice::Process(float* left, float* right, int32_t frames) {
  TPlayerDspDeviceChain* pChain = Chain();
  if (mOutputs.Size() == 0 || !pChain) {
    return;
  }
  const int32_t track = pChain->RootTrack();
  // While the root track records, nothing is sent and the signal passes on unmuted, even if the
  // output mutes its source.
  if (track >= 0 && pChain->Song() && pChain->Song()->IsTrackRecording(track)) {
    return;
  }
  // The delays write into buffers of this length, so a longer request is cut to fit.
  frames = std::min(frames, mSilence.Size());
  const float* pSourceLeft = nullptr;
  const float* pSourceRight = nullptr;
  SendOutput(0, pChain, left, right, frames, pSourceLeft, pSourceRight);
  if (mOutputs[0].mMuteSource) {
    // Metering must come before the clearing below: with no delay set, the source pointers are
    // left and right themselves and would read zeros.
    if (MutesChainSource()) {
      ReportMutedSource(pChain, pSourceLeft, pSourceRight, frames);
    }
    std::fill(left, left + frames, 0.0f);
    std::fill(right, right + frames, 0.0f);
  }
}

void TMultiSendDspDevice::SendOutput(int32_t output, TPlayerDspDeviceChain* chain,
                                     const float* left, const float* right, int32_t frames,
                                     const float*& sourceLeft, const float*& sourceRight) {
  TOutputLink& link = mOutputs[output];
  TPlayerDspDeviceChain* pTarget = TargetSendTrack(output);
  // Silence replaces the input instead of an early return, so a delay line keeps running and what
  // it already holds still plays out. Only the local pointers change; the chain's own buffers are
  // not touched.
  if (IsTargetMuted(pTarget)) {
    left = mSilence.Data();
    right = mSilence.Data();
  }
  if (link.mSendDelay > 0) {
    link.mSendDelayLeft.Process(left, link.mSendLeft.Data(), frames);
    link.mSendDelayRight.Process(right, link.mSendRight.Data(), frames);
    left = link.mSendLeft.Data();
    right = link.mSendRight.Data();
  }
  sourceLeft = left;
  sourceRight = right;
  // The source is used only when the output mutes it, so the second delay is skipped otherwise. It
  // takes the output of the first one: a send delay of 64 and a meter delay of 32 frames make the
  // meter 96 frames late, while the target gets the signal 64 late.
  if (link.mMeterDelay > 0 && link.mMuteSource) {
    link.mMeterDelayLeft.Process(left, link.mMeterLeft.Data(), frames);
    link.mMeterDelayRight.Process(right, link.mMeterRight.Data(), frames);
    sourceLeft = link.mMeterLeft.Data();
    sourceRight = link.mMeterRight.Data();
  }
  // The chain's sub-block offset places these frames in the engine block.
  link.Send(chain, pTarget, left, right, frames, chain->SubBlockOffset());
}

void TMultiSendDspDevice::ReportMutedSource(TPlayerDspDeviceChain* chain, const float* left,
                                            const float* right, int32_t frames) {
  const int32_t track = chain->RootTrack();
  // A sample chain keeps its own meter, whereas a track's meter is reached through the song and
  // needs a valid root track.
  if (chain->IsSampleChain()) {
    static_cast<TPlayerSampleDspDeviceChain*>(chain)->UpdateMeter(left, right, frames, true);
  } else if (track >= 0 && chain->Song()) {
    chain->Song()->ReportTrackSendMeter(track, left, right, frames);
  }
}

void TMultiSendDspDevice::TOutputLink::Send(TPlayerDspDeviceChain* ownChain,
                                            TPlayerDspDeviceChain* target, const float* left,
                                            const float* right, int32_t frames, int32_t offset) {
  const float factor = DspSampleRateFactor();
  // An output is skipped once its gain rests at zero. A fade towards zero is not settled yet, so
  // it goes on to its end. Returning early leaves the ramps unmoved, and a glide continues in the
  // next block that is sent.
  if (!target || (mAmount.IsSettled(factor) && mAmount.mTarget <= 0.0f)) {
    return;
  }
  TPlayerSendTrackMixerDspDevice* pReceiver = nullptr;
  TPlayerSampleDspDeviceChain* pSampleTarget = nullptr;
  if (target->IsSampleChain()) {
    pSampleTarget = static_cast<TPlayerSampleDspDeviceChain*>(target);
  } else {
    TPlayerDspChainSong* pSong = target->Song();
    const int32_t ownTrack = ownChain->RootTrack();
    if (pSong &&
        (pSong->IsTrackOff(target->Track()) || (ownTrack >= 0 && pSong->IsTrackMuted(ownTrack)))) {
      return;
    }
    // A send track can take input only if its mixer is the first device of its chain; otherwise
    // the block is dropped.
    pReceiver = target->DeviceCount() > 0
                    ? dynamic_cast<TPlayerSendTrackMixerDspDevice*>(target->Device(0))
                    : nullptr;
    if (!pReceiver) {
      return;
    }
  }
  // The same start shifts the source and the place in the target, which keeps both in step: at a
  // block offset of 128, the chunk starting at frame 4 lands at 132.
  auto mix = [&](int32_t start, int32_t count, float gain, float leftFactor, float rightFactor) {
    if (pReceiver) {
      pReceiver->AddInput(left + start, right + start, count, offset + start, gain, leftFactor,
                          rightFactor);
    } else {
      pSampleTarget->AddToSendInput(left + start, right + start, count, offset + start, gain,
                                    leftFactor, rightFactor);
    }
  };
  TRampable<float>& panLeft = mPanning.mLeft;
  TRampable<float>& panRight = mPanning.mRight;
  int32_t done = 0;
  // All three ramps step together until the last has settled. If that takes 3 steps in a block of
  // 64 frames, three chunks of 4 are mixed and the other 52 frames go out in one call. Stepping
  // before mixing gives the first chunk a new value already.
  while (done < frames && (!mAmount.IsSettled(factor) || !panLeft.IsSettled(factor) ||
                           !panRight.IsSettled(factor))) {
    mAmount.Advance(factor * mAmount.mStep);
    panLeft.Advance(factor * panLeft.mStep);
    panRight.Advance(factor * panRight.mStep);
    const int32_t count = std::min(kSendChunk, frames - done);
    mix(done, count, mAmount.mCurrent, panLeft.mCurrent, panRight.mCurrent);
    done += count;
  }
  // Nothing moves any more, so the exact targets are used for the rest. In a block without a glide
  // this one call covers all frames.
  if (done < frames) {
    mix(done, frames - done, mAmount.mTarget, panLeft.mTarget, panRight.mTarget);
  }
}

}  // namespace velmora
