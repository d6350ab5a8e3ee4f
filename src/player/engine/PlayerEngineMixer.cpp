/*
 * Renders one block of the song, from the tracks' sources through their device chains and routing
 * to the output pairs. Prepare must come first, as it lists the sample generators with the tracks
 * they sound on. Render then has the thread object run the tracks into the master bus, and the
 * master track is mixed last. Tracks may run on workers, so a track adding to an output pair takes
 * that pair's lock. Buffers carry a record of whether they are still zero, which spares clearing
 * them when nothing wrote to them. DescribeTracks supplies what the thread plan needs: kinds,
 * routing, links and load.
 */
#include "player/engine/PlayerEngineMixer.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "audio_io/AudioPlayer.h"
#include "audio_io/BufferOperations.h"
#include "dsp/library/BufferRoutines.h"
#include "foundation/memory/StackList.h"
#include "model/playback/PlayerPrefs.h"
#include "player/engine/AudioSpinLock.h"
#include "player/engine/PlayerEngine.h"
#include "player/engine/PlayerRecordManager.h"
#include "player/engine/PlayerSong.h"
#include "player/engine/devices/AudioPluginDspDevice.h"
#include "player/engine/devices/TrackMixerDspDevice.h"

namespace velmora {

namespace {

// The send or group mixer that collects what is routed into the track.
TPlayerSendTrackMixerDspDevice* InputMixerOf(const TPlayerTrack& track) {
  // Null for an empty chain or when the first device is of another type, so callers have to check.
  // It depends on the input mixer staying at position 0.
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
  // Both conditions must hold in the same device: a muting send that is not effectively active
  // leaves the track's output alone.
  track.DeviceChain().ForEachDevice([&keeps](const TDspDevice& device) {
    keeps = keeps && !(device.MutesTrackOutput() && device.IsEffectivelyActive());
  });
  return keeps;
}

}  // namespace

TPlayerEngineMixer::TPlayerEngineMixer(TPlayerEngine* engine, TPlayerSong* song)
    : mpResampler(&TResampler::Shared()), mpEngine(engine), mpSong(song) {
  mThreads.RequestReplan();
  CreateWorkerThreads();
  // Without preferences there is nothing to observe, and CreateWorkerThreads falls back to one
  // thread.
  if (TPlayerPrefs* prefs = TPlayerPrefs::Instance()) {
    prefs->mNumberOfConcurrentAudioThreads.AddObserver(this,
                                                       &TPlayerEngineMixer::OnThreadCountChanged);
  }
}

TPlayerEngineMixer::~TPlayerEngineMixer() {
  // The observer goes before the workers stop, or a change of the preference could start new
  // threads for a mixer being destroyed.
  if (TPlayerPrefs* prefs = TPlayerPrefs::Instance()) {
    prefs->mNumberOfConcurrentAudioThreads.RemoveObserver(
        this, &TPlayerEngineMixer::OnThreadCountChanged);
  }
  StopWorkerThreads();
}

// ---- threads and plans

void TPlayerEngineMixer::CreateWorkerThreads() {
  const TPlayerPrefs* prefs = TPlayerPrefs::Instance();
  const int32_t count = prefs ? prefs->mNumberOfConcurrentAudioThreads.Value() : 1;
  const int32_t blockSize = mpEngine ? mpEngine->BlockSize() : 0;
  // The master buffers are sized before the workers exist, and both get the same block size.
  // Without an engine that size is 0.
  SetBlockSize(blockSize);
  mThreads.CreateWorkerThreads(count, blockSize);
}

void TPlayerEngineMixer::StopWorkerThreads() { mThreads.StopWorkerThreads(); }

void TPlayerEngineMixer::OnThreadCountChanged(TObservable* /*sender*/, TNotificationKind kind) {
  // Delivered between blocks: no worker is in the middle of a pass.
  if (kind == kNotifyAfterChange) {
    StopWorkerThreads();
    CreateWorkerThreads();
  }
}

int32_t TPlayerEngineMixer::TrackCount() { return mpSong ? mpSong->TrackCount() : 0; }

int32_t TPlayerEngineMixer::MasterTrackIndex() {
  const TPlayerTrack* pMaster = mpSong ? mpSong->MasterTrack() : nullptr;
  // -1 stands for a song without a master track, or for no song.
  return pMaster ? pMaster->Index() : -1;
}

// Works at two depths. A full pass rebuilds the list with kinds, groups, send targets and links; a
// measuring pass keeps those and refreshes just device count, weight and load, so it must be given
// a list that a full pass filled.
void TPlayerEngineMixer::DescribeTracks(TPlayerEngineThreadPlanTracks& tracks, bool measureOnly) {
  const int32_t count = TrackCount();
  if (!measureOnly) {
    tracks.assign(static_cast<size_t>(count), TPlayerEngineThreadPlanTrack());
    // Has to precede the loop, since CollectLinkedTracks writes into these fixed lists.
    SizeDestinationLists();
  }
  // Bounded by both sizes because a measuring pass does not resize the list: with 12 descriptions
  // and 10 tracks, the last two keep their old values.
  for (int32_t i = 0; i < count && i < static_cast<int32_t>(tracks.size()); ++i) {
    const TPlayerTrack& track = *mpSong->Track(i);
    TPlayerEngineThreadPlanTrack& description = tracks[i];
    if (!measureOnly) {
      description.mKind = track.Kind();
      description.mCanRunOnWorker = track.CanRunOnWorker();
      const TPlayerTrack* pTarget = track.OutputTargetTrack();
      // A group whose target is the master counts as no group, which matches RouteTrackOutput,
      // where such a track adds to the master sum. A track routed to a group at index 5 gives 5,
      // any other routing -1.
      description.mGroup = track.OutputRoutingKind() == TPlayerTrack::kRoutesToGroup && pTarget &&
                                   !pTarget->IsMasterTrack()
                               ? pTarget->Index()
                               : -1;
      // The list is shared by all tracks, so it is emptied here; otherwise the sends of earlier
      // tracks would be taken for this one's.
      mTargets.ClearCount();
      const TPlayerDspDeviceChain& chain = track.DeviceChain();
      for (int32_t d = 0; d < chain.DeviceCount(); ++d) {
        chain.Device(d)->CollectSendTargets(mTargets);
      }
      description.mSendTargets.assign(mTargets.begin(), mTargets.end());
      description.mLinkedTracks.clear();
      if (const TPlayerTrackPluginDevicePlayer* pPlayer = track.PluginDevicePlayer()) {
        int32_t targets[256];
        // The result is held to the array from both ends: 300 becomes 256 here, and a negative
        // result becomes 0 below, so the copied range stays inside targets.
        const int32_t found = std::min(pPlayer->RoutingTargets(targets, 256), 256);
        description.mLinkedTracks.assign(targets, targets + std::max(found, 0));
      }
      // Runs after the plug-in's targets are in, since it adds to them and skips those already
      // listed.
      CollectLinkedTracks(track, description.mLinkedTracks);
    }
    description.mDevices = track.DeviceChain().DeviceCount();
    const TPlayerSendTrackMixerDspDevice* pInput =
        track.IsSendTrack() || track.IsGroupTrack() ? InputMixerOf(track) : nullptr;
    // Gives 0 to 3: a group with input and sounding note columns gets 1 + 2 = 3, a send with input
    // alone 1, an idle track 0.
    description.mWeight = (pInput && pInput->HasAnyInput() ? 1.0f : 0.0f) +
                          (track.HasActiveNoteColumns() ? 2.0f : 0.0f);
    description.mLoadPercent = track.AverageLoad();
  }
}

void TPlayerEngineMixer::SizeDestinationLists() {
  // Every device of every chain, and what devices hold inside them, may be
  // listed once; every track once.
  size_t devices = 1;
  // Starting from 1 keeps the list from being empty. Two devices with 0 and 3 dependencies give 1
  // + 1 + 4 = 6. A negative count is taken as 0, as it would turn into a huge size_t otherwise.
  for (int32_t i = 0; i < TrackCount(); ++i) {
    mpSong->Track(i)->DeviceChain().ForEachDevice([&devices](const TDspDevice& device) {
      devices += 1 + size_t(std::max(0, device.DependencyCount()));
    });
  }
  mDestinationDevices.resize(devices);
  mDestinationTracks.resize(size_t(TrackCount()) + 1);
}

void TPlayerEngineMixer::CollectLinkedTracks(const TPlayerTrack& track,
                                             std::vector<int32_t>& linked) {
  const int32_t count = TrackCount();
  TStackList<int32_t> tracks(mDestinationTracks.data(), int(mDestinationTracks.size()));
  track.DeviceChain().ForEachDevice([&](TDspDevice& device) {
    // The device list starts afresh over the same storage for each device, while the track list
    // outside the lambda gathers the targets of the whole chain.
    TStackList<TDspDevice*> devices(mDestinationDevices.data(), int(mDestinationDevices.size()));
    device.CollectDestinationDevices(devices, tracks);
  });
  for (const int32_t target : tracks) {
    // Drops the track itself, indexes outside the song and duplicates. For track 2 of 8 with 4
    // already linked, the targets 2, 4, 9 and 5 add just 5.
    if (target != track.Index() && target >= 0 && target < count &&
        std::find(linked.begin(), linked.end(), target) == linked.end()) {
      linked.push_back(target);
    }
  }
}

void TPlayerEngineMixer::SetBlockSize(int32_t frames) {
  mThreads.SetBlockSize(frames);
  for (TAlignedFloatArray* pBuffer :
       {&mMasterWorkLeft, &mMasterWorkRight, &mMasterBusLeft, &mMasterBusRight}) {
    SizeBlockBuffer(*pBuffer, frames);
  }
  // Both counts start at the full buffer size, meaning all frames are zero. This needs
  // SizeBlockBuffer to leave the buffers cleared.
  mBusSilentFrames = mMasterBusLeft.Size();
  mWorkSilentFrames = mMasterWorkLeft.Size();
}

// ---- one block

[[gnu::hot]] void TPlayerEngineMixer::Prepare(int32_t frames) {
  mThreads.Prepare(frames, mpEngine ? mpEngine->SampleRate() : 0);
  CollectActiveSampleGenerators();
}

[[gnu::hot]] void TPlayerEngineMixer::CollectActiveSampleGenerators() {
  // Reset before the early return, so that without a song no generator of the block before stays
  // listed.
  mActiveGeneratorCount = 0;
  if (!mpSong) {
    return;
  }
  int32_t count = 0;
  const auto collect = [this, &count](TPlayerSongInstrument* pInstrument) {
    // A null target means the instrument has nothing to render in this block. Each instrument is
    // prepared even when the list is full, but pairs beyond kGeneratorRoom are not listed and so
    // not rendered.
    TPlayerTrack* pTarget = pInstrument ? pInstrument->PrepareSampleGenerator() : nullptr;
    if (pTarget && count < kGeneratorRoom) {
      mActiveGenerators[count++] = {pTarget, pInstrument};
    }
  };
  const int32_t instruments = mpSong->InstrumentCount();
  for (int32_t i = 0; i < instruments; ++i) {
    collect(mpSong->Instrument(i));
  }
  // The previews' voices (the metronome's clicks among them) render where
  // their notes bound them, as an instrument's do.
  collect(mpSong->PrehearInstrument());
  collect(mpSong->SecondPrehearInstrument());
  mActiveGeneratorCount = count;
}

[[gnu::hot]] void TPlayerEngineMixer::Render(int32_t frames) {
  // The player's block holds the mode already; callers that render the
  // mixer directly get it here. Workers hold it for their lives.
  if (!tAudioFloatingPointModeHeld) [[unlikely]] {
    RenderEnteringMode(frames);
    return;
  }
  RenderInMode(frames);
}

void TPlayerEngineMixer::RenderEnteringMode(int32_t frames) {
  // Must stay a named local: it has to live until RenderInMode has returned.
  const TScopedAudioFloatingPointMode floatingPointMode;
  RenderInMode(frames);
}

void TPlayerEngineMixer::RenderInMode(int32_t frames) {
  // A longer request is cut to the bus size: 1024 frames on a bus of 512 render 512. A bus of size
  // 0 ends the block here.
  frames = std::min(frames, mMasterBusLeft.Size());
  if (frames <= 0 || !mpSong) {
    return;
  }
  mpSong->AdvanceRenderStamp(frames);
  // Unknown until the master is through (a device may throw after writing).
  const int32_t silent =
      TakeSilentFrames(mBusSilentFrames, mMasterBusLeft.Data(), mMasterBusRight.Data(), frames);
  // Plug-in buses count as written only in the block that wrote them.
  // Without plug-in instruments no player has any.
  if (TAudioPluginInstrumentDspDevice::AnyExists()) {
    const int32_t tracks = mpSong->TrackCount();
    for (int32_t i = 0; i < tracks; ++i) {
      if (TPlayerTrackPluginDevicePlayer* pPlugin = mpSong->Track(i)->PluginDevicePlayer()) {
        pPlugin->ClearAllOutputs();
      }
    }
  }
  const bool produced =
      mThreads.RenderTracksOf(*this, frames, mMasterBusLeft.Data(), mMasterBusRight.Data());
  // The result tells whether the bus may have been written, not whether it sounds. If it was not,
  // the count taken at the start is put back, and the next block can rely on those zeros.
  if (!RenderMasterTrack(produced, frames)) {
    mBusSilentFrames = silent;
  }
}

bool TPlayerEngineMixer::RenderSampleGenerators(const TPlayerTrack* target, bool produced,
                                                float* left, float* right, int32_t frames,
                                                bool& ran) {
  // The list is only read while tracks render, so several threads may search it at once. More than
  // one generator may belong to the same track.
  for (int32_t i = 0; i < mActiveGeneratorCount; ++i) {
    const auto& generator = mActiveGenerators[i];
    if (generator.mFirst == target &&
        generator.mSecond->RenderSampleGenerator(left, right, frames)) {
      ran = true;
      produced = true;
    }
  }
  return produced;
}

bool TPlayerEngineMixer::RenderPluginInstruments(TPlayerTrack& track, bool produced, float* left,
                                                 float* right, int32_t frames, bool& ran) {
  if (!TAudioPluginInstrumentDspDevice::AnyExists()) {
    return produced;
  }
  TPlayerTrackPluginDevicePlayer* pPlugin = track.PluginDevicePlayer();
  if (pPlugin && pPlugin->IsActive()) {
    // Set before the result is known, because an active player may write the buffers even when it
    // reports no sound.
    ran = true;
    // Render stands on the left of the || on purpose of order: with the operands swapped, a track
    // that already sounds would skip its plug-in.
    produced = pPlugin->Render(left, right, frames) || produced;
  }
  return produced;
}

int32_t TPlayerEngineMixer::ClampedPair(int32_t pair) const {
  const int32_t pairs = mpEngine ? mpEngine->NumOutputPairs() : 0;
  // With 4 pairs, 7 becomes 3 and -2 becomes 0. Without any pair the result is -1, which callers
  // take as nowhere to write.
  return pairs > 0 ? std::clamp(pair, 0, pairs - 1) : -1;
}

// The master's own sources go into the work buffers first and join the tracks on the bus before
// the chain runs. The processed bus is then added to the master's pair, and the output stages run
// over the used pairs.
[[gnu::hot]] bool TPlayerEngineMixer::RenderMasterTrack(bool produced, int32_t frames) {
  TPlayerTrack* pMaster = mpSong->MasterTrack();
  if (!pMaster) {
    return produced;
  }
  float* workLeft = mMasterWorkLeft.Data();
  float* workRight = mMasterWorkRight.Data();
  float* busLeft = mMasterBusLeft.Data();
  float* busRight = mMasterBusRight.Data();
  // As the bus: only the steps that run count.
  const int32_t workSilent = TakeSilentFrames(mWorkSilentFrames, workLeft, workRight, frames);
  // A delay line counts as a write even without a running source, as it may still give out earlier
  // sound.
  bool workTouched = pMaster->HasDelayLine();
  bool own = false;
  if (pMaster->HasActiveNoteColumns()) {
    own = pMaster->RenderNoteColumns(*mpResampler, workLeft, workRight, frames);
    workTouched = true;
  }
  own = RenderSampleGenerators(pMaster, own, workLeft, workRight, frames, workTouched);
  own = RenderPluginInstruments(*pMaster, own, workLeft, workRight, frames, workTouched);
  if (own) [[unlikely]] {
    // Applies to the master's own sound alone, since the tracks had the headroom from their own
    // mixers. It comes before the delay, so sound leaving the delay later is not scaled again.
    ApplyMasterHeadroom(workLeft, workRight, frames);
  }
  own = pMaster->ProcessTrackDelay(own, workLeft, workRight, frames);
  if (!workTouched) {
    // No step wrote the work buffers, so the earlier count of zero frames still holds.
    mWorkSilentFrames = workSilent;
  }
  if (own) [[unlikely]] {
    AddStereoFloatBuffers(workLeft, workRight, busLeft, busRight, frames);
    produced = true;
  }
  // Noted before the chain runs, because the chain replaces `produced` and may report silence for
  // a bus that was written.
  const bool busWritten = produced;
  TPlayerDspDeviceChain& chain = pMaster->DeviceChain();
  produced = chain.Process(produced, busLeft, busRight, frames);
  // Nothing but the tracks, the master's own sound and its devices write
  // the bus.
  const bool busTouched = busWritten || chain.RanDevice();

  // The master's routing is kept within the pairs like every track's.
  float* outLeft = nullptr;
  float* outRight = nullptr;
  if (produced) [[unlikely]] {
    std::tie(outLeft, outRight) = AddMasterToOutputPair(*pMaster, busLeft, busRight, frames);
  }
  // A stage that passes every pair through leaves the written marks as
  // they are too.
  if (TPlayerMasterTrackMixerDspDevice* pMixer = chain.MasterMixer();
      pMixer && !pMixer->PassesOutputThrough()) {
    // Runs even when the master is silent, since tracks can be routed directly to pairs and bypass
    // the bus.
    ProcessOutputStages(*pMixer, frames);
  }
  // The pointers stay null when nothing sounded or no pair exists, and the meter then falls
  // instead of keeping its last level.
  if (outLeft && outRight) [[unlikely]] {
    pMaster->UpdateLevelMeter(outLeft, outRight, frames, false);
  } else {
    pMaster->DecayLevelMeter(frames, false);
  }
  return busTouched;
}

void TPlayerEngineMixer::ProcessOutputStages(TPlayerMasterTrackMixerDspDevice& mixer,
                                             int32_t frames) {
  const int32_t pairs = mpEngine->NumOutputPairs();
  for (const int32_t i : mpEngine->UsedOutputPairs()) {
    if (i >= pairs) {
      // Ending the loop here, rather than skipping one entry, needs UsedOutputPairs to be in
      // ascending order.
      break;
    }
    float* left = mpEngine->OutputLeft(i);
    float* right = mpEngine->OutputRight(i);
    if (left && right) {
      // The stage runs before the written mark is looked at, as it may put sound of its own into
      // an empty pair. The buffers are scanned only for an unmarked pair whose stage did not
      // report kept silence.
      const bool keptSilence = mixer.ProcessOutput(left, right, frames, i);
      // A pair nothing rendered into still holds the block's cleared zeros;
      // when the stage left them so (no tail of its own) it stays silent for
      // the drivers.
      if (!mpEngine->IsOutputPairWritten(i) &&
          (keptSilence ||
           (IsFloatBufferCleared(left, frames) && IsFloatBufferCleared(right, frames)))) {
        continue;
      }
      mpEngine->MarkOutputPairWritten(i);
    }
  }
}

void TPlayerEngineMixer::ApplyMasterHeadroom(float* left, float* right, int32_t frames) {
  const float headroom = mpSong->GlobalTrackHeadroom();
  // A headroom within a millionth of 1 leaves the samples as they are, while 0.5 halves them.
  if (std::fabs(1.0f - headroom) > 0.000001f) {
    ScaleStereoFloatBuffersInPlace(left, right, frames, headroom);
  }
}

// Takes no pair lock, unlike RouteTrackOutput, so it must run after the track pass is over. The
// pointers it returns are also what the master's meter reads.
std::pair<float*, float*> TPlayerEngineMixer::AddMasterToOutputPair(const TPlayerTrack& master,
                                                                   const float* busLeft,
                                                                   const float* busRight,
                                                                   int32_t frames) {
  const int32_t pair = ClampedPair(master.OutputPairIndex());
  if (pair < 0) {
    return {nullptr, nullptr};
  }
  float* outLeft = mpEngine->OutputLeft(pair);
  float* outRight = mpEngine->OutputRight(pair);
  if (outLeft && outRight) {
    AddStereoFloatBuffers(busLeft, busRight, outLeft, outRight, frames);
    mpEngine->MarkOutputPairWritten(pair);
  }
  return {outLeft, outRight};
}

void TPlayerEngineMixer::RouteTrackOutput(TPlayerTrack& track, const float* left,
                                          const float* right, int32_t frames, float* sumLeft,
                                          float* sumRight) {
  switch (track.OutputRoutingKind()) {
    case TPlayerTrack::kRoutesToMaster:
      // Added without a lock, so two threads must not be given the same sum buffers at the same
      // time.
      AddStereoFloatBuffers(left, right, sumLeft, sumRight, frames);
      return;
    case TPlayerTrack::kRoutesToPair: {
      const int32_t pair = ClampedPair(track.OutputPairIndex());
      if (pair < 0) {
        return;
      }
      // Tracks on different threads may share a pair, and adding reads before it writes: without
      // the lock one track's samples could be lost. The written mark is set under the lock too.
      TScopedAudioSpinLock lock(mpEngine->OutputLock(pair));
      float* outLeft = mpEngine->OutputLeft(pair);
      float* outRight = mpEngine->OutputRight(pair);
      if (outLeft && outRight) {
        AddStereoFloatBuffers(left, right, outLeft, outRight, frames);
        mpEngine->MarkOutputPairWritten(pair);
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
      // A track routed to a group that is off, or that has no input mixer, is dropped for this
      // block and does not fall back to the master.
      if (pMixer && !pTarget->IsOff()) {
        pMixer->AddInput(left, right, frames, 0, 1.0f, 1.0f, 1.0f);
      }
      return;
    }
  }
}

// True lets RenderTrack skip RenderTrackSources, so each source handled there needs its test here;
// one left out would go unheard. The tests lean towards false: a plug-in instrument anywhere in
// the song is enough.
bool TPlayerEngineMixer::HasQuietSources(const TPlayerTrack& track) const {
  if (track.Kind() != TSequencerTrack::kSequencer || track.HasActiveNoteColumns() ||
      track.HasDelayLine() || TAudioPluginInstrumentDspDevice::AnyExists()) {
    return false;
  }
  if (const TPlayerRecordManager* pRecorder = mpSong->RecordManager();
      pRecorder && pRecorder->MayMonitor()) {
    return false;
  }
  for (int32_t i = 0; i < mActiveGeneratorCount; ++i) {
    if (mActiveGenerators[i].mFirst == &track) {
      return false;
    }
  }
  return true;
}

bool TPlayerEngineMixer::RenderTrackSources(TPlayerTrack& track, int32_t index, float* aLeft,
                                            float* aRight, float* bLeft, float* bRight,
                                            int32_t frames, bool& touched, bool& monitoring) {
  bool produced = false;
  // Send tracks have no sound of their own here; they get only what their input mixer collected.
  if (!track.IsSendTrack()) {
    float* destLeft = aLeft;
    float* destRight = aRight;
    // A monitored input replaces the track's own sound, which still runs
    // into B so that its voices and devices move on.
    TPlayerRecordManager* pRecorder = mpSong->RecordManager();
    if (pRecorder && pRecorder->MonitorIntoTrack(index, aLeft, aRight, frames)) [[unlikely]] {
      monitoring = true;
      produced = true;
      touched = true;
      destLeft = bLeft;
      destRight = bRight;
      // B may hold leftovers, and the sources need a cleared destination. What they render into B
      // is not put into the output.
      ZeroStereoFloatBuffers(bLeft, bRight, frames);
    }
    bool own = false;
    if (track.HasActiveNoteColumns()) {
      own = track.RenderNoteColumns(*mpResampler, destLeft, destRight, frames);
      touched = true;
    }
    own = RenderSampleGenerators(&track, own, destLeft, destRight, frames, touched);
    own = RenderPluginInstruments(track, own, destLeft, destRight, frames, touched);
    // The delay works on the track's own sound. Monitored input in A and the mixer input taken
    // below do not pass through it.
    own = track.ProcessTrackDelay(own, destLeft, destRight, frames);
    // Kept apart from `own`, so monitored input still counts as sound when the track itself is
    // silent.
    produced = produced || own;
  }
  if (track.IsSendTrack() || track.IsGroupTrack()) {
    TPlayerSendTrackMixerDspDevice* pMixer = InputMixerOf(track);
    // The tracks and sends that feed this one have to render before it, which is why
    // DescribeTracks reports groups and send targets to the plan.
    if (pMixer && pMixer->HasAnyInput()) {
      pMixer->TakeInput(aLeft, aRight, frames);
      produced = true;
      touched = true;
    }
  }
  return produced;
}

// On entry `aCleared` tells whether A is all zero, and on return whether it still is, so the
// caller can pass it on to the next track using A. B is scratch space for monitoring, and the sum
// buffers receive what goes to the master.
[[gnu::hot]] bool TPlayerEngineMixer::RenderTrack(int32_t index, float* aLeft, float* aRight,
                                                  float* bLeft, float* bRight, float* sumLeft,
                                                  float* sumRight, int32_t frames, bool onWorker,
                                                  bool& aCleared) {
  TPlayerTrack* pTrack = mpSong ? mpSong->Track(index) : nullptr;
  // The master is refused because RenderMasterTrack handles it after all others.
  if (!pTrack || pTrack->IsMasterTrack()) {
    return false;
  }
  TPlayerTrack& track = *pTrack;
  if (onWorker) [[unlikely]] {
    // Paired with StopLoadMeter at the end, so no return may be added in between.
    track.StartLoadMeter();
  }
  if (!aCleared) {
    ZeroStereoFloatBuffers(aLeft, aRight, frames);
  }
  // Cleared A stays so unless a step below may write it: only the steps
  // that run at all are counted, not what they return.
  bool touched = false;
  bool produced = false;
  bool monitoring = false;
  if (!HasQuietSources(track)) [[unlikely]] {
    touched = track.HasDelayLine();
    produced =
        RenderTrackSources(track, index, aLeft, aRight, bLeft, bRight, frames, touched, monitoring);
  }
  // The chain's first device is the track's mixer: volume, panning,
  // width and the song's headroom are applied here.
  TPlayerDspDeviceChain& chain = track.DeviceChain();
  // Called for a silent track too, as a device may still have a tail to give out; the result
  // replaces `produced`.
  produced = chain.Process(produced, aLeft, aRight, frames);
  touched = touched || chain.RanDevice();
  // Settled before the steps below. A track that is monitored or has a delay line has `touched`
  // set already, so A is cleared again for the next use.
  aCleared = !touched;
  if (monitoring) [[unlikely]] {
    // The recorder gets the sound after the devices but before the compensation delay, the mute
    // and the routing.
    mpSong->RecordManager()->TakeTrackOutput(aLeft, aRight, frames);
  }
  produced = track.ProcessCompensationDelay(produced, aLeft, aRight, frames);
  // A silent track with a delay line takes the other branch, because its meter delay may still
  // hold sound to show.
  if (!produced && !track.HasDelayLine()) [[likely]] {
    // Silent without a meter delay: whether the track is muted or a send
    // silences it matters only to a meter a view shows.
    track.DecayLevelMeterAsking(frames, [&] { return IsTrackSilenced(track, index); });
  } else {
    FinishSoundingTrack(track, index, produced, aLeft, aRight, frames, sumLeft, sumRight);
  }
  if (onWorker) [[unlikely]] {
    track.StopLoadMeter(frames, mpEngine ? mpEngine->SampleRate() : 0);
  }
  // Tells that the track made sound, not that it was heard: a muted track can return true.
  return produced;
}

bool TPlayerEngineMixer::IsTrackMuted(const TPlayerTrack& track, int32_t index) const {
  // Recording on a track overrides its mute, so the player hears what is being recorded.
  return track.IsMuted() && !mpSong->IsTrackRecording(index);
}

bool TPlayerEngineMixer::IsTrackSilenced(const TPlayerTrack& track, int32_t index) const {
  return IsTrackMuted(track, index) || !TrackKeepsOwnOutput(track);
}

void TPlayerEngineMixer::FinishSoundingTrack(TPlayerTrack& track, int32_t index, bool produced,
                                             float* aLeft, float* aRight, int32_t frames,
                                             float* sumLeft, float* sumRight) {
  const bool muted = IsTrackMuted(track, index);
  // A mute stops the routing only. The sources and devices have run by now, so an unmuted track
  // goes on from where it would be.
  if (produced && !muted) {
    RouteTrackOutput(track, aLeft, aRight, frames, sumLeft, sumRight);
  }
  if (TrackKeepsOwnOutput(track)) {
    // Called even without new sound so that the delay keeps moving. Its result, not `produced`,
    // decides whether the meter shows a level or falls.
    if (track.ProcessMeterDelay(produced, aLeft, aRight, frames)) {
      track.UpdateLevelMeter(aLeft, aRight, frames, muted);
    } else {
      track.DecayLevelMeter(frames, muted);
    }
  } else if (!produced) {
    track.DecayLevelMeter(frames, true);
  }
}

}  // namespace velmora
