#pragma once

#include <atomic>
#include <cstdint>

#include "dsp/library/DelayLines.h"
#include "player/engine/MirrorListChange.h"
#include "player/engine/PlayerSong.h"
#include "player/engine/PlayerSongInstrument.h"
#include "player/instrument/PlayerSample.h"
#include "player/instrument/PlayerSampleModulationSet.h"
#include "player/instrument/SampleDspDeviceChain.h"

namespace velmora {

class TInstrumentSampleGenerator;
class TPlayerTrack;

// The audio side of an instrument's samples: one sample copy per sample in
// the document's order, the keyzone map over them, the sample effect
// chains with their delay compensation, and the direct path of voices
// whose sample uses no chain, delayed to stay in step with the chains.
// Built in the GUI role, as are the mirrors of samples and chains added
// later; the Audio role links them in, stopping the instrument's voices
// on every track first, since the voices name samples and chains by index.
class TPlayerInstrumentSampleGenerator : public TAudioObject {
 public:
  // The document may be null: an instrument without samples.
  TPlayerInstrumentSampleGenerator(TInstrumentSampleGenerator* document, TPlayerSong* song,
                                   const TPlayerSongInstrument* instrument);
  ~TPlayerInstrumentSampleGenerator() override;
  bool DeleteInGuiThread() const override { return true; }

  int32_t SampleCount() const { return mpSamples.Count(); }
  // Null outside the samples.
  TPlayerSample* Sample(int32_t index) const;
  TPlayerSampleSplitMap& KeyzoneMap() const { return *mpKeyzoneMap; }
  TInstrumentSampleGenerator* Document() const { return mpDocument.Get(); }
  // Some sample has frames.
  bool HasSampleData() const;

  // The instrument's index in the song.
  int32_t Instrument() const { return mpInstrument->Index(); }
  TPlayerSong* Song() const { return mpSong; }

  // ---- the track the voices' output belongs to; -1 when unbound
  int32_t Track() const { return mBoundTrack; }
  void SetTrack(int32_t track) {
    mBoundTrack = track;
    FollowTrackList();
  }
  // Once per block before voices render, on the audio thread: where the
  // voices go is looked up here, not once per voice, and again only after
  // the song's track list changed. Routing changes only between blocks.
  // Answers the track it found.
  TPlayerTrack* PrepareBlock() {
    if (mpSong && mSeenTrackList != mpSong->TrackListVersion()) [[unlikely]] {
      FollowTrackList();
    }
    return mpOutputTrack;
  }
  // The index of the track whose voices the chains take, as last looked up.
  int32_t OutputTrack() const { return mOutputTrack; }
  // The song's track at the bound index, else the master track.
  TPlayerTrack* TargetTrack() const;
  void RecordTriggeredSample(int32_t sample);

  // ---- modulation sets
  int32_t ModulationSetCount() const { return mpModulationSets.Count(); }
  // Null outside the sets.
  TPlayerSampleModulationSet* ModulationSet(int32_t index) const;

  // ---- sample effect chains
  int32_t DeviceChainCount() const { return mpDeviceChains.Count(); }
  // Null outside the chains.
  TPlayerSampleDspDeviceChain* DeviceChain(int32_t index) const {
    return index >= 0 && index < mpDeviceChains.Count() ? mpDeviceChains[index].Get() : nullptr;
  }
  TPlayerSampleDspPdcEngine& PdcEngine() const { return *mpPdcEngine; }
  int32_t PdcLatency() const { return mpPdcEngine->Latency(); }
  // The chains' latency again, and the direct path's delay with it.
  void UpdateLatency();
  void SetDirectDelay(int32_t frames);
  int32_t DirectDelay() const { return mDirectDelayFrames; }

  // A voice's output at a frame of the block, from the thread rendering
  // `track`: into its sample's chain, the delayed direct path, or straight
  // into the outputs. False (not taken) when the instrument has chains and
  // the track is not the one it is bound to (the master when unbound).
  bool AddVoiceOutput(const TPlayerSample& sample, const float* scratchLeft,
                      const float* scratchRight, int32_t track, float* outLeft, float* outRight,
                      int32_t frames, int32_t frameOffset) {
    if (!mpDeviceChains.IsEmpty() && track != mOutputTrack) {
      return false;
    }
    if (TPlayerSampleDspDeviceChain* chain = DeviceChain(sample.mDeviceChainIndex.Value())) {
      chain->AddToInput(scratchLeft, scratchRight, frames, frameOffset);
      return true;
    }
    AddDirectOutput(scratchLeft, scratchRight, outLeft, outRight, frames, frameOffset);
    return true;
  }
  // Once per block: the delayed direct path, then every chain, into the
  // outputs; whether anything sounded (or the caller had audio).
  bool Render(bool hasAudio, float* outLeft, float* outRight, int32_t frames);
  bool IsRendering() const { return mpDeviceChains.Count() > 0 || mDirectAudio != 0; }
  void BlockSizeChanged(int32_t frames);
  void SampleRateChanged(int32_t rate);
  // The chains' devices in chain order.
  void Broadcast(const TDeviceBroadcast& event);
  // A note of a sample reaches every device of every chain, which filter
  // by sample; the delay in 256ths of a line.
  void NoteOn(int32_t sample, int32_t note, int32_t velocity, int32_t delay);
  // The chains' and the direct path's buffers emptied.
  void ClearBuffers();

  // Every voice of the instrument's samples, or of one sample, on every
  // track goes silent.
  void StopVoices() const;
  void StopSampleVoices(int32_t sample) const;

 private:
  using TSampleList = TList<TPtr<TPlayerSample>>;
  using TChainList = TList<TPtr<TPlayerSampleDspDeviceChain>>;
  // Larger storage for the lists the Audio role reads, made in the
  // changing thread when a list is about to outgrow its room.
  struct TSampleRoom {
    TSampleList mSamples;
    TList<TPlayerSampleSplitMapping*> mNoteOnMappings;
    TList<TPlayerSampleSplitMapping*> mNoteOffMappings;
  };
  using TSetList = TList<TPtr<TPlayerSampleModulationSet>>;
  struct TSetRoom {
    TSetList mSets;
  };
  struct TChainRoom {
    TChainList mChains;
    TList<TPlayerSampleDspDeviceChain*> mChainPointers;
    TList<TPlayerSampleDspDeviceChain*> mPdcChains;
  };

  // The document's list changes, in the changing thread: new mirrors are
  // built there and linked in by the Audio role (MirrorListChange.h).
  void SampleListChanged(TObservable* sender, TNotificationKind kind);
  void DeviceChainListChanged(TObservable* sender, TNotificationKind kind);
  void ModulationSetsChanged(TObservable* sender, TNotificationKind kind);
  // ---- the Audio role's half: voices stop first, since they name
  // samples and chains by index
  void InsertSample(const TPtr<TPlayerSample>& sample, int32_t index, TSampleRoom& room);
  TPtr<TPlayerSample> RemoveSample(int32_t index);
  void SwapSamples(int32_t a, int32_t b);
  void RenumberSamples(int32_t from);
  void InsertDeviceChain(const TPtr<TPlayerSampleDspDeviceChain>& chain, int32_t index,
                         TChainRoom& room);
  TPtr<TPlayerSampleDspDeviceChain> RemoveDeviceChain(int32_t index);
  void SwapDeviceChains(int32_t a, int32_t b);
  TPtr<TPlayerSampleDspDeviceChain> MakeDeviceChain(TSampleFilterDeviceChain* model,
                                                    int32_t index);
  void ChainsChanged();
  // A chain to this generator's block size and rate: a change of either
  // may come between a chain's making and its linking in.
  void FitDeviceChain(TPlayerSampleDspDeviceChain& chain) const;
  // The direct path's delayed or held audio into the outputs, the frames
  // cut to its buffers; whether it sounded. Out of line: an instrument
  // without chain latency takes it only in a block whose chains went away.
  [[gnu::noinline]] bool RenderDirect(float* outLeft, float* outRight, int32_t& frames);
  // Never a count of the song's: the first block looks the track up.
  static constexpr uint32_t kNoTrackList = ~uint32_t(0);
  // The target track looked up now, with the track list it was found in.
  [[gnu::noinline]] void FollowTrackList();
  // A voice of a sample without a chain: the delayed direct path, or
  // straight into the outputs.
  void AddDirectOutput(const float* scratchLeft, const float* scratchRight, float* outLeft,
                       float* outRight, int32_t frames, int32_t frameOffset);

  // What an idle block reads: kept together.
  TChainList mpDeviceChains;
  TPlayerSong* mpSong;
  // The track whose voices the chains take (PrepareBlock), the song's
  // track list it was found in, and its index.
  TPlayerTrack* mpOutputTrack = nullptr;
  uint32_t mSeenTrackList = kNoTrackList;
  int32_t mDirectDelayFrames = 0;
  uint8_t mDirectAudio = 0;
  int32_t mOutputTrack = -1;
  int32_t mBoundTrack = -1;
  TSampleList mpSamples;
  TSetList mpModulationSets;
  TMirrorListRoom mSetRoom{0};
  // The chains handed to the delay-compensation engine, kept so that a
  // change allocates nothing in the Audio role.
  TList<TPlayerSampleDspDeviceChain*> mChainPointers;
  TMirrorListRoom mSampleRoom{0};
  TMirrorListRoom mChainRoom{0};
  TPtr<TPlayerSampleSplitMap> mpKeyzoneMap;
  TPtr<TPlayerSampleDspPdcEngine> mpPdcEngine;
  TAlignedFloatArray mDirectLeft;
  TAlignedFloatArray mDirectRight;
  TStereoDelayCompensation mDirectDelay;
  // Set by whichever role re-times the engine, read by the changing
  // thread that makes chains.
  std::atomic<int32_t> mBlockSize{0};
  std::atomic<int32_t> mSampleRate{0};
  TPtr<TInstrumentSampleGenerator> mpDocument;
  const TPlayerSongInstrument* mpInstrument;
};

}  // namespace velmora
