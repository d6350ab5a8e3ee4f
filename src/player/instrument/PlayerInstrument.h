#pragma once

#include <cstdint>

#include "player/engine/PlayerSongInstrument.h"
#include "player/instrument/PlayerInstrumentGlobalProperties.h"
#include "player/instrument/PlayerInstrumentMidiGenerator.h"
#include "player/instrument/PlayerInstrumentPhrase.h"
#include "player/instrument/PlayerInstrumentSampleGenerator.h"

namespace velmora {

// The player song's mirror of one instrument: its index, its document, its
// sample generator and its phrases.
class TPlayerInstrument : public TPlayerSongInstrument {
 public:
  // Installs the maker of player instruments for the player songs of every
  // instance (the start-up of the player, and tests).
  static void Register();

  TPlayerInstrument(TPlayerSong* song, TSongInstrument* document, int32_t index);
  ~TPlayerInstrument() override;

  TPlayerInstrumentSampleGenerator& SampleGenerator() const { return *mpSampleGenerator; }

  TPlayerInstrumentPhraseGenerator& PhraseGenerator() const { return *mpPhraseGenerator; }
  // ---- note columns: the phrase of a note in the current mode.
  virtual bool PhraseFor(int32_t note, TPlayerPhraseChoice& choice) const {
    return mpPhraseGenerator->PhraseForNote(note, choice);
  }
  // At least one phrase: the voice pool keeps blocks for it.
  virtual bool HasPhrases() const { return mpPhraseGenerator->PhraseCount() > 0; }
  bool HasPhraseForNote(int32_t note) const override {
    TPlayerPhraseChoice choice;
    return PhraseFor(note, choice);
  }
  TPlayerSampleSplitMap& KeyzoneMap() const { return mpSampleGenerator->KeyzoneMap(); }

  // ---- what the sample channels read: a sample's data and playback
  // properties (its player sample; null outside the samples), and the global
  // volume and transpose they apply.
  virtual TPlayerChannelSample* ChannelSample(int32_t sample) const {
    return mpSampleGenerator->Sample(sample);
  }
  float GlobalVolume() const override {
    return mpGlobalProperties ? mpGlobalProperties->mVolume.Value() : 1.0f;
  }
  int32_t GlobalTranspose() const override {
    return mpGlobalProperties ? mpGlobalProperties->mTranspose.Value() : 0;
  }
  // Null for an instrument without a document of its own.
  TPlayerInstrumentGlobalProperties* GlobalProperties() const { return mpGlobalProperties.Get(); }
  TPlayerInstrumentMidiGenerator* MidiGenerator() const { return mpMidiGenerator.Get(); }
  // It names an external MIDI output device.
  bool HasMidiGenerator() const override {
    return mpMidiGenerator && !mpMidiGenerator->mDeviceName.Value().IsEmpty();
  }
  bool MidiOutput(TPlayerMidiOutput& output) const override;

  int32_t SampleChainLatency() const override { return mpSampleGenerator->PdcLatency(); }

  int32_t SampleCount() const override { return mpSampleGenerator->SampleCount(); }
  bool HasSampleData() const override { return mHasSampleData.Value(); }
  bool HasNoteOffMapping(int32_t note, int32_t velocity) const override;
  bool MapsToSlicedSample(int32_t note, int32_t velocity) const override;
  bool MapsToAutoseekSample(int32_t note, int32_t velocity) const override;
  bool SampleAutoseeks(int32_t sample) const override;
  int32_t SampleGeneratorTrack() const override { return mpSampleGenerator->Track(); }
  void SetSampleGeneratorTrack(int32_t track) override { mpSampleGenerator->SetTrack(track); }
  [[gnu::hot]] TPlayerTrack* PrepareSampleGenerator() override {
    TPlayerTrack* track = mpSampleGenerator->PrepareBlock();
    return mpSampleGenerator->IsRendering() ? track : nullptr;
  }
  [[gnu::hot]] bool RenderSampleGenerator(float* left, float* right, int32_t frames) override {
    return mpSampleGenerator->Render(false, left, right, frames);
  }
  void SetSampleRate(int32_t rate) override {
    mpSampleGenerator->SampleRateChanged(rate);
    TPlayerSongInstrument::SetSampleRate(rate);
  }
  void SetBlockSize(int32_t frames) override {
    mpSampleGenerator->BlockSizeChanged(frames);
    TPlayerSongInstrument::SetBlockSize(frames);
  }
  [[gnu::hot]] void Broadcast(const TDeviceBroadcast& event) override {
    mpSampleGenerator->Broadcast(event);
    TPlayerSongInstrument::Broadcast(event);
  }
  void Reset() override;
  // The note a synced phrase starts with: the selected phrase's base note;
  // -1 while phrase playback is off, not synced or without phrases.
  int32_t SyncedPhraseNote() const;
  bool PlaysPhrases() const override {
    return mpPhraseGenerator->PlaybackMode() != TPlayerInstrumentPhraseGenerator::kOff &&
           HasPhrases();
  }
  void SyncPhrasePlayback(int32_t track, bool playing, bool hasBeat, double beat) override;

  int32_t Scale() const override { return Global(&TPlayerInstrumentGlobalProperties::mScale, 0); }
  int32_t ScaleKey() const override {
    return Global(&TPlayerInstrumentGlobalProperties::mScaleKey, 0);
  }
  int32_t Quantize() const override {
    return Global(&TPlayerInstrumentGlobalProperties::mQuantize, 0);
  }
  bool IsMonophonic() const override {
    return Global(&TPlayerInstrumentGlobalProperties::mMonophonic, false);
  }
  int32_t MonophonicGlide() const override {
    return Global(&TPlayerInstrumentGlobalProperties::mMonophonicGlide, 0);
  }
  [[gnu::hot]] void ApplyChangedMappings() override {
    if (mpGlobalProperties) mpGlobalProperties->OnTick();
  }
  void ApplyController(int32_t track, int32_t column, int32_t subColumn, int32_t number,
                       int32_t value, int32_t delay, int32_t flag) override {
    if (mpGlobalProperties) {
      mpGlobalProperties->ProcessController(track, column, subColumn, number, value, delay, flag);
    }
  }
  void ApplyChannelPressure(int32_t subColumn, int32_t value, int32_t delay) override {
    if (mpGlobalProperties) mpGlobalProperties->ProcessChannelPressure(subColumn, value, delay);
  }
  void ApplyPitchBend(int32_t subColumn, int32_t high, int32_t low, int32_t delay) override {
    if (mpGlobalProperties) mpGlobalProperties->ProcessPitchBend(subColumn, high, low, delay);
  }

 private:
  template <typename T>
  T Global(TAudioValue<T> TPlayerInstrumentGlobalProperties::*member, T otherwise) const {
    return mpGlobalProperties ? (mpGlobalProperties.Get()->*member).Value() : otherwise;
  }

  TPtr<TPlayerInstrumentSampleGenerator> mpSampleGenerator;
  TPtr<TPlayerInstrumentPhraseGenerator> mpPhraseGenerator;
  TAudioValue<bool> mHasSampleData;
  TPtr<TPlayerInstrumentGlobalProperties> mpGlobalProperties;
  TPtr<TPlayerInstrumentMidiGenerator> mpMidiGenerator;
};

}  // namespace velmora
