#include "player/engine/PlayerEngineMixer.h"

#include <algorithm>
#include <cmath>

#include "audio_io/BufferOperations.h"
#include "dsp/library/BufferRoutines.h"
#include "player/engine/AudioSpinLock.h"
#include "player/engine/PlayerEngine.h"
#include "player/engine/PlayerSong.h"
#include "player/engine/devices/TrackMixerDspDevice.h"

namespace velmora {

namespace {

// Room of the plans' track lists, so that planning on the audio thread
// does not grow them for songs of ordinary size.
constexpr int32_t kTrackRoom = 512;

void SizeBuffer(TAlignedFloatArray& buffer, int32_t frames) {
  buffer.SetSize(std::max(frames, 0));
  buffer.Fill(0.0f);
}

// The send or group mixer that collects what is routed into the track.
TPlayerSendTrackMixerDspDevice* InputMixerOf(const TPlayerTrack& track) {
  TPlayerDspDeviceChain& chain = track.DeviceChain();
  return chain.DeviceCount() > 0 ? dynamic_cast<TPlayerSendTrackMixerDspDevice*>(chain.Device(0))
                                 : nullptr;
}

// False when a send of the chain silences the track after it.
bool TrackKeepsOwnOutput(const TPlayerTrack& track) {
  if (track.IsMasterTrack()) {
    return true;
  }
  bool keeps = true;
  track.DeviceChain().ForEachDevice([&keeps](const TDspDevice& device) {
    keeps = keeps && !(device.IsEffectivelyActive() && device.MutesTrackOutput());
  });
  return keeps;
}

}  // namespace

void TPlayerEngineMixBuffers::SetBlockSize(int32_t frames) {
  for (TAlignedFloatArray* pBuffer :
       {&mALeft, &mARight, &mBLeft, &mBRight, &mSumLeft, &mSumRight}) {
    SizeBuffer(*pBuffer, frames);
  }
}

TPlayerEngineMixer::TPlayerEngineMixer(TPlayerEngine* engine, TPlayerSong* song)
    : mpResampler(new TResampler()), mpEngine(engine), mpSong(song) {
  mMainTracks[0].Reserve(kTrackRoom);
  mMainTracks[1].Reserve(kTrackRoom);
  mActiveGenerators.Reserve(kGeneratorRoom);
  CreateWorkerThreads();
}

TPlayerEngineMixer::~TPlayerEngineMixer() { StopWorkerThreads(); }

// ---- threads and plans

void TPlayerEngineMixer::CreateWorkerThreads() {
  SetBlockSize(mpEngine ? mpEngine->BlockSize() : 0);
  Replan(false);
}

void TPlayerEngineMixer::StopWorkerThreads() {}

int32_t TPlayerEngineMixer::WorkerCount() const { return 0; }

bool TPlayerEngineMixer::IsSingleThreaded() const {
  return WorkerCount() == 0 || !mpSong || mpSong->TrackCount() <= 1;
}

void TPlayerEngineMixer::Replan(bool periodic) {
  periodic = periodic && !mReplanRequested;
  if (IsSingleThreaded()) {
    if (periodic) {
      return;
    }
    PlanSingleThreaded();
    mReplanRequested = false;
    mFrameCounter = 0;
  }
}

void TPlayerEngineMixer::PlanSingleThreaded() {
  for (TList<int32_t>& tracks : mMainTracks) {
    tracks.ClearCount();
    const int32_t count = mpSong ? mpSong->TrackCount() : 0;
    for (int32_t i = 0; i < count; ++i) {
      if (!mpSong->Track(i)->IsMasterTrack()) {
        tracks.Append(i);
      }
    }
  }
  mChosenPlan = 0;
}

void TPlayerEngineMixer::SetBlockSize(int32_t frames) {
  mMainBuffers.SetBlockSize(frames);
  for (TAlignedFloatArray* pBuffer :
       {&mMasterWorkLeft, &mMasterWorkRight, &mMasterBusLeft, &mMasterBusRight}) {
    SizeBuffer(*pBuffer, frames);
  }
}

// ---- one block

void TPlayerEngineMixer::Prepare(int32_t frames) {
  if (mReplanRequested) {
    mFrameCounter = 0;
    Replan(false);
  } else {
    mFrameCounter += frames;
    const int32_t rate = mpEngine ? mpEngine->SampleRate() : 0;
    if (rate > 0 && mFrameCounter >= rate) {
      mFrameCounter %= rate;
      Replan(true);
    }
  }
  CollectActiveSampleGenerators();
}

void TPlayerEngineMixer::CollectActiveSampleGenerators() {
  mActiveGenerators.ClearCount();
  if (!mpSong) {
    return;
  }
  for (int32_t i = 0; i < mpSong->InstrumentCount(); ++i) {
    TPlayerSongInstrument* pInstrument = mpSong->Instrument(i);
    if (!pInstrument->IsSampleGeneratorRendering() || mActiveGenerators.Count() >= kGeneratorRoom) {
      continue;
    }
    TPlayerTrack* pTarget = mpSong->Track(pInstrument->SampleGeneratorTrack());
    if (!pTarget) {
      pTarget = mpSong->MasterTrack();
    }
    mActiveGenerators.Append({pTarget, pInstrument});
  }
}

void TPlayerEngineMixer::Render(int32_t frames) {
  frames = std::min(frames, mMasterBusLeft.Size());
  if (frames <= 0 || !mpSong) {
    return;
  }
  ZeroFloatBuffer(mMasterBusLeft.Data(), frames);
  ZeroFloatBuffer(mMasterBusRight.Data(), frames);
  bool produced = RenderWorkers(frames);
  produced = RenderMainTracks(frames) || produced;
  RenderMasterTrack(produced, frames);
}

bool TPlayerEngineMixer::RenderWorkers(int32_t /*frames*/) { return false; }

bool TPlayerEngineMixer::RenderMainTracks(int32_t frames) {
  const TList<int32_t>& tracks = mMainTracks[mChosenPlan];
  if (tracks.Count() == 0) {
    return false;
  }
  TPlayerEngineMixBuffers& buffers = mMainBuffers;
  ZeroFloatBuffer(buffers.mSumLeft.Data(), frames);
  ZeroFloatBuffer(buffers.mSumRight.Data(), frames);
  bool produced = false;
  for (const int32_t track : tracks) {
    produced = RenderTrack(track, buffers.mALeft.Data(), buffers.mARight.Data(),
                           buffers.mBLeft.Data(), buffers.mBRight.Data(), buffers.mSumLeft.Data(),
                           buffers.mSumRight.Data(), frames, false) ||
               produced;
  }
  if (produced) {
    AddStereoFloatBuffers(buffers.mSumLeft.Data(), buffers.mSumRight.Data(), mMasterBusLeft.Data(),
                          mMasterBusRight.Data(), frames);
  }
  return produced;
}

bool TPlayerEngineMixer::RenderSampleGenerators(const TPlayerTrack* target, bool produced,
                                                float* left, float* right, int32_t frames) {
  for (const auto& generator : mActiveGenerators) {
    if (generator.mFirst == target) {
      produced = generator.mSecond->RenderSampleGenerator(produced, left, right, frames);
    }
  }
  return produced;
}

int32_t TPlayerEngineMixer::ClampedPair(int32_t pair) const {
  const int32_t pairs = mpEngine ? mpEngine->NumOutputPairs() : 0;
  return pairs > 0 ? std::clamp(pair, 0, pairs - 1) : -1;
}

void TPlayerEngineMixer::RenderMasterTrack(bool produced, int32_t frames) {
  TPlayerTrack* pMaster = mpSong->MasterTrack();
  if (!pMaster) {
    return;
  }
  const TFlushToZeroScope flushToZero;
  float* workLeft = mMasterWorkLeft.Data();
  float* workRight = mMasterWorkRight.Data();
  float* busLeft = mMasterBusLeft.Data();
  float* busRight = mMasterBusRight.Data();
  ZeroFloatBuffer(workLeft, frames);
  ZeroFloatBuffer(workRight, frames);
  bool own = false;
  if (pMaster->HasActiveNoteColumns()) {
    own = pMaster->RenderNoteColumns(*mpResampler, workLeft, workRight, frames);
  }
  own = RenderSampleGenerators(pMaster, own, workLeft, workRight, frames);
  const float headroom = mpSong->GlobalTrackHeadroom();
  if (own && std::fabs(1.0f - headroom) > 0.000001f) {
    ScaleStereoFloatBuffersInPlace(workLeft, workRight, frames, headroom);
  }
  own = pMaster->ProcessTrackDelay(own, workLeft, workRight, frames);
  if (own) {
    AddStereoFloatBuffers(workLeft, workRight, busLeft, busRight, frames);
    produced = true;
  }
  produced = pMaster->DeviceChain().Process(produced, busLeft, busRight, frames);

  // The master's routing is kept within the pairs like every track's.
  const int32_t pair = ClampedPair(pMaster->OutputPairIndex());
  float* outLeft = pair >= 0 ? mpEngine->OutputLeft(pair) : nullptr;
  float* outRight = pair >= 0 ? mpEngine->OutputRight(pair) : nullptr;
  if (produced && outLeft && outRight) {
    AddStereoFloatBuffers(busLeft, busRight, outLeft, outRight, frames);
  }
  auto* pMixer = dynamic_cast<TPlayerMasterTrackMixerDspDevice*>(
      pMaster->DeviceChain().DeviceCount() > 0 ? pMaster->DeviceChain().Device(0) : nullptr);
  const int32_t pairs = mpEngine->NumOutputPairs();
  for (int32_t i = 0; pMixer && i < pairs; ++i) {
    float* left = mpEngine->OutputLeft(i);
    float* right = mpEngine->OutputRight(i);
    if (mpEngine->IsOutputPairUsed(i) && left && right) {
      pMixer->ProcessOutput(left, right, frames, i);
    }
  }
  if (produced && outLeft && outRight) {
    pMaster->UpdateLevelMeter(outLeft, outRight, frames, false);
  } else {
    pMaster->DecayLevelMeter(frames, false);
  }
}

void TPlayerEngineMixer::RouteTrackOutput(TPlayerTrack& track, const float* left,
                                          const float* right, int32_t frames, float* sumLeft,
                                          float* sumRight) {
  switch (track.OutputRoutingKind()) {
    case TPlayerTrack::kRoutesToMaster:
      AddStereoFloatBuffers(left, right, sumLeft, sumRight, frames);
      return;
    case TPlayerTrack::kRoutesToPair: {
      const int32_t pair = ClampedPair(track.OutputPairIndex());
      if (pair < 0) {
        return;
      }
      TScopedAudioSpinLock lock(mpEngine->OutputLock(pair));
      float* outLeft = mpEngine->OutputLeft(pair);
      float* outRight = mpEngine->OutputRight(pair);
      if (outLeft && outRight) {
        AddStereoFloatBuffers(left, right, outLeft, outRight, frames);
      }
      return;
    }
    case TPlayerTrack::kRoutesToGroup: {
      TPlayerTrack* pTarget = track.OutputTargetTrack();
      if (pTarget && pTarget->IsMasterTrack()) {
        AddStereoFloatBuffers(left, right, sumLeft, sumRight, frames);
        return;
      }
      TPlayerSendTrackMixerDspDevice* pMixer = pTarget ? InputMixerOf(*pTarget) : nullptr;
      if (pMixer && !pTarget->IsOff()) {
        pMixer->AddInput(left, right, frames, 0, 1.0f, 1.0f, 1.0f);
      }
      return;
    }
  }
}

bool TPlayerEngineMixer::RenderTrack(int32_t index, float* aLeft, float* aRight, float* bLeft,
                                     float* bRight, float* sumLeft, float* sumRight, int32_t frames,
                                     bool onWorker) {
  TPlayerTrack* pTrack = mpSong ? mpSong->Track(index) : nullptr;
  if (!pTrack || pTrack->IsMasterTrack()) {
    return false;
  }
  TPlayerTrack& track = *pTrack;
  const bool muted = track.IsMuted() && !mpSong->IsTrackRecording(index);
  if (onWorker) {
    track.StartLoadMeter();
  }
  const TFlushToZeroScope flushToZero;
  ZeroFloatBuffer(aLeft, frames);
  ZeroFloatBuffer(aRight, frames);
  bool produced = false;
  // Input monitoring of the record manager would render the track's own
  // sound into B; nothing monitors yet.
  static_cast<void>(bLeft);
  static_cast<void>(bRight);
  if (!track.IsSendTrack()) {
    if (track.HasActiveNoteColumns()) {
      produced = track.RenderNoteColumns(*mpResampler, aLeft, aRight, frames);
    }
    produced = RenderSampleGenerators(&track, produced, aLeft, aRight, frames);
    produced = track.ProcessTrackDelay(produced, aLeft, aRight, frames);
  }
  if (track.IsSendTrack() || track.IsGroupTrack()) {
    TPlayerSendTrackMixerDspDevice* pMixer = InputMixerOf(track);
    if (pMixer && pMixer->HasAnyInput()) {
      pMixer->TakeInput(aLeft, aRight, frames);
      produced = true;
    }
  }
  // The chain's first device is the track's mixer: volume, panning,
  // width and the song's headroom are applied here.
  produced = track.DeviceChain().Process(produced, aLeft, aRight, frames);
  produced = track.ProcessCompensationDelay(produced, aLeft, aRight, frames);
  if (produced && !muted) {
    RouteTrackOutput(track, aLeft, aRight, frames, sumLeft, sumRight);
  }

  const int32_t rate = mpEngine ? mpEngine->SampleRate() : 0;
  const bool keepsOwnOutput = TrackKeepsOwnOutput(track);
  if (keepsOwnOutput) {
    if (track.ProcessMeterDelay(produced, aLeft, aRight, frames)) {
      track.UpdateLevelMeter(aLeft, aRight, frames, muted);
      if (onWorker) {
        track.StopLoadMeter(frames, rate);
      }
      return produced;
    }
  } else if (produced) {
    if (onWorker) {
      track.StopLoadMeter(frames, rate);
    }
    return produced;
  }
  track.DecayLevelMeter(frames, muted || !keepsOwnOutput);
  if (onWorker) {
    track.StopLoadMeter(frames, rate);
  }
  return produced;
}

}  // namespace velmora
