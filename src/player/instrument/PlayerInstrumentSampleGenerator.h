#pragma once

#include <cstdint>

#include "player/engine/PlayerSongInstrument.h"
#include "player/instrument/PlayerSample.h"

namespace velmora {

class TInstrumentSampleGenerator;
class TPlayerTrack;

// The audio side of an instrument's samples: one sample copy per sample in
// the document's order, and the keyzone map over them. Built in the GUI
// role; the sample list follows the document in the Audio role, stopping
// the instrument's voices on every track first, since the voices name
// samples by index.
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

  // ---- the track the voices' output belongs to; -1 when unbound
  int32_t Track() const { return mBoundTrack; }
  void SetTrack(int32_t track) { mBoundTrack = track; }
  // The song's track at the bound index, else the master track.
  TPlayerTrack* TargetTrack() const;
  void RecordTriggeredSample(int32_t sample);

  // A voice's output. Without sample effect chains the direct path is not
  // delayed, so it goes straight into the outputs; always taken.
  bool AddVoiceOutput(const TPlayerSample& sample, const float* scratchLeft,
                      const float* scratchRight, int32_t track, float* outLeft, float* outRight,
                      int32_t frames, int32_t frameOffset);
  bool Render(bool hasAudio, float* outLeft, float* outRight, int32_t frames) { return hasAudio; }
  bool IsRendering() const { return false; }

  // Every voice of the instrument's samples, or of one sample, on every
  // track goes silent.
  void StopVoices() const;
  void StopSampleVoices(int32_t sample) const;

 private:
  void SampleAdded(TObservable* sender, int kind);
  void SampleRemoved(TObservable* sender, int kind);
  void SamplesSwapped(TObservable* sender, int kind);
  void RenumberSamples(int32_t from);

  TList<TPtr<TPlayerSample>> mpSamples;
  TPtr<TPlayerSampleSplitMap> mpKeyzoneMap;
  int32_t mBoundTrack = -1;
  TPtr<TInstrumentSampleGenerator> mpDocument;
  TPlayerSong* mpSong;
  const TPlayerSongInstrument* mpInstrument;
};

}  // namespace velmora
