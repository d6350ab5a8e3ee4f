#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "audio_io/AudioObject.h"
#include "dsp/library/DelayLines.h"
#include "dsp/resampler/Resampler.h"
#include "foundation/memory/List.h"
#include "player/engine/PlayerEngineWorkers.h"

namespace velmora {

class TDspDevice;
class TPlayerEngine;
class TPlayerMasterTrackMixerDspDevice;
class TPlayerSong;
class TPlayerSongInstrument;
class TPlayerTrack;

// Turns the player song's tracks into one block of audio: every track in
// ascending order (note columns, sample generators, track delay, device
// chain with its mixer, compensation delay, routing to the master, a group
// or an output pair), then the master track, its chain and its mixer's
// output stage into the engine's output pairs.
//
// Which thread renders which track is the thread plan's business: with the
// thread count preference at 2 or more, audio workers render the tracks
// that the plan deals them, and the audio thread its own list
// (MainTracks). Without workers everything but the master is on the audio
// thread, in ascending order.
class TPlayerEngineMixer final : public TAudioObject, public TPlayerEngineThreadOwner {
 public:
  // Room for sample generators that render in one block: the song's 255
  // instruments and the two previews.
  static constexpr int32_t kGeneratorRoom = 255 + 2;

  TPlayerEngineMixer(TPlayerEngine* engine, TPlayerSong* song);
  ~TPlayerEngineMixer() override;

  TPlayerEngine* Engine() const { return mpEngine; }
  TPlayerSong* Song() const { return mpSong; }
  const TResampler& Resampler() const { return *mpResampler; }

  // ---- threads and plans (Audio role, between blocks)
  // As many workers as the thread count preference asks for (none for 1).
  void CreateWorkerThreads();
  void StopWorkerThreads();
  // The track list changed, a routing or a chain: plan anew at the next
  // block.
  void RequestReplan() { mThreads.RequestReplan(); }
  bool IsReplanRequested() const { return mThreads.IsReplanRequested(); }
  // The audio workers besides the engine's audio thread.
  int32_t WorkerCount() const { return mThreads.WorkerCount(); }
  // No worker, or a song of at most one track.
  bool IsSingleThreaded() const { return mThreads.IsSingleThreaded(); }
  int32_t ChosenPlan() const { return mThreads.ChosenPlan(); }
  // The tracks the audio thread renders itself in plan 0 or 1, ascending.
  const std::vector<int32_t>& MainTracks(int32_t plan) const {
    return mThreads.MainContext().Plan(plan & 1);
  }
  const TPlayerEngineThreads& Threads() const { return mThreads; }

  void SetBlockSize(int32_t frames);

  // ---- one block (the engine's audio thread)
  // Once per block: the plan, and the sample generators that render.
  void Prepare(int32_t frames);
  // Once per sub-block, into the engine's output pointers.
  void Render(int32_t frames);
  // One track into A (B as the monitoring spare), adding what it routes
  // to the master into the sum. Any rendering thread; whether the track
  // produced audio. Inlined into the audio thread's own pass; workers call
  // it through the owner. Without inline, always_inline is not honoured;
  // other files call it through the interface (the vtable's copy).
  [[gnu::always_inline]] inline bool RenderTrack(int32_t track, float* aLeft, float* aRight,
                                                 float* bLeft, float* bRight, float* sumLeft,
                                                 float* sumRight, int32_t frames, bool onWorker,
                                                 bool& aCleared) override;

  // ---- what the thread plan asks of the song
  int32_t TrackCount() override;
  int32_t MasterTrackIndex() override;
  void DescribeTracks(TPlayerEngineThreadPlanTracks& tracks, bool measureOnly) override;

 private:
  // The planner's lists of destinations, sized from the chains.
  void SizeDestinationLists();
  // Appends the tracks the track's devices write parameters on.
  void CollectLinkedTracks(const TPlayerTrack& track, std::vector<int32_t>& linked);

  // The preference changed (after the change, in the Audio role).
  void OnThreadCountChanged(TObservable* sender, TNotificationKind kind);
  // Render in the audio floating-point mode; the rare caller outside it
  // enters the mode first.
  [[gnu::always_inline]] inline void RenderInMode(int32_t frames);
  [[gnu::cold, gnu::noinline]] void RenderEnteringMode(int32_t frames);
  // Whether the bus may hold anything but +0.0 now. Inlined into Render.
  [[gnu::always_inline]] inline bool RenderMasterTrack(bool produced, int32_t frames);
  // A sequencer track with nothing to render before its chain: no note
  // column plays, no generator renders into it, no plug-in instrument
  // exists, no delay line delays, and no input is monitored.
  bool HasQuietSources(const TPlayerTrack& track) const;
  // What the track renders before its chain into A (B while its input is
  // monitored): its own sound, or a send's or group's input. `touched`
  // turns true when a step may have written A.
  [[gnu::noinline]] bool RenderTrackSources(TPlayerTrack& track, int32_t index, float* aLeft,
                                            float* aRight, float* bLeft, float* bRight,
                                            int32_t frames, bool& touched, bool& monitoring);
  // Sample generators of that track render into the buffers. `ran` turns
  // true when one wrote them.
  bool RenderSampleGenerators(const TPlayerTrack* target, bool produced, float* left, float* right,
                              int32_t frames, bool& ran);
  // The track's plug-in player renders its instruments and adds their
  // buses routed to the track; `ran` as above.
  bool RenderPluginInstruments(TPlayerTrack& track, bool produced, float* left, float* right,
                               int32_t frames, bool& ran);
  void CollectActiveSampleGenerators();
  // Adds A where the track routes it.
  void RouteTrackOutput(TPlayerTrack& track, const float* left, const float* right, int32_t frames,
                        float* sumLeft, float* sumRight);
  int32_t ClampedPair(int32_t pair) const;
  // Out of line: an empty block takes none of these, so its path stays short
  // (cold: only the master's own sound or a shown meter takes them).
  [[gnu::cold, gnu::noinline]] void ApplyMasterHeadroom(float* left, float* right, int32_t frames);
  // Every used pair through the master's output stage.
  [[gnu::noinline]] void ProcessOutputStages(TPlayerMasterTrackMixerDspDevice& mixer,
                                             int32_t frames);
  // Adds the master's bus into its pair; the pair's buffers (null when none).
  [[gnu::noinline]] std::pair<float*, float*> AddMasterToOutputPair(
      const TPlayerTrack& master, const float* busLeft, const float* busRight, int32_t frames);
  bool IsTrackMuted(const TPlayerTrack& track, int32_t index) const;
  // Muted, or a send of its chain silences it.
  [[gnu::cold, gnu::noinline]] bool IsTrackSilenced(const TPlayerTrack& track,
                                                    int32_t index) const;
  // Routing and meter of a track that sounds or has a delay line.
  [[gnu::noinline]] void FinishSoundingTrack(TPlayerTrack& track, int32_t index, bool produced,
                                             float* aLeft, float* aRight, int32_t frames,
                                             float* sumLeft, float* sumRight);

  // What every block reads first, ahead of the plans and the generator room.
  const TResampler* mpResampler;
  TPlayerEngine* mpEngine;
  TPlayerSong* mpSong;
  int32_t mActiveGeneratorCount = 0;
  // The leading samples of the bus still +0.0: a block in which nothing
  // touched it left them so.
  int32_t mBusSilentFrames = 0;
  int32_t mWorkSilentFrames = 0;
  TAlignedFloatArray mMasterWorkLeft;
  TAlignedFloatArray mMasterWorkRight;
  TAlignedFloatArray mMasterBusLeft;
  TAlignedFloatArray mMasterBusRight;
  TPlayerEngineThreads mThreads{this};
  // Scratch of the track descriptions (forced re-plans only).
  TList<int32_t> mTargets;
  std::vector<TDspDevice*> mDestinationDevices;
  std::vector<int32_t> mDestinationTracks;
  // The block's rendering generators and their targets, in instrument order.
  TPair<TPlayerTrack*, TPlayerSongInstrument*> mActiveGenerators[kGeneratorRoom];
};

}  // namespace velmora
