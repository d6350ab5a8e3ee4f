#pragma once

#include <cstdint>

#include "player/engine/PlayerSongInstrument.h"
#include "player/instrument/PlayerInstrumentPhrase.h"
#include "player/instrument/PlayerKeyzoneMap.h"

namespace velmora {

// The audio side of an instrument's sample generator: so far the track it
// renders into; its voices, keyzones and FX chains come later.
class TPlayerInstrumentSampleGenerator : public TReferenceCountable {
 public:
  // -1 when it is bound to no track.
  int32_t Track() const { return mTrack; }
  void SetTrack(int32_t track) { mTrack = track; }
  void Stop() {}

 private:
  int32_t mTrack = -1;
};

// The player song's mirror of one instrument: its index, its document and
// its sample generator. It maps no note to a phrase yet.
class TPlayerInstrument : public TPlayerSongInstrument {
 public:
  // Installs the maker of player instruments for the player songs of every
  // instance (the start-up of the player, and tests).
  static void Register();

  TPlayerInstrument(TPlayerSong* song, TSongInstrument* document, int32_t index);
  ~TPlayerInstrument() override;

  TPlayerInstrumentSampleGenerator& SampleGenerator() const { return *mpSampleGenerator; }

  // ---- note columns: the phrase of a note and the keyzones. The phrase
  // playback and the keyzone lookup fill them in; until then no note has a
  // phrase and an instrument without a map plays nothing.
  virtual bool PhraseFor(int32_t note, TPlayerPhraseChoice& choice) const { return false; }
  bool HasPhraseForNote(int32_t note) const override {
    TPlayerPhraseChoice choice;
    return PhraseFor(note, choice);
  }
  TPlayerKeyzoneMap* KeyzoneMap() const { return mpKeyzoneMap.Get(); }
  void SetKeyzoneMap(TPlayerKeyzoneMap* map) { mpKeyzoneMap = map; }

  int32_t SampleCount() const override { return mSampleCount; }
  bool HasSampleData() const override { return mHasSampleData.Value(); }
  int32_t SampleGeneratorTrack() const override { return mpSampleGenerator->Track(); }
  void SetSampleGeneratorTrack(int32_t track) override { mpSampleGenerator->SetTrack(track); }
  void StopSampleGenerator() override { mpSampleGenerator->Stop(); }

  int32_t Scale() const override { return mScale.Value(); }
  int32_t ScaleKey() const override { return mScaleKey.Value(); }
  bool IsMonophonic() const override { return mMonophonic.Value(); }
  int32_t MonophonicGlide() const override { return mMonophonicGlide.Value(); }

 private:
  void SamplesChanged(TObservable* sender, int kind);

  TPtr<TPlayerInstrumentSampleGenerator> mpSampleGenerator;
  TPtr<TPlayerKeyzoneMap> mpKeyzoneMap;
  int32_t mSampleCount = 0;
  TAudioValue<bool> mHasSampleData;
  // The play modes live input reads, until the global properties have
  // their own mirror.
  TAudioValue<int> mScale;
  TAudioValue<int> mScaleKey;
  TAudioValue<bool> mMonophonic;
  TAudioValue<int> mMonophonicGlide;
};

}  // namespace velmora
