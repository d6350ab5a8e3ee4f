/*
 * Mixes the selected input pair into the chain and, in MIDI return mode, delays the chain's own
 * audio by the driver's input latency. Observers copy the model's values into members, so Process
 * reads mChannel and not the model. Mode, latency and sample rate changes lead to
 * UpdateInputLatencyCompensation, which sets both chain delay lines; mode and routing delay
 * changes lead to UpdateInputDelay, which sets the delay of the input.
 */
#include "devices/registry/routing/LineInDspDevice.h"

#include <algorithm>
#include <cmath>

#include "audio_io/AudioIO.h"
#include "devices/registry/routing/LineInDevice.h"
#include "player/engine/devices/PlayerDspDeviceChain.h"

namespace velmora {

namespace {

float RunningInputLatency() {
  TAudioIO* pAudio = TAudioIO::Instance();
  TAudioIOArchitecture* pDriver = pAudio ? pAudio->CurrentDriver() : nullptr;
  return pDriver && pDriver->IsRunning() ? pDriver->InputLatencyMs() : 0.0f;
}

}  // namespace

TLineInDspDevice::TLineInDspDevice(TLineInDevice* device)
    : TInputDspDevice(device), mInputLatency(RunningInputLatency()), mpModel(device) {
  UpdateInputLatencyCompensation();
  UpdateInputDelay();
  if (!mpModel) {
    return;
  }
  ObserveVolumeAndPanning();
  mpModel->mInputChannel.AddObserver(this, &TLineInDspDevice::OnModelChanged);
  mpModel->mInputChannelMode.AddObserver(this, &TLineInDspDevice::OnModelChanged);
  mpModel->mInputLatencyMode.AddObserver(this, &TLineInDspDevice::OnModelChanged);
  if (TAudioIO* pAudio = TAudioIO::Instance()) {
    pAudio->DeviceChangeObservable().AddObserver(this, &TLineInDspDevice::OnAudioLatencyChanged);
    pAudio->LatencyChangeObservable().AddObserver(this, &TLineInDspDevice::OnAudioLatencyChanged);
  }
}

TLineInDspDevice::~TLineInDspDevice() = default;

void TLineInDspDevice::OnModelChanged(TObservable* sender, TNotificationKind kind) {
  if (!IsValueDelivery(kind)) {
    return;
  }
  if (sender == &mpModel->mInputChannel) {
    // Every negative channel is none.
    mChannel = std::max(mpModel->mInputChannel.Value(), -1);
  } else if (sender == &mpModel->mInputChannelMode) {
    SetChannelMode(mpModel->mInputChannelMode.Value());
  } else if (sender == &mpModel->mInputLatencyMode) {
    const int32_t mode = mpModel->mInputLatencyMode.Value();
    if (mode != mLatencyMode) {
      mLatencyMode = mode;
      UpdateInputLatencyCompensation();
      UpdateInputDelay();
    }
  }
}

void TLineInDspDevice::OnAudioLatencyChanged(TObservable* sender, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) {
    SetInputLatency(RunningInputLatency());
  }
}

void TLineInDspDevice::SetInputLatency(float milliseconds) {
  if (milliseconds != mInputLatency) {
    mInputLatency = milliseconds;
    UpdateInputLatencyCompensation();
  }
}

bool TLineInDspDevice::IsMidiReturnMode() const {
  return mLatencyMode == TLineInDevice::kMidiReturnMode;
}

void TLineInDspDevice::UpdateInputLatencyCompensation() {
  int32_t lag = 0;
  // At 48000 Hz and 10 ms the lag is 48000 * 0.001 * 10 = 480 frames. In live recording mode it
  // stays 0.
  if (IsMidiReturnMode()) {
    // Halves away from zero.
    lag = int32_t(std::round(double(SampleRate()) * 0.001 * double(mInputLatency)));
  }
  const int32_t old = mChainDelayLeft.Delay();
  mChainDelayLeft.SetLag(lag);
  mChainDelayRight.SetLag(lag);
  // Both lines get the same lag, so the left one stands for both. Listeners hear of it only when
  // the delay differs from before.
  if (mChainDelayLeft.Delay() != old) {
    IoObservable().Notify(kNotifyAfterChange);
  }
}

void TLineInDspDevice::UpdateInputDelay() {
  // With a track delay of 100 and a compensation of 200 the input waits 300 in MIDI return mode
  // and 100 in live mode.
  SetInputDelay(TrackDelay() + (IsMidiReturnMode() ? CompensationDelay() : 0));
}

void TLineInDspDevice::Reset() {
  TInputDspDevice::Reset();
  mChainDelayLeft.Clear();
  mChainDelayRight.Clear();
}

void TLineInDspDevice::ProcessBypassed(float* left, float* right, int32_t frames) {
  if (mChainDelayLeft.HasRing()) {
    mChainDelayLeft.Process(left, left, frames);
    mChainDelayRight.Process(right, right, frames);
  }
}

void TLineInDspDevice::Process(float* left, float* right, int32_t frames) {
  // Runs before the input is mixed in, so the input does not pass through these lines, and before
  // the early returns, so the chain's audio is held back by the reported latency on each path.
  ProcessBypassed(left, right, frames);
  const TPlayerDspDeviceChain* pChain = Chain();
  const TPlayerDspChainSong* pSong = pChain ? pChain->Song() : nullptr;
  const int32_t track = pChain ? pChain->RootTrack() : -1;
  // An offline render, or a recording into this track, takes the input
  // elsewhere: the chain and the meters stay as they are.
  if (pSong && (pSong->RendersOffline() || (track >= 0 && pSong->IsTrackRecording(track)))) {
    return;
  }
  // The channel arrives by notification and the pair count comes from the song, so the two are
  // compared on each block before the channel is used as an index.
  if (!pSong || mChannel < 0 || mChannel >= pSong->InputPairCount()) {
    SkipBlock();
    return;
  }
  MixSource(left, right, frames, pSong->InputLeft(mChannel), pSong->InputRight(mChannel),
            pSong->GlobalTrackHeadroom());
}

}  // namespace velmora
