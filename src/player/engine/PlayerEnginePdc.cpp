/*
 * Lines up tracks and instruments whose devices add latency, by finding the longest path through
 * the song and delaying the rest to match. Requests only set pending flags; a later apply call
 * turns them into a recomputation, a track delay update or both. The two passes share one body per
 * job: the checking mode reports whether a delay line would change, the applying mode writes. The
 * audio thread checks first, applies in place when no line changes, and otherwise leaves the work
 * to a command in the GUI role. Other threads apply directly.
 */
#include "player/engine/PlayerEnginePdc.h"

#include <algorithm>
#include <cmath>

#include "foundation/threads/Command.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/ThreadManager.h"
#include "model/playback/PlayerPrefs.h"
#include "player/engine/PlayerEngine.h"
#include "player/engine/PlayerSong.h"
#include "player/engine/PlayerSongInstrument.h"
#include "player/engine/PlayerTrack.h"

namespace velmora {

namespace {

// Path latencies are remembered for this many tracks; later ones are
// computed again where asked.
constexpr int32_t kScratchRoom = 256;

// Milliseconds at the rate in frames, halves away from zero; the product
// comes first so that whole milliseconds at whole rates round exactly.
int32_t MsToFrames(double ms, int32_t rate) { return int32_t(std::lround(ms * rate / 1000.0)); }

// Writes a value that needs no memory, in the applying pass.
template <typename TSet>
void SetPlain(TPlayerEnginePdc::TPassMode mode, TSet set) {
  if (mode == TPlayerEnginePdc::kApply) {
    set();
  }
}

// A delay line's setting: whether it changes; written in the applying pass.
template <typename TSet>
bool SetLine(TPlayerEnginePdc::TPassMode mode, int32_t current, int32_t target, TSet set) {
  // An unchanged line is left alone and does not count, which is what lets the audio thread apply
  // the remaining plain values itself.
  if (current == target) {
    return false;
  }
  if (mode == TPlayerEnginePdc::kApply) {
    set();
  }
  return true;
}

}  // namespace

// Applies what the audio thread could not, in the GUI role while no block
// runs.
class TPlayerEnginePdc::TApplyInGuiCommand : public TCommand {
 public:
  explicit TApplyInGuiCommand(TPlayerEnginePdc* pdc) : mpPdc(pdc) {}
  void Execute() override {
    // The engine may be gone with its compensation meanwhile.
    TPlayerEngine* engine = TPlayerEngine::Instance();
    if (!engine || engine->Pdc() != mpPdc.Get()) {
      return;
    }
    TScopedAudioRoleExclusion exclusion;
    // Cleared before the pending flags are read, so that the audio thread can post again for a
    // request that comes too late for this run.
    mpPdc->mGuiApplyPosted.store(false);
    mpPdc->ApplyEverywhere(mpPdc->mRecomputePending.load(), mpPdc->mTrackDelaysPending.load());
  }

 private:
  // The reference keeps the compensation alive until the command has run, but not the engine and
  // song it points to; hence the comparison with the current engine in Execute.
  TPtr<TPlayerEnginePdc> mpPdc;
};

TPlayerEnginePdc::TPlayerEnginePdc(TPlayerEngine* engine, TPlayerSong* playerSong)
    : mpEngine(engine),
      mpSong(playerSong),
      mEnabled(this,
               TPlayerPrefs::Instance() ? &TPlayerPrefs::Instance()->mPluginDelayCompensationIsOn
                                        : nullptr,
               true) {
  // Both passes run at once without any pending flag, so delays and latencies hold valid values
  // before the first block asks for them.
  ApplyEverywhere(true, true);
}

TPlayerEnginePdc::~TPlayerEnginePdc() { DetachAll(); }

void TPlayerEnginePdc::AudioValuesChanged(TObservable* /*source*/) {
  RequestRecompute();
  ApplyPending();
}

bool TPlayerEnginePdc::OnAudioThread() const {
  TThreadManager* manager = TThreadManager::Instance();
  return manager && manager->IsCurrentThread(kThreadRoleAudio);
}

void TPlayerEnginePdc::ApplyPendingNow() {
  if (OnAudioThread()) {
    ApplyOnAudioThread();
  } else {
    ApplyEverywhere(mRecomputePending.load(), mTrackDelaysPending.load());
  }
}

void TPlayerEnginePdc::ApplyOnAudioThread() {
  // While a command is waiting the audio thread applies nothing, not even plain values. The
  // pending flags stay set and the command picks up whatever has gathered by then.
  if (mGuiApplyPosted.load()) {
    return;
  }
  const bool recompute = mRecomputePending.load();
  const bool trackDelays = mTrackDelaysPending.load();
  // A recomputation comes before the track delays, which read its
  // results: the check of the second runs on the state the first leaves.
  const bool linesChange = (recompute && Recompute(kCheckLines)) ||
                           ((trackDelays || recompute) && UpdateTrackDelays(kCheckLines));
  if (!linesChange) {
    ApplyEverywhere(recompute, trackDelays);
    return;
  }
  TThreadCommunicator* communicator = TThreadCommunicator::Instance();
  // Without a communicator nothing is posted and both pending flags stay set, so the next call
  // tries again.
  TPtr<TCommand> command(communicator ? new TApplyInGuiCommand(this) : nullptr);
  if (command) {
    mGuiApplyPosted.store(true);
    communicator->PostCommand(kThreadRoleGui, command.Get());
  }
}

void TPlayerEnginePdc::ApplyEverywhere(bool recompute, bool trackDelays) {
  // Each flag is cleared before its pass, not after, so a request raised during the pass stays
  // pending for another one. A recomputation always brings the track delay pass along, which
  // writes the device time offsets a final time.
  if (recompute) {
    mRecomputePending.store(false);
    Recompute(kApply);
  }
  if (trackDelays || recompute) {
    mTrackDelaysPending.store(false);
    UpdateTrackDelays(kApply);
  }
}

void TPlayerEnginePdc::RecomputeAll() {
  RequestUpdate();
  ApplyPending();
}

[[gnu::hot]] int32_t TPlayerEnginePdc::Latency(bool includeExtra) {
  ApplyPendingOnAudioThread();
  // Switching compensation off hides the path latency only. The extra latency stays, because it
  // comes from negative track delays, which are carried out either way.
  const int32_t total = IsEnabled() ? mTotalLatency.load() : 0;
  return includeExtra ? total + mExtraLatency.load() : total;
}

float TPlayerEnginePdc::LatencyMs(bool includeExtra) {
  const int32_t rate = mpEngine ? mpEngine->SampleRate() : 0;
  // The rate is turned into frames per millisecond: 441 frames at 44100 are 441 / 44.1 = 10 ms. A
  // missing engine or rate gives 0.
  return rate > 0 ? float(Latency(includeExtra)) / (float(rate) * 0.001f) : 0.0f;
}

double TPlayerEnginePdc::LatencyBeats() {
  const int32_t rate = mpEngine ? mpEngine->SampleRate() : 0;
  const double bpm = mpEngine ? mpEngine->SongBpm() : 0.0;
  // Divides by the frames in one beat: at 48000 and 120 bpm that is 24000, so 12000 frames are 0.5
  // beats. The extra latency is included.
  return rate > 0 && bpm > 0.0 ? Latency(true) / (rate / (bpm / 60.0)) : 0.0;
}

// ---- paths

int32_t TPlayerEnginePdc::MaxInstrumentLatency() const {
  int32_t latency = 0;
  const int32_t count = mpSong ? mpSong->InstrumentCount() : 0;
  for (int32_t i = 0; i < count; ++i) {
    if (const TPlayerSongInstrument* instrument = mpSong->Instrument(i)) {
      latency =
          std::max({latency, instrument->SampleChainLatency(), instrument->PluginDeviceLatency()});
    }
  }
  return latency;
}

// The latency in frames from the start of the track's chain to the end of its longest path,
// through sends as well as the output routing. With a 100 frame device, a send without latency
// into a path of 300, a 50 frame device and an output target of 20, the send gives 400 and the
// output 170, so the result is 400. The caller fills scratch with -1, meaning not computed, and
// must not keep it across a change of chains or routing.
int32_t TPlayerEnginePdc::PathLatency(int32_t track, int32_t* scratch) const {
  TPlayerTrack* pTrack = mpSong ? mpSong->Track(track) : nullptr;
  if (!pTrack) {
    return 0;
  }
  const bool remembered = track < kScratchRoom;
  if (remembered && scratch[track] != -1) {
    return scratch[track];
  }
  int32_t sum = 0;
  int32_t total = 0;
  const TPlayerDspDeviceChain& chain = pTrack->DeviceChain();
  for (int32_t d = 0; d < chain.DeviceCount(); ++d) {
    const TDspDevice* device = chain.Device(d);
    if (!device->IsMultiSend()) {
      sum += device->Latency();
      continue;
    }
    // On the master a multi-send counts neither its own latency nor its targets.
    if (pTrack->IsMasterTrack()) {
      continue;
    }
    sum += device->Latency();
    for (int32_t o = 0; o < device->SendOutputCount(); ++o) {
      const int32_t target = device->SendOutputTrack(o);
      // Sends feed later tracks only, so the recursion ends.
      if (target > track && mpSong->Track(target)) {
        total = std::max(total, sum + PathLatency(target, scratch));
      }
    }
  }
  int32_t routed = 0;
  if (pTrack->OutputRoutingKind() != TPlayerTrack::kRoutesToPair) {
    const TPlayerTrack* target = pTrack->OutputTargetTrack();
    // Only a track routed to itself is caught here; the recursion relies on output targets not
    // leading back in any longer loop.
    routed = target && target != pTrack ? PathLatency(target->Index(), scratch) : 0;
  }
  total = std::max(total, sum + routed);
  if (remembered) {
    scratch[track] = total;
  }
  return total;
}

int32_t TPlayerEnginePdc::MaxPathLatency(int32_t* scratch) const {
  int32_t latency = 0;
  const int32_t count = mpSong ? mpSong->TrackCount() : 0;
  for (int32_t t = 0; t < count; ++t) {
    latency = std::max(latency, PathLatency(t, scratch));
  }
  return latency;
}

int32_t TPlayerEnginePdc::Compensation(int32_t track, int32_t* scratch) const {
  return MaxPathLatency(scratch) - PathLatency(track, scratch);
}

// ---- the passes

bool TPlayerEnginePdc::SetDeviceTimeOffsets(TPlayerTrack& track, int32_t base, TPassMode mode) {
  // Each device gets the latency of everything ahead of it: the base, the track's compensation and
  // delay, then the devices before it in the chain.
  int32_t offset = track.CompensationOffset() + track.TrackDelayFrames() + base;
  TPlayerDspDeviceChain& chain = track.DeviceChain();
  for (int32_t d = 0; d < chain.DeviceCount(); ++d) {
    TDspDevice* device = chain.Device(d);
    SetPlain(mode, [&] { device->SetTimeOffset(offset); });
    if (IsEnabled()) {
      offset += device->Latency();
    }
  }
  // Time offsets are plain values, so this never reports a changed line.
  return false;
}

bool TPlayerEnginePdc::Recompute(TPassMode mode) {
  if (!mpSong) {
    return false;
  }
  const int32_t trackCount = mpSong->TrackCount();
  int32_t scratch[kScratchRoom];
  std::fill(scratch, scratch + kScratchRoom, -1);
  const bool enabled = IsEnabled();
  bool lines = false;

  const int32_t instrumentLatency = MaxInstrumentLatency();
  for (int32_t i = 0; i < mpSong->InstrumentCount(); ++i) {
    TPlayerSongInstrument* instrument = mpSong->Instrument(i);
    if (!instrument) {
      continue;
    }
    // Both halves of an instrument wait for the slowest one in the song: with a maximum of 100, a
    // sample chain of 30 is delayed by 70 and a plug-in of 100 by 0.
    const int32_t sample =
        enabled ? std::max(0, instrumentLatency - instrument->SampleChainLatency()) : 0;
    const int32_t plugin =
        enabled ? std::max(0, instrumentLatency - instrument->PluginDeviceLatency()) : 0;
    SetPlain(mode, [&] { instrument->SetLatencyCompensation(sample, plugin); });
  }

  const int32_t longest = enabled ? MaxPathLatency(scratch) : 0;
  // The offsets of all tracks are written before the time offsets at the end of the pass, which
  // read them.
  for (int32_t t = 0; t < trackCount; ++t) {
    TPlayerTrack& track = *mpSong->Track(t);
    const int32_t compensation = enabled ? longest - PathLatency(t, scratch) : 0;
    SetPlain(mode, [&] { track.SetCompensationOffset(compensation); });
  }

  for (int32_t t = 0; t < trackCount; ++t) {
    TPlayerTrack& track = *mpSong->Track(t);
    const int32_t compensation = enabled ? longest - PathLatency(t, scratch) : 0;
    int32_t sum = 0;
    TPlayerDspDeviceChain& chain = track.DeviceChain();
    for (int32_t d = 0; d < chain.DeviceCount(); ++d) {
      TDspDevice* device = chain.Device(d);
      if (device->IsMultiSend()) {
        for (int32_t o = 0; o < device->SendOutputCount(); ++o) {
          const int32_t target = device->SendOutputTrack(o);
          const bool sends = enabled && target >= 0 && mpSong->Track(target);
          const int32_t targetPath = sends ? PathLatency(target, scratch) : 0;
          // The sum covers only devices ahead of this one. With a longest path of 500, a
          // compensation of 100, 100 frames ahead and a target path of 200, the send waits 100.
          // Disabled or targetless outputs get 0, which also resets earlier delays.
          const int32_t send = sends ? std::max(0, longest - sum - targetPath - compensation) : 0;
          lines |= SetLine(mode, device->SendOutputDelay(o), send,
                           [&] { device->SetSendOutputDelays(o, send, targetPath); });
          // The setter takes both values, so a change in either one calls it with the pair. Using
          // |= keeps every call running even after a change has been found.
          lines |= SetLine(mode, device->SendOutputMeterDelay(o), targetPath,
                           [&] { device->SetSendOutputDelays(o, send, targetPath); });
        }
      } else if (device->IsRoutingDevice()) {
        auto* routing = static_cast<TRoutingDspDevice*>(device);
        const int32_t delay = enabled ? compensation + sum : 0;
        lines |= SetLine(mode, routing->CompensationDelay(), delay,
                         [&] { routing->SetCompensationDelay(delay); });
      }
      if (enabled) {
        sum += device->Latency();
      }
    }
    int32_t compensationDelay = 0;
    int32_t meterDelay = 0;
    if (enabled) {
      if (track.OutputRoutingKind() == TPlayerTrack::kRoutesToPair) {
        // The output waits for whatever the track's longest path has beyond its own chain, for
        // instance through a send. With a longest path of 500, a compensation of 100, a chain of
        // 150 and a target path of 50, the delay is 200.
        compensationDelay = longest - sum - compensation;
      } else if (const TPlayerTrack* target = track.OutputTargetTrack();
                 target && target != &track) {
        meterDelay = PathLatency(target->Index(), scratch);
        compensationDelay = longest - sum - meterDelay - compensation;
      }
    }
    // The subtraction can go below zero: on the master the chain sum includes a multi-send's
    // latency, while the path leaves it out.
    compensationDelay = std::max(compensationDelay, 0);
    lines |= SetLine(mode, track.CompensationDelay(), compensationDelay,
                     [&] { track.SetCompensationDelay(compensationDelay); });
    lines |=
        SetLine(mode, track.MeterDelay(), meterDelay, [&] { track.SetMeterDelay(meterDelay); });
  }

  for (int32_t t = 0; t < trackCount; ++t) {
    SetDeviceTimeOffsets(*mpSong->Track(t), enabled ? instrumentLatency : 0, mode);
  }
  // Stored even when compensation is off, where the paths are first computed here; Latency() then
  // leaves the value out.
  SetPlain(mode, [&] { mTotalLatency.store(MaxPathLatency(scratch) + instrumentLatency); });
  return lines;
}

bool TPlayerEnginePdc::UpdateTrackDelays(TPassMode mode) {
  if (!mpSong) {
    return false;
  }
  const int32_t base = IsEnabled() ? MaxInstrumentLatency() : 0;
  const int32_t trackCount = mpSong->TrackCount();
  const int32_t rate = mpEngine && mpEngine->SampleRate() > 0 ? mpEngine->SampleRate() : 44100;
  // Starting at 0 means that positive delays alone shift nothing; only a negative one moves the
  // whole song.
  float mostNegative = 0.0f;
  for (int32_t t = 0; t < trackCount; ++t) {
    mostNegative = std::min(mostNegative, mpSong->Track(t)->mTrackDelay.Value());
  }
  bool lines = false;
  for (int32_t t = 0; t < trackCount; ++t) {
    TPlayerTrack& track = *mpSong->Track(t);
    // A track cannot play early, so all others are held back instead. At 48000, delays of -10 ms
    // and 5 ms become 0 and 720 frames, a track at 0 gets 480, and the extra latency is 480.
    const int32_t frames =
        std::max(0, MsToFrames(double(track.mTrackDelay.Value()) - mostNegative, rate));
    lines |=
        SetLine(mode, track.TrackDelayFrames(), frames, [&] { track.SetTrackDelayFrames(frames); });
    TPlayerDspDeviceChain& chain = track.DeviceChain();
    for (int32_t d = 0; d < chain.DeviceCount(); ++d) {
      if (chain.Device(d)->IsRoutingDevice()) {
        auto* routing = static_cast<TRoutingDspDevice*>(chain.Device(d));
        // Routing devices carry the track delay in a line of their own, so each must follow the
        // track's value.
        lines |=
            SetLine(mode, routing->TrackDelay(), frames, [&] { routing->SetTrackDelay(frames); });
      }
    }
    // The offsets read the track delay just set.
    if (mode == kApply) {
      SetDeviceTimeOffsets(track, base, mode);
    }
  }
  SetPlain(mode, [&] { mExtraLatency.store(MsToFrames(-double(mostNegative), rate)); });
  return lines;
}

}  // namespace velmora
