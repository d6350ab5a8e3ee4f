#include "player/instrument/PlayerInstrumentSampleGenerator.h"

#include <algorithm>
#include <utility>

#include "document/nodes/DocumentList.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "player/engine/PlayerSong.h"
#include "player/instrument/PlayerTrackNoteColumnPlayer.h"

namespace velmora {

TPlayerInstrumentSampleGenerator::TPlayerInstrumentSampleGenerator(
    TInstrumentSampleGenerator* document, TPlayerSong* song, const TPlayerSongInstrument* instrument)
    : mpDocument(document), mpSong(song), mpInstrument(instrument) {
  mpKeyzoneMap = new TPlayerSampleSplitMap(
      this, document ? &document->KeyzoneOverlappingModeObservable() : nullptr);
  if (!document) {
    return;
  }
  mpSamples.Reserve(document->SampleCount());
  for (int32_t i = 0; i < document->SampleCount(); ++i) {
    mpSamples.Append(TPtr<TPlayerSample>(new TPlayerSample(document->Sample(i), this, song, i)));
  }
  mpKeyzoneMap->Rebuild();
  document->SampleAddedObservable().AddObserver(this, &TPlayerInstrumentSampleGenerator::SampleAdded);
  document->SampleRemovedObservable().AddObserver(this,
                                                  &TPlayerInstrumentSampleGenerator::SampleRemoved);
  document->SamplesSwappedObservable().AddObserver(
      this, &TPlayerInstrumentSampleGenerator::SamplesSwapped);
}

TPlayerInstrumentSampleGenerator::~TPlayerInstrumentSampleGenerator() { DetachAll(); }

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
  TPlayerTrack* track = mBoundTrack >= 0 ? mpSong->Track(mBoundTrack) : nullptr;
  return track ? track : mpSong->MasterTrack();
}

void TPlayerInstrumentSampleGenerator::RecordTriggeredSample(int32_t sample) {
  if (mpDocument) {
    mpDocument->SetLastTriggeredSampleIndex(sample);
  }
}

bool TPlayerInstrumentSampleGenerator::AddVoiceOutput(const TPlayerSample& sample,
                                                      const float* scratchLeft,
                                                      const float* scratchRight, int32_t track,
                                                      float* outLeft, float* outRight,
                                                      int32_t frames, int32_t frameOffset) {
  for (int32_t i = 0; i < frames; ++i) {
    outLeft[frameOffset + i] += scratchLeft[i];
    outRight[frameOffset + i] += scratchRight[i];
  }
  return true;
}

void TPlayerInstrumentSampleGenerator::StopSampleVoices(int32_t sample) const {
  if (!mpSong) {
    return;
  }
  for (int32_t t = 0; t < mpSong->TrackCount(); ++t) {
    TPlayerTrack* track = mpSong->Track(t);
    for (int32_t column = 0; track && column < TPlayerTrack::kNoteColumns; ++column) {
      if (auto* player = dynamic_cast<TPlayerTrackNoteColumnPlayer*>(track->NoteColumnPlayer(column))) {
        player->StopSample(Instrument(), sample);
      }
    }
  }
}

void TPlayerInstrumentSampleGenerator::StopVoices() const {
  for (int32_t sample = 0; sample < mpSamples.Count(); ++sample) {
    StopSampleVoices(sample);
  }
}

void TPlayerInstrumentSampleGenerator::RenumberSamples(int32_t from) {
  for (int32_t i = from; i < mpSamples.Count(); ++i) {
    mpSamples[i]->SetSampleIndex(i);
  }
}

// The three list observers run in the Audio role after the document's
// change: the voices stop first, since they name samples by index.
void TPlayerInstrumentSampleGenerator::SampleAdded(TObservable* sender, int kind) {
  const auto* added = dynamic_cast<TDocumentWasAddedObservable*>(sender);
  auto* document = added ? dynamic_cast<TSample*>(added->Node()) : nullptr;
  if (kind != kNotifyAfterChange || !document) {
    return;
  }
  StopVoices();
  const int32_t index = std::clamp(added->Index(), 0, mpSamples.Count());
  mpSamples.Insert(TPtr<TPlayerSample>(new TPlayerSample(document, this, mpSong, index)), index);
  RenumberSamples(index);
  mpKeyzoneMap->Rebuild();
}

void TPlayerInstrumentSampleGenerator::SampleRemoved(TObservable* sender, int kind) {
  const auto* removed = dynamic_cast<TDocumentWasRemovedObservable*>(sender);
  if (kind != kNotifyAfterChange || !removed) {
    return;
  }
  StopVoices();
  const int32_t index = removed->Index();
  if (index >= 0 && index < mpSamples.Count()) {
    mpSamples.RemoveAt(index);
    RenumberSamples(index);
  }
  mpKeyzoneMap->Rebuild();
}

void TPlayerInstrumentSampleGenerator::SamplesSwapped(TObservable* sender, int kind) {
  const auto* swapped = dynamic_cast<TDocumentListElementsSwappedObservable*>(sender);
  if (kind != kNotifyAfterChange || !swapped) {
    return;
  }
  StopVoices();
  const int32_t a = swapped->First();
  const int32_t b = swapped->Second();
  if (a >= 0 && b >= 0 && a < mpSamples.Count() && b < mpSamples.Count()) {
    std::swap(mpSamples[a], mpSamples[b]);
    mpSamples[a]->SetSampleIndex(a);
    mpSamples[b]->SetSampleIndex(b);
  }
  mpKeyzoneMap->Rebuild();
}

}  // namespace velmora
