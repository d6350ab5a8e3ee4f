/*
 * Mirrors an instrument's samples, modulation sets and effect chains from the document for the
 * audio side, and mixes voices that use no chain through a delay matched to the chains' latency.
 * List changes arrive in the changing thread, where the new mirror and any larger list storage are
 * allocated; the Audio role's half then stops the voices, adopts the storage and edits the list. A
 * change to the chain list ends in ChainsChanged, which renumbers the chains, hands them to the
 * compensation engine and re-times the direct path. Within a block, voices add their output first,
 * and Render then empties the direct path before it runs the chains.
 */
#include "player/instrument/PlayerInstrumentSampleGenerator.h"

#include <algorithm>
#include <utility>

#include "document/nodes/DocumentList.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/SampleFilterDeviceChain.h"
#include "player/engine/PlayerSong.h"

namespace velmora {

namespace {

// The chains' room at first; an instrument holds few.
constexpr int32_t kLeastChainRoom = 16;

}  // namespace

TPlayerInstrumentSampleGenerator::TPlayerInstrumentSampleGenerator(
    TInstrumentSampleGenerator* document, TPlayerSong* song, const TPlayerSongInstrument* instrument)
    : mpSong(song), mpDocument(document), mpInstrument(instrument) {
  mpKeyzoneMap = new TPlayerSampleSplitMap(
      this, document ? &document->KeyzoneOverlappingModeObservable() : nullptr);
  mpPdcEngine = new TPlayerSampleDspPdcEngine();
  mpPdcEngine->SetGenerator(this);
  mSampleRate = CurrentSampleRate();
  // No chain exists yet, so this only records the block size and sizes the direct path's buffers.
  // It has to come before the chains are made, because MakeDeviceChain fits them to the stored
  // size and rate.
  BlockSizeChanged(CurrentBlockSize());
  if (!document) {
    return;
  }
  // The room asked for is the larger of 16 and the document's count: 3 chains ask for 16, 20 ask
  // for 20. The owning list and the pointer list are reserved alike, so that both outgrow their
  // storage at the same insertion.
  mChainRoom = TMirrorListRoom(std::max(kLeastChainRoom, document->DeviceChainCount()));
  mpDeviceChains.Reserve(mChainRoom.Room());
  mChainPointers.Reserve(mChainRoom.Room());
  for (int32_t i = 0; i < document->DeviceChainCount(); ++i) {
    mpDeviceChains.Append(MakeDeviceChain(document->SampleDeviceChain(i), i));
  }
  ChainsChanged();
  mSetRoom = TMirrorListRoom(std::max(kLeastChainRoom, document->ModulationSetCount()));
  mpModulationSets.Reserve(mSetRoom.Room());
  for (int32_t i = 0; i < document->ModulationSetCount(); ++i) {
    mpModulationSets.Append(TPtr<TPlayerSampleModulationSet>(
        new TPlayerSampleModulationSet(song, this, document->ModulationSet(i))));
  }
  mSampleRoom = TMirrorListRoom(std::max(TPlayerSampleSplitMap::kNoteCount, document->SampleCount()));
  mpSamples.Reserve(mSampleRoom.Room());
  for (int32_t i = 0; i < document->SampleCount(); ++i) {
    mpSamples.Append(TPtr<TPlayerSample>(new TPlayerSample(document->Sample(i), this, song, i)));
  }
  mpKeyzoneMap->Rebuild();
  // The observers are added after the lists are filled and the keyzone map is built, so a handler
  // that runs finds complete mirrors to edit.
  for (TObservable* list : {&document->SampleAddedObservable(), &document->SampleRemovedObservable(),
                            &document->SamplesSwappedObservable()}) {
    list->AddObserver(this, &TPlayerInstrumentSampleGenerator::SampleListChanged, kDeliverDirect);
  }
  for (TObservable* list : {&document->DeviceChainAddedObservable(),
                            &document->DeviceChainRemovedObservable(),
                            &document->DeviceChainsSwappedObservable()}) {
    list->AddObserver(this, &TPlayerInstrumentSampleGenerator::DeviceChainListChanged,
                      kDeliverDirect);
  }
  for (TObservable* list : {&document->ModulationSetAddedObservable(),
                            &document->ModulationSetRemovedObservable(),
                            &document->ModulationSetsSwappedObservable()}) {
    list->AddObserver(this, &TPlayerInstrumentSampleGenerator::ModulationSetsChanged,
                      kDeliverDirect);
  }
}

TPlayerInstrumentSampleGenerator::~TPlayerInstrumentSampleGenerator() {
  DetachAll();
  // The chains may keep the engine past this generator.
  mpPdcEngine->SetGenerator(nullptr);
}

TPlayerSample* TPlayerInstrumentSampleGenerator::Sample(int32_t index) const {
  return index >= 0 && index < mpSamples.Count() ? mpSamples[index].Get() : nullptr;
}

bool TPlayerInstrumentSampleGenerator::HasSampleData() const {
  for (const TPtr<TPlayerSample>& sample : mpSamples) {
    if (sample->HasSampleData()) {
      return true;
    }
  }
  return false;
}

TPlayerTrack* TPlayerInstrumentSampleGenerator::TargetTrack() const {
  if (!mpSong) {
    return nullptr;
  }
  // A bound index for which the song has no track ends at the master, just as -1 does, so a voice
  // keeps an output after its track is gone.
  TPlayerTrack* track = mBoundTrack >= 0 ? mpSong->Track(mBoundTrack) : nullptr;
  return track ? track : mpSong->MasterTrack();
}

void TPlayerInstrumentSampleGenerator::FollowTrackList() {
  mpOutputTrack = TargetTrack();
  mOutputTrack = mpOutputTrack ? mpOutputTrack->Index() : -1;
  // PrepareBlock compares this version with the song's and comes back here when they differ.
  // Without a song the sentinel stays, and PrepareBlock doesn't look the track up at all.
  mSeenTrackList = mpSong ? mpSong->TrackListVersion() : kNoTrackList;
}

void TPlayerInstrumentSampleGenerator::RecordTriggeredSample(int32_t sample) {
  if (mpDocument) {
    mpDocument->SetLastTriggeredSampleIndex(sample);
  }
}

// The chains play into the song's tracks through the chain song the player
// song offers, when it offers one.
TPtr<TPlayerSampleDspDeviceChain> TPlayerInstrumentSampleGenerator::MakeDeviceChain(
    TSampleFilterDeviceChain* model, int32_t index) {
  // The cast gives null for a null song as well as for a song without that interface, and the
  // chain is then made with no chain song.
  const TPtr<TPlayerSampleDspDeviceChain> chain(new TPlayerSampleDspDeviceChain(
      dynamic_cast<TPlayerDspChainSong*>(mpSong), mpPdcEngine.Get(), model, index));
  FitDeviceChain(*chain);
  return chain;
}

// Both values are compared before they are set. The second fit, when the Audio role links the
// chain in, therefore leaves a matching chain alone, and only a change of size or rate since its
// making reaches the setters.
void TPlayerInstrumentSampleGenerator::FitDeviceChain(TPlayerSampleDspDeviceChain& chain) const {
  const int32_t frames = mBlockSize.load();
  if (chain.BlockSize() != frames) {
    chain.SetBlockSize(frames);
  }
  const int32_t rate = mSampleRate.load();
  if (chain.SampleRate() != rate) {
    chain.SetSampleRate(rate);
  }
}

// Has to follow each edit of the owning list: the engine works on raw pointers and would otherwise
// go on with the old set. The pointer list is refilled within storage already reserved for it, and
// a chain's index is simply its position, so insertions, removals and swaps need no renumbering of
// their own.
void TPlayerInstrumentSampleGenerator::ChainsChanged() {
  mChainPointers.ClearCount();
  for (int32_t i = 0; i < mpDeviceChains.Count(); ++i) {
    mpDeviceChains[i]->SetIndex(i);
    mChainPointers.Append(mpDeviceChains[i].Get());
  }
  mpPdcEngine->SetChains(mChainPointers);
  UpdateLatency();
}

void TPlayerInstrumentSampleGenerator::UpdateLatency() {
  // The engine must recalculate before its latency is read, or the direct path would take the
  // delay of the previous set of chains.
  mpPdcEngine->Recalculate();
  SetDirectDelay(mpDeviceChains.IsEmpty() ? 0 : mpPdcEngine->Latency());
}

void TPlayerInstrumentSampleGenerator::SetDirectDelay(int32_t frames) {
  frames = std::max(0, frames);
  if (frames == mDirectDelayFrames) {
    return;
  }
  mDirectDelay.SetDelay(frames);
  // Read back from the delay line, so the field holds the delay the line really runs with, which
  // is what AddDirectOutput and Render test.
  mDirectDelayFrames = mDirectDelay.Delay();
}

void TPlayerInstrumentSampleGenerator::AddDirectOutput(const float* scratchLeft,
                                                       const float* scratchRight, float* outLeft,
                                                       float* outRight, int32_t frames,
                                                       int32_t frameOffset) {
  float* left = outLeft;
  float* right = outRight;
  if (mDirectDelayFrames > 0) {
    // Keeps the write inside the buffers: with 512 frames of buffer and an offset of 500 the room
    // is 12, so a piece of 64 frames is cut to 12. An offset past the end leaves room 0 and
    // nothing is written.
    const int32_t room = std::max(0, int32_t(mDirectLeft.Size()) - frameOffset);
    frames = std::min(frames, room);
    // The first voice of a block finds the flag at 0 and the previous block's samples still in the
    // buffers. They are cleared once here, and later voices of the block add to what is there.
    if (mDirectAudio == 0) {
      mDirectLeft.Fill(0.0f);
      mDirectRight.Fill(0.0f);
      mDirectAudio = 1;
    }
    left = mDirectLeft.Data();
    right = mDirectRight.Data();
  }
  for (int32_t i = 0; i < frames; ++i) {
    left[frameOffset + i] += scratchLeft[i];
    right[frameOffset + i] += scratchRight[i];
  }
}

[[gnu::hot]] bool TPlayerInstrumentSampleGenerator::Render(bool hasAudio, float* outLeft,
                                                           float* outRight, int32_t frames) {
  bool produced = hasAudio;
  if (mDirectDelayFrames > 0 || mDirectAudio != 0) {
    // Goes before the chains because it takes the frame count by reference and may cut it to the
    // direct buffers' size; the chains below then render the shortened count.
    produced = RenderDirect(outLeft, outRight, frames) || produced;
  }
  for (const TPtr<TPlayerSampleDspDeviceChain>& chain : mpDeviceChains) {
    // The call stands left of the ||, so a chain renders even when something has sounded already.
    // With the operands swapped, the first sounding chain would keep the rest from running in this
    // block.
    produced = chain->Render(false, outLeft, outRight, frames) || produced;
  }
  return produced;
}

bool TPlayerInstrumentSampleGenerator::RenderDirect(float* outLeft, float* outRight,
                                                    int32_t& frames) {
  // Without a delay the path holds audio only when the delay went away
  // after voices of this block went into it: they sound now, and the path
  // keeps nothing for a later delay.
  bool direct = mDirectAudio != 0;
  frames = std::min(frames, int32_t(mDirectLeft.Size()));
  if (mDirectDelayFrames > 0) {
    // The delay line has to run in a block without voices too, since it may still hold earlier
    // audio. It is fed silence then, because the buffers hold old samples.
    if (!direct) {
      mDirectLeft.Fill(0.0f);
      mDirectRight.Fill(0.0f);
    }
    direct = mDirectDelay.Process(direct, mDirectLeft.Data(), mDirectRight.Data(), frames);
  }
  // Ends the block for the direct path: the next voice to arrive clears the buffers before it adds
  // to them.
  mDirectAudio = 0;
  if (!direct) {
    return false;
  }
  for (int32_t i = 0; i < frames; ++i) {
    outLeft[i] += mDirectLeft[i];
    outRight[i] += mDirectRight[i];
  }
  return true;
}

void TPlayerInstrumentSampleGenerator::BlockSizeChanged(int32_t frames) {
  mBlockSize = frames;
  for (const TPtr<TPlayerSampleDspDeviceChain>& chain : mpDeviceChains) {
    chain->SetBlockSize(frames);
  }
  mDirectLeft.SetSize(std::max(0, frames));
  mDirectRight.SetSize(std::max(0, frames));
  mDirectLeft.Fill(0.0f);
  mDirectRight.Fill(0.0f);
  mDirectAudio = 0;
}

void TPlayerInstrumentSampleGenerator::SampleRateChanged(int32_t rate) {
  mSampleRate = rate;
  for (const TPtr<TPlayerSampleDspDeviceChain>& chain : mpDeviceChains) {
    chain->SetSampleRate(rate);
  }
  // Follows the loop so that the latency is recalculated with all chains at the new rate.
  UpdateLatency();
}

void TPlayerInstrumentSampleGenerator::Broadcast(const TDeviceBroadcast& event) {
  for (const TPtr<TPlayerSampleDspDeviceChain>& chain : mpDeviceChains) {
    chain->Broadcast(event);
  }
}

void TPlayerInstrumentSampleGenerator::NoteOn(int32_t sample, int32_t note, int32_t velocity,
                                              int32_t delay) {
  for (const TPtr<TPlayerSampleDspDeviceChain>& chain : mpDeviceChains) {
    chain->NoteOn(sample, note, velocity, delay);
  }
}

void TPlayerInstrumentSampleGenerator::ClearBuffers() {
  for (const TPtr<TPlayerSampleDspDeviceChain>& chain : mpDeviceChains) {
    chain->ClearBuffers();
  }
  // Audio waiting inside the delay line would otherwise still come out in the blocks after the
  // clearing.
  mDirectDelay.Clear();
  mDirectLeft.Fill(0.0f);
  mDirectRight.Fill(0.0f);
  mDirectAudio = 0;
}

void TPlayerInstrumentSampleGenerator::StopSampleVoices(int32_t sample) const {
  if (mpSong) {
    mpSong->StopSampleVoices(Instrument(), sample);
  }
}

void TPlayerInstrumentSampleGenerator::StopVoices() const {
  for (int32_t sample = 0; sample < mpSamples.Count(); ++sample) {
    StopSampleVoices(sample);
  }
}

// Samples before `from` kept their places. After an insertion at 2 into a list of 5, the samples
// at 2 to 5 get new numbers and 0 and 1 keep theirs.
void TPlayerInstrumentSampleGenerator::RenumberSamples(int32_t from) {
  for (int32_t i = from; i < mpSamples.Count(); ++i) {
    mpSamples[i]->SetSampleIndex(i);
  }
}

// ---- list changes, in the changing thread

void TPlayerInstrumentSampleGenerator::SampleListChanged(TObservable* sender,
                                                         TNotificationKind kind) {
  if (kind != kNotifyAfterChange || !mpDocument) {
    return;
  }
  // The linking lambdas hold this counted reference, so the generator lives until they have run.
  // The making lambda can use the plain pointer because it runs in the changing thread, during
  // this call.
  const TPtr<TPlayerInstrumentSampleGenerator> self(this);
  LinkListChangeInAudioRole<TSample, TPlayerSample, TSampleRoom>(
      sender,
      [this](TSample* document, int32_t index, TSampleRoom& room) {
        int32_t size = 0;
        // The document's count already includes the new sample, as the change is done. The keyzone
        // map's two mapping lists grow along with the samples, so that the rebuild in InsertSample
        // finds room for them.
        if (mSampleRoom.Grow(mpDocument->SampleCount(), size)) {
          room.mSamples.Reserve(size);
          room.mNoteOnMappings.Reserve(size);
          room.mNoteOffMappings.Reserve(size);
        }
        return TPtr<TPlayerSample>(new TPlayerSample(document, this, mpSong, index));
      },
      [self](const TPtr<TPlayerSample>& sample, int32_t index, TSampleRoom& room) {
        self->InsertSample(sample, index, room);
      },
      [self](int32_t index) { return self->RemoveSample(index); },
      [self](int32_t a, int32_t b) { self->SwapSamples(a, b); });
}

void TPlayerInstrumentSampleGenerator::DeviceChainListChanged(TObservable* sender,
                                                              TNotificationKind kind) {
  if (kind != kNotifyAfterChange || !mpDocument) {
    return;
  }
  const TPtr<TPlayerInstrumentSampleGenerator> self(this);
  LinkListChangeInAudioRole<TSampleFilterDeviceChain, TPlayerSampleDspDeviceChain, TChainRoom>(
      sender,
      [this](TSampleFilterDeviceChain* model, int32_t index, TChainRoom& room) {
        int32_t size = 0;
        // The owning list, the pointer list and the engine's own list grow together; if one were
        // left out, linking the chain in would have to allocate in the Audio role.
        if (mChainRoom.Grow(mpDocument->DeviceChainCount(), size)) {
          room.mChains.Reserve(size);
          room.mChainPointers.Reserve(size);
          room.mPdcChains.Reserve(size);
        }
        return MakeDeviceChain(model, index);
      },
      [self](const TPtr<TPlayerSampleDspDeviceChain>& chain, int32_t index, TChainRoom& room) {
        self->InsertDeviceChain(chain, index, room);
      },
      [self](int32_t index) { return self->RemoveDeviceChain(index); },
      [self](int32_t a, int32_t b) { self->SwapDeviceChains(a, b); });
}

// The voices hold their set, but name it by index: they stop when the
// list changes under them.
void TPlayerInstrumentSampleGenerator::ModulationSetsChanged(TObservable* sender,
                                                             TNotificationKind kind) {
  if (kind != kNotifyAfterChange || !mpDocument) {
    return;
  }
  const TPtr<TPlayerInstrumentSampleGenerator> self(this);
  LinkListChangeInAudioRole<TSampleModulationSet, TPlayerSampleModulationSet, TSetRoom>(
      sender,
      [this](TSampleModulationSet* document, int32_t /*index*/, TSetRoom& room) {
        int32_t size = 0;
        if (mSetRoom.Grow(mpDocument->ModulationSetCount(), size)) {
          room.mSets.Reserve(size);
        }
        return TPtr<TPlayerSampleModulationSet>(
            new TPlayerSampleModulationSet(mpSong, this, document));
      },
      [self](const TPtr<TPlayerSampleModulationSet>& set, int32_t index, TSetRoom& room) {
        self->StopVoices();
        AdoptListRoom(self->mpModulationSets, room.mSets);
        self->mpModulationSets.Insert(set, std::clamp(index, 0, self->mpModulationSets.Count()));
      },
      [self](int32_t index) {
        self->StopVoices();
        TPtr<TPlayerSampleModulationSet> gone;
        if (index >= 0 && index < self->mpModulationSets.Count()) {
          // The removed set is handed back rather than dropped here, so its last reference isn't
          // given up in the middle of the list edit.
          gone = self->mpModulationSets[index];
          self->mpModulationSets.RemoveAt(index);
        }
        return gone;
      },
      [self](int32_t a, int32_t b) {
        self->StopVoices();
        auto& sets = self->mpModulationSets;
        if (a >= 0 && b >= 0 && a < sets.Count() && b < sets.Count()) {
          std::swap(sets[a], sets[b]);
        }
      });
}

TPlayerSampleModulationSet* TPlayerInstrumentSampleGenerator::ModulationSet(int32_t index) const {
  return index >= 0 && index < mpModulationSets.Count() ? mpModulationSets[index].Get() : nullptr;
}

// ---- the Audio role's half

void TPlayerInstrumentSampleGenerator::InsertSample(const TPtr<TPlayerSample>& sample,
                                                    int32_t index, TSampleRoom& room) {
  // The order matters: voices stop while their sample indices still hold, the larger storage is
  // adopted before the insertion that needs it, and the map is rebuilt last, from samples that
  // carry their new numbers.
  StopVoices();
  AdoptListRoom(mpSamples, room.mSamples);
  mpKeyzoneMap->AdoptRoom(room.mNoteOnMappings, room.mNoteOffMappings);
  index = std::clamp(index, 0, mpSamples.Count());
  mpSamples.Insert(sample, index);
  RenumberSamples(index);
  mpKeyzoneMap->Rebuild();
}

// Removing sample 1 of 4 turns the old 2 and 3 into 1 and 2. An index outside the list gives null
// and removes nothing, though the voices have stopped and the map is rebuilt all the same.
TPtr<TPlayerSample> TPlayerInstrumentSampleGenerator::RemoveSample(int32_t index) {
  StopVoices();
  TPtr<TPlayerSample> gone;
  if (index >= 0 && index < mpSamples.Count()) {
    gone = mpSamples[index];
    mpSamples.RemoveAt(index);
    RenumberSamples(index);
  }
  mpKeyzoneMap->Rebuild();
  return gone;
}

void TPlayerInstrumentSampleGenerator::SwapSamples(int32_t a, int32_t b) {
  StopVoices();
  if (a >= 0 && b >= 0 && a < mpSamples.Count() && b < mpSamples.Count()) {
    std::swap(mpSamples[a], mpSamples[b]);
    // Only these two samples moved, so they take the numbers of their new places and the rest keep
    // theirs.
    mpSamples[a]->SetSampleIndex(a);
    mpSamples[b]->SetSampleIndex(b);
  }
  mpKeyzoneMap->Rebuild();
}

void TPlayerInstrumentSampleGenerator::InsertDeviceChain(
    const TPtr<TPlayerSampleDspDeviceChain>& chain, int32_t index, TChainRoom& room) {
  StopVoices();
  // All three lists adopt their storage before the insertion, since ChainsChanged refills the
  // pointer list and passes it to the engine straight afterwards.
  AdoptListRoom(mpDeviceChains, room.mChains);
  AdoptListRoom(mChainPointers, room.mChainPointers);
  mpPdcEngine->AdoptRoom(room.mPdcChains);
  // Only when the engine was re-timed after the chain was made: then its
  // buffers follow here, as every other chain's did in that re-timing.
  FitDeviceChain(*chain);
  index = std::clamp(index, 0, mpDeviceChains.Count());
  mpDeviceChains.Insert(chain, index);
  ChainsChanged();
}

TPtr<TPlayerSampleDspDeviceChain> TPlayerInstrumentSampleGenerator::RemoveDeviceChain(
    int32_t index) {
  StopVoices();
  TPtr<TPlayerSampleDspDeviceChain> gone;
  if (index >= 0 && index < mpDeviceChains.Count()) {
    // This reference keeps the chain alive until ChainsChanged has given the engine a pointer list
    // without it.
    gone = mpDeviceChains[index];
    mpDeviceChains.RemoveAt(index);
  }
  ChainsChanged();
  return gone;
}

void TPlayerInstrumentSampleGenerator::SwapDeviceChains(int32_t a, int32_t b) {
  StopVoices();
  if (a >= 0 && b >= 0 && a < mpDeviceChains.Count() && b < mpDeviceChains.Count()) {
    std::swap(mpDeviceChains[a], mpDeviceChains[b]);
  }
  ChainsChanged();
}

}  // namespace velmora
