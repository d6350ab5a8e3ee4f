/*
 * Renders an instrument's device chain block by block and keeps parallel chains aligned in time.
 * Input passes the pre-delay, is joined by what was sent to the chain, then runs through the
 * devices, the post-delay and the mixer's volume and panning into a track or an output pair, and
 * feeds the meter. StartInput and AddToSendInput raise flags that RenderAwake reads and lowers
 * again. A separate engine works out the delays from the devices' latencies, and does so again
 * when a chain's devices, their order or their watched routing change.
 */
#include "player/instrument/SampleDspDeviceChain.h"

#include <algorithm>
#include <cstring>

#include "audio_io/BufferOperations.h"
#include "dsp/library/MeterLevels.h"
#include "model/instrument/SampleFilterDeviceChain.h"
#include "player/engine/MirrorListChange.h"
#include "player/engine/PlayerEngine.h"
#include "player/instrument/MultiSendDspDevice.h"
#include "player/instrument/PlayerInstrumentSampleGenerator.h"
#include "player/instrument/SampleMixerDspDevice.h"

namespace velmora {

namespace {

void Zero(TAlignedFloatArray& buffer) { buffer.Fill(0.0f); }

}  // namespace

TPlayerSampleDspDeviceChain::TPlayerSampleDspDeviceChain(TPlayerDspChainSong* song,
                                                         TPlayerSampleDspPdcEngine* pdc,
                                                         TSampleFilterDeviceChain* model,
                                                         int32_t index)
    : TPlayerDspDeviceChain(song, -1, model),
      mRoutingIndex(this, model ? &model->RoutingIndexObservable() : nullptr, -1),
      mSampleRate(CurrentSampleRate()),
      mIndex(index),
      mpPdc(pdc),
      mpModel(model) {
  SizeBuffers(CurrentBlockSize());
  if (mpModel) {
    mName = mpModel->Name();
    mpModel->NameObservable().AddObserver(this, &TPlayerSampleDspDeviceChain::OnNameChanged);
    mpModel->RoutingIndexObservable().AddObserver(this,
                                                  &TPlayerSampleDspDeviceChain::OnRoutingChanged);
  }
  // The devices were built before this chain's own observers existed.
  for (int32_t i = 0; i < DeviceCount(); ++i) {
    WatchDevice(Device(i), true);
  }
}

TPlayerSampleDspDeviceChain::~TPlayerSampleDspDeviceChain() = default;

// Also drops any input written but not yet rendered, since the flags go down with the zeroed
// buffers.
void TPlayerSampleDspDeviceChain::SizeBuffers(int32_t frames) {
  for (TAlignedFloatArray* pBuffer : {&mInputLeft, &mInputRight, &mSendInputLeft, &mSendInputRight,
                                      &mOutputLeft, &mOutputRight}) {
    pBuffer->SetSize(frames);
    Zero(*pBuffer);
  }
  mInputWritten = false;
  mHasSendInput = false;
}

void TPlayerSampleDspDeviceChain::BlockSizeChanged(int32_t frames) { SizeBuffers(frames); }

// ---- delay compensation follows the devices

void TPlayerSampleDspDeviceChain::WatchDevice(TDspDevice* device, bool watch) {
  for (TObservable* pObservable : {static_cast<TObservable*>(&device->IoObservable()),
                                   device->SendRoutingObservable(), device->LinksObservable()}) {
    if (!pObservable) {
      continue;
    }
    if (watch) {
      pObservable->AddObserver(this, &TPlayerSampleDspDeviceChain::OnWatchedChanged);
    } else {
      pObservable->RemoveObserver(this, &TPlayerSampleDspDeviceChain::OnWatchedChanged);
    }
  }
}

void TPlayerSampleDspDeviceChain::DeviceInserted(TDspDevice* device, int32_t index) {
  // The base's constructor inserts before this class exists: this
  // constructor watches those devices itself.
  WatchDevice(device, true);
  if (mpPdc) {
    mpPdc->Recalculate();
  }
}

void TPlayerSampleDspDeviceChain::DeviceRemoved(TDspDevice* device, int32_t index) {
  WatchDevice(device, false);
  if (mpPdc) {
    mpPdc->Recalculate();
  }
}

// Order matters even though the chain's summed latency stays the same: a send behind a 64-frame
// device taps the signal 64 frames later than one ahead of it.
void TPlayerSampleDspDeviceChain::DevicesSwapped(int32_t a, int32_t b) {
  if (mpPdc) {
    mpPdc->Recalculate();
  }
}

void TPlayerSampleDspDeviceChain::OnWatchedChanged(TObservable* sender, TNotificationKind kind) {
  if (kind == kNotifyAfterChange && mpPdc) {
    mpPdc->Recalculate();
  }
}

void TPlayerSampleDspDeviceChain::OnNameChanged(TObservable* sender, TNotificationKind kind) {
  if (kind == kNotifyAfterChange && mpModel) {
    mName = mpModel->Name();
  }
}

void TPlayerSampleDspDeviceChain::OnRoutingChanged(TObservable* sender, TNotificationKind kind) {
  TPlayerEngine* pEngine = TPlayerEngine::Instance();
  if (kind == kNotifyAfterChange && pEngine) {
    pEngine->UpdateOutputPairUsage();
  }
}

// ---- input

void TPlayerSampleDspDeviceChain::StartInput() {
  Zero(mInputLeft);
  Zero(mInputRight);
  mInputWritten = true;
}

void TPlayerSampleDspDeviceChain::AddToSendInput(const float* left, const float* right,
                                                 int32_t frames, int32_t offset, float gain,
                                                 float leftFactor, float rightFactor) {
  // The first send of a block clears the buffers and later ones add to it, so a chain that
  // receives nothing spends no time on clearing. With gain 0.5 and factors 1 and 0.5, the sides
  // get gains of 0.5 and 0.25.
  if (!mHasSendInput) {
    Zero(mSendInputLeft);
    Zero(mSendInputRight);
    mHasSendInput = true;
  }
  AddInto(mSendInputLeft, mSendInputRight, left, right, frames, offset, gain * leftFactor,
          gain * rightFactor);
}

// ---- rendering

TPlayerSampleMixerDspDevice* TPlayerSampleDspDeviceChain::Mixer() const {
  return DeviceCount() > 0 ? dynamic_cast<TPlayerSampleMixerDspDevice*>(Device(0)) : nullptr;
}

void TPlayerSampleDspDeviceChain::SetPreDelay(int32_t frames) {
  // Rest is withdrawn before the delay changes and judged again once the new one is in place.
  mAtRest = false;
  mPreDelay.SetDelay(frames);
  UpdateAtRest();
}

void TPlayerSampleDspDeviceChain::SetPostDelay(int32_t frames) {
  mAtRest = false;
  mPostDelay.SetDelay(frames);
  UpdateAtRest();
}

bool TPlayerSampleDspDeviceChain::RenderAwake(bool input, float* trackLeft, float* trackRight,
                                              int32_t frames) {
  frames = std::min(frames, mOutputLeft.Size());
  float* pLeft = mOutputLeft.Data();
  float* pRight = mOutputRight.Data();
  // The delay is run even without new input, as it may still hold earlier sound; its answer, not
  // mInputWritten, decides what follows.
  bool sound = mPreDelay.Process(mInputWritten, mInputLeft.Data(), mInputRight.Data(), frames);
  if (sound || mHasSendInput) {
    if (sound) {
      std::memcpy(pLeft, mInputLeft.Data(), sizeof(float) * frames);
      std::memcpy(pRight, mInputRight.Data(), sizeof(float) * frames);
    } else {
      // The output may still hold an earlier block, and the sends below add to it.
      std::memset(pLeft, 0, sizeof(float) * frames);
      std::memset(pRight, 0, sizeof(float) * frames);
    }
    // Sends join after the pre-delay: their timing comes from the send delay that Recalculate
    // gives the sending device.
    if (mHasSendInput) {
      for (int32_t i = 0; i < frames; ++i) {
        pLeft[i] += mSendInputLeft[i];
        pRight[i] += mSendInputRight[i];
      }
    }
    // Something came in: the block sounds, whatever the devices make of it.
    Process(true, pLeft, pRight, frames);
    sound = true;
  } else {
    // Nothing came in: unless a device still runs, the output stays
    // unread, as the post-delay writes its own on a silent block.
    sound = ProcessWithoutInput(pLeft, pRight, frames);
  }
  // Process stands first so that the delay also runs on a sounding block; with the operands
  // swapped, sound would skip it.
  sound = mPostDelay.Process(sound, pLeft, pRight, frames) || sound;
  if (sound) {
    if (TPlayerSampleMixerDspDevice* pMixer = Mixer()) {
      pMixer->ProcessVolumePanning(pLeft, pRight, frames);
    }
    TPlayerDspChainSong* pSong = Song();
    // Without a song, or offline, the chain goes into the track. Otherwise that takes a routing
    // index of -1 and a song that routes through tracks; if the song does not, -1 is clamped to
    // pair 0 below. Routing index 5 with 4 pairs gives pair 3.
    const bool intoTrack = !pSong || pSong->RendersOffline() ||
                           (mRoutingIndex.Value() == -1 && pSong->RoutesInstrumentsThroughTracks());
    if (intoTrack) {
      // Without both track buffers the sound is not mixed anywhere, yet the block still counts as
      // sounding.
      if (trackLeft && trackRight) {
        for (int32_t i = 0; i < frames; ++i) {
          trackLeft[i] += pLeft[i];
          trackRight[i] += pRight[i];
        }
      }
    } else if (const int32_t pairs = pSong->OutputPairCount(); pairs > 0) {
      // A pair past the device's pairs plays into the last one.
      const int32_t pair = std::clamp(mRoutingIndex.Value(), 0, pairs - 1);
      pSong->MixIntoOutputPair(pair, pLeft, pRight, frames, pSong->GlobalTrackHeadroom());
    }
    // The first active multi-send decides. If it mutes the chain's source, the meter is neither
    // updated nor decayed here.
    bool meteredBySend = false;
    for (int32_t i = 0; i < DeviceCount(); ++i) {
      TDspDevice* pDevice = Device(i);
      if (pDevice->IsActive() && pDevice->IsMultiSend()) {
        meteredBySend = static_cast<TMultiSendDspDevice*>(pDevice)->MutesChainSource();
        break;
      }
    }
    if (!meteredBySend) {
      UpdateMeter(pLeft, pRight, frames, false);
    }
  } else {
    DecayMeter(frames);
  }
  // The buffers keep their old samples; StartInput and AddToSendInput clear them before the next
  // use.
  mInputWritten = false;
  mHasSendInput = false;
  UpdateAtRest();
  return sound || input;
}

void TPlayerSampleDspDeviceChain::ClearBuffers() {
  mInputWritten = false;
  mHasSendInput = false;
  for (TAlignedFloatArray* pBuffer : {&mInputLeft, &mInputRight, &mSendInputLeft, &mSendInputRight,
                                      &mOutputLeft, &mOutputRight}) {
    Zero(*pBuffer);
  }
  if (mpModel) {
    mpModel->LatchMeterLevels();
  }
  DetachDevices();
}

// ---- meter

namespace {
// Half a second for the slow level to fall to half.
float MeterFallTime(int32_t sampleRate) { return 0.5f * float(sampleRate); }
}  // namespace

void TPlayerSampleDspDeviceChain::UpdateMeter(const float* left, const float* right, int32_t frames,
                                              bool fromSend) {
  if (!mpModel || mpModel->MeterUserCount() <= 0) {
    return;
  }
  // Levels raised here have to fall again in DecayMeter, so neither the meter nor the chain may
  // count as resting.
  mMeterAtRest = false;
  mAtRest = false;
  UpdateStereoLevelMeter(left, right, frames, MeterFallTime(CurrentSampleRate()), &mMeterPeak[0],
                         &mMeterPeak[1], &mMeterHold[0], &mMeterHold[1]);
  mpModel->StoreMeterLevels(mMeterHold[0], mMeterHold[1], fromSend ? 1 : 0);
}

void TPlayerSampleDspDeviceChain::DecayMeter(int32_t frames) {
  if (!mpModel) {
    mMeterAtRest = true;
    return;
  }
  const auto atZero = [this] {
    return mMeterPeak[0] == 0.0f && mMeterPeak[1] == 0.0f && mMeterHold[0] == 0.0f &&
           mMeterHold[1] == 0.0f;
  };
  if (mpModel->MeterUserCount() <= 0) {
    // Unwatched, nothing decays; a later watcher gets a decay's store, the
    // same as the model's levels when both are 0.
    if (!mMeterAtRest && atZero()) {
      const TSampleFilterDeviceChain::TMeterLevels levels = mpModel->ReadMeterLevels();
      mMeterAtRest = levels.mLeft == 0.0f && levels.mRight == 0.0f && levels.mStatus == 0;
    }
    return;
  }
  DecayStereoLevelMeter(frames, MeterFallTime(CurrentSampleRate()), &mMeterPeak[0], &mMeterPeak[1],
                        &mMeterHold[0], &mMeterHold[1]);
  mpModel->StoreMeterLevels(mMeterHold[0], mMeterHold[1], 0);
  // Rest needs all four values at exactly 0, so a level that is merely small keeps decaying.
  mMeterAtRest = atZero();
}

// ---- delay compensation of the instrument's chains

TPlayerSampleDspPdcEngine::TPlayerSampleDspPdcEngine() { mChains.Reserve(16); }

void TPlayerSampleDspPdcEngine::SetChains(const TList<TPlayerSampleDspDeviceChain*>& chains) {
  mChains = chains;
  // A chain's index is its place in this list, which the latency code uses to look up mChains and
  // the memo. It has to be set before recalculating.
  for (int32_t i = 0; i < mChains.Count(); ++i) {
    mChains[i]->SetIndex(i);
  }
  Recalculate();
}

void TPlayerSampleDspPdcEngine::AdoptRoom(TList<TPlayerSampleDspDeviceChain*>& spare) {
  AdoptListRoom(mChains, spare);
}

void TPlayerSampleDspPdcEngine::SetCompensationOn(bool on) {
  if (on != mCompensationOn) {
    mCompensationOn = on;
    Recalculate();
  }
}

void TPlayerSampleDspPdcEngine::SetBaseOffset(int32_t frames) {
  if (frames != mBaseOffset) {
    mBaseOffset = frames;
    // A new base shifts only the devices' time offsets; the delays between chains do not depend on
    // it, so no Recalculate is needed.
    ApplyTimeOffsets(mCompensationOn);
  }
}

// Finds the longest path in frames from a chain's start to its own end or that of a later chain it
// sends to, by recursion through the sends. A chain with a 100-frame device, a send of no latency
// to a 50-frame chain and then a 20-frame device has sum 120 and best 150, so the result is 150.
// In memo, -1 marks a chain not yet worked out; chains past memoCount are worked out each time.
int32_t TPlayerSampleDspPdcEngine::ChainLatency(int32_t chain, int32_t* memo,
                                                int32_t memoCount) const {
  const bool memoised = chain < memoCount;
  if (memoised && memo[chain] >= 0) {
    return memo[chain];
  }
  TPlayerSampleDspDeviceChain* pChain = mChains[chain];
  int32_t sum = 0;
  int32_t best = 0;
  for (int32_t d = 0; d < pChain->DeviceCount(); ++d) {
    TDspDevice* pDevice = pChain->Device(d);
    sum += pDevice->Latency();
    if (!pDevice->IsMultiSend()) {
      continue;
    }
    auto* pSend = static_cast<TMultiSendDspDevice*>(pDevice);
    for (int32_t o = 0; o < pSend->OutputCount(); ++o) {
      const auto* pTarget = static_cast<TPlayerSampleDspDeviceChain*>(pSend->TargetSendTrack(o));
      // Targets always lie later, so the recursion ends.
      if (pTarget && pTarget->Index() > chain) {
        // At this point sum covers the devices up to and including the send, since those behind it
        // do not delay what it sends.
        best = std::max(best, sum + ChainLatency(pTarget->Index(), memo, memoCount));
      }
    }
  }
  const int32_t latency = std::max(best, sum);
  if (memoised) {
    memo[chain] = latency;
  }
  return latency;
}

// Pads the chains to the delay of the longest path. Say chain 0 has a 100-frame device and then a
// send of no latency to chain 1, which has a 50-frame device, and chain 2 is empty: the latencies
// are 150, 50 and 0, the total 150. The pre-delays become 0, 100 and 150 and the post-delays 50, 0
// and 0. With compensation off, these delays are 0.
void TPlayerSampleDspPdcEngine::Recalculate() {
  const int32_t count = mChains.Count();
  // One int32 per chain on the stack; an instrument holds few chains.
  constexpr int32_t kMemoRoom = 256;
  int32_t memo[kMemoRoom];
  const int32_t memoCount = std::min(count, kMemoRoom);
  std::fill(memo, memo + memoCount, -1);
  auto latency = [&](int32_t chain) {
    return mCompensationOn ? ChainLatency(chain, memo, memoCount) : 0;
  };
  int32_t total = 0;
  for (int32_t i = 0; i < count; ++i) {
    total = std::max(total, latency(i));
  }
  for (int32_t i = 0; i < count; ++i) {
    TPlayerSampleDspDeviceChain* pChain = mChains[i];
    const int32_t pre = mCompensationOn ? total - latency(i) : 0;
    pChain->SetPreDelay(pre);
    int32_t sum = 0;
    for (int32_t d = 0; d < pChain->DeviceCount(); ++d) {
      TDspDevice* pDevice = pChain->Device(d);
      if (pDevice->IsMultiSend()) {
        auto* pSend = static_cast<TMultiSendDspDevice*>(pDevice);
        for (int32_t o = 0; o < pSend->OutputCount(); ++o) {
          const auto* pTarget =
              static_cast<TPlayerSampleDspDeviceChain*>(pSend->TargetSendTrack(o));
          if (pTarget && mCompensationOn) {
            const int32_t targetLatency = latency(pTarget->Index());
            // What is sent has already been held for pre + sum and skips the target's pre-delay,
            // so it waits for the rest: 150 - 100 - 50 - 0 = 0 in the example above.
            pSend->SetOutputSendDelay(o, total - sum - targetLatency - pre);
            pSend->SetOutputMeterDelay(o, targetLatency);
          } else {
            if (!mCompensationOn) {
              pSend->SetOutputSendDelay(o, 0);
            }
            pSend->SetOutputMeterDelay(o, 0);
          }
        }
      } else if (pDevice->IsRoutingDevice()) {
        static_cast<TRoutingDspDevice*>(pDevice)->SetCompensationDelay(mCompensationOn ? pre + sum
                                                                                       : 0);
      }
      // Added only after the device has been dealt with, so that the delays set above count just
      // the devices ahead of it.
      if (mCompensationOn && pDevice->Latency() > 0) {
        sum += pDevice->Latency();
      }
    }
    // Fills what the pre-delay and the devices leave of the total; it is above 0 where a path
    // through a send is longer than the chain itself.
    pChain->SetPostDelay(mCompensationOn ? total - sum - pre : 0);
  }
  const int32_t previous = mTotalLatency;
  mTotalLatency = mCompensationOn ? total : 0;
  // Has to follow the loop, as it reads the pre-delays just set.
  ApplyTimeOffsets(mCompensationOn);
  // A device's latency changes without the generator hearing of it.
  if (mpGenerator) {
    mpGenerator->SetDirectDelay(mChains.IsEmpty() ? 0 : mTotalLatency);
  }
  // The instrument's latency joins the engine's delay compensation.
  TPlayerEngine* pEngine = TPlayerEngine::Instance();
  // Many device changes lead here without altering the total, so the engine is told only when it
  // differs.
  if (mTotalLatency != previous && pEngine) {
    pEngine->OnOutputRoutingChanged();
  }
}

void TPlayerSampleDspPdcEngine::ApplyTimeOffsets(bool addLatencies) {
  for (TPlayerSampleDspDeviceChain* pChain : mChains) {
    // A device's offset is the base, the chain's pre-delay and the latencies ahead of it: with
    // base 0, pre-delay 100 and latencies 50 and 20, the devices get 100 and 150. Without
    // addLatencies, a chain's devices share one offset.
    int32_t offset = pChain->PreDelay() + mBaseOffset;
    for (int32_t d = 0; d < pChain->DeviceCount(); ++d) {
      TDspDevice* pDevice = pChain->Device(d);
      pDevice->SetTimeOffset(offset);
      if (addLatencies) {
        offset += pDevice->Latency();
      }
    }
  }
}

}  // namespace velmora
