/*
 * Ties the sample, phrase and MIDI generators of an instrument on the audio side to those of its
 * document, and answers what a note would trigger. Register hands the base class a maker for this
 * type. The mapping questions go through the keyzone map, and SyncPhrasePlayback starts or stops
 * the instrument's phrase on a track through that track's last note column.
 */
#include "player/instrument/PlayerInstrument.h"

#include "model/instrument/InstrumentPhraseGenerator.h"
#include "player/engine/PlayerTrack.h"
#include "player/instrument/PlayerTrackNoteColumnPlayer.h"

namespace velmora {

namespace {

TPlayerSongInstrument* MakePlayerInstrument(TPlayerSong* song, TSongInstrument* document,
                                            int32_t index) {
  return new TPlayerInstrument(song, document, index);
}

}  // namespace

void TPlayerInstrument::Register() { TPlayerSongInstrument::SetMaker(&MakePlayerInstrument); }

// Without a document the sample and phrase generators still exist, built on null, while the global
// properties and the MIDI generator are null and need a check before use. The global properties
// take the sample generator's pointer, so mpSampleGenerator must stay declared before
// mpGlobalProperties: members are initialised in the order of their declaration.
TPlayerInstrument::TPlayerInstrument(TPlayerSong* song, TSongInstrument* songInstrument,
                                     int32_t index)
    : TPlayerSongInstrument(song, songInstrument, index),
      mpSampleGenerator(new TPlayerInstrumentSampleGenerator(
          Document() ? &Document()->SampleGenerator() : nullptr, song, this)),
      mpPhraseGenerator(new TPlayerInstrumentPhraseGenerator(
          song, Document() ? &Document()->PhraseGenerator() : nullptr, this)),
      mHasSampleData(
          this, Document() ? &Document()->SampleGenerator().HasSampleDataObservable() : nullptr),
      mpGlobalProperties(Document() ? new TPlayerInstrumentGlobalProperties(
                                          &Document()->GlobalProperties(), mpSampleGenerator.Get())
                                    : nullptr),
      mpMidiGenerator(Document()
                          ? new TPlayerInstrumentMidiGenerator(&Document()->MidiGenerator(), song)
                          : nullptr) {}

// Detaching happens in the body, while the generators still exist; members are destroyed only
// after it.
TPlayerInstrument::~TPlayerInstrument() { DetachAll(); }

void TPlayerInstrument::Reset() {
  TPlayerSongInstrument::Reset();
  mpSampleGenerator->ClearBuffers();
}

bool TPlayerInstrument::MidiOutput(TPlayerMidiOutput& output) const {
  const TPlayerInstrumentMidiGenerator* generator = mpMidiGenerator.Get();
  // A negative device index means no output is chosen. The caller's struct is then left unchanged,
  // so its fields count only when this returns true.
  if (!generator || generator->OutputDeviceIndex() < 0) {
    return false;
  }
  output.mDevice = generator->OutputDeviceIndex();
  output.mChannel = generator->mChannel.Value();
  // Both transposes add up: 12 from the instrument and -5 from its MIDI part give 7.
  output.mTranspose = GlobalTranspose() + generator->mTranspose.Value();
  output.mVolume = GlobalVolume();
  output.mType = TInstrumentTypes::TMidiInstrumentType(generator->mInstrumentType.Value());
  output.mDelayMs = generator->mDelay.Value();
  output.mLengthMs = generator->mLength.Value();
  return true;
}

bool TPlayerInstrument::HasNoteOffMapping(int32_t note, int32_t velocity) const {
  return KeyzoneMap().CountMappings(TPlayerSampleSplitMap::kNoteOffLayer, note, velocity) > 0;
}

namespace {

// Some note-on keyzone of the note and velocity maps a sample that passes.
template <typename TTest>
bool AnyMappedSample(const TPlayerSampleSplitMap& map, int32_t note, int32_t velocity, TTest test) {
  const int32_t layer = TPlayerSampleSplitMap::kNoteOnLayer;
  // Keyzones may overlap, so one note and velocity can have several mappings, and n picks one
  // after the other until a sample passes. The three values below exist for FindMapping to fill in
  // and are not read here.
  for (int32_t n = 0; n < map.CountMappings(layer, note, velocity); ++n) {
    int32_t baseNote = 48;
    bool keyToPitch = true;
    bool velocityToVolume = true;
    const TPlayerSample* sample =
        map.FindMapping(layer, note, velocity, n, baseNote, keyToPitch, velocityToVolume);
    if (sample && test(*sample)) {
      return true;
    }
  }
  return false;
}

// A sample without data does not count, even with its autoseek option on.
bool Autoseeks(const TPlayerSample& sample) { return sample.HasSampleData() && sample.AutoSeeks(); }

}  // namespace

bool TPlayerInstrument::MapsToSlicedSample(int32_t note, int32_t velocity) const {
  return AnyMappedSample(KeyzoneMap(), note, velocity,
                         [](const TPlayerSample& sample) { return sample.mSliced.Value(); });
}

bool TPlayerInstrument::MapsToAutoseekSample(int32_t note, int32_t velocity) const {
  return AnyMappedSample(KeyzoneMap(), note, velocity, Autoseeks);
}

bool TPlayerInstrument::SampleAutoseeks(int32_t sample) const {
  const TPlayerSample* pSample = mpSampleGenerator->Sample(sample);
  return pSample && Autoseeks(*pSample);
}

// ---- phrase playback sync

int32_t TPlayerInstrument::SyncedPhraseNote() const {
  const TPlayerInstrumentPhraseGenerator& phrases = *mpPhraseGenerator;
  // Any of these three conditions means there is nothing to sync, and SyncPhrasePlayback takes the
  // -1 as a reason not to start.
  if (phrases.PlaybackMode() == TPlayerInstrumentPhraseGenerator::kOff || !phrases.PlaybackSync() ||
      !HasPhrases()) {
    return -1;
  }
  const TPlayerInstrumentPhrase* selected = phrases.SelectedPhrase();
  // With phrases present but none selected, the base note of default trigger options stands in, so
  // playback can still start.
  return selected ? selected->TriggerOptions().mBaseNote : TPlayerPhraseTriggerOptions().mBaseNote;
}

// The phrase plays on the track's last column, where previews play.
void TPlayerInstrument::SyncPhrasePlayback(int32_t track, bool playing, bool hasBeat, double beat) {
  TPlayerTrack* player = Song() ? Song()->Track(track) : nullptr;
  const int32_t columns = player ? player->NoteColumnCount() : 0;
  auto* column =
      columns > 0
          ? dynamic_cast<TPlayerTrackNoteColumnPlayer*>(player->NoteColumnPlayer(columns - 1))
          : nullptr;
  if (!column) {
    return;
  }
  // Whatever sounds in the column is released before the playing flag is looked at. A call with
  // playing false is therefore a plain stop, and one with true restarts the phrase instead of
  // adding to the old one.
  if (column->PhrasePlaying() || column->IsAnyVoicePlaying()) {
    column->PhraseNoteOff(0);
  }
  const int32_t note = SyncedPhraseNote();
  if (!playing || note < 0) {
    return;
  }
  column->PhraseNoteOn({.mNote = note,
                        .mInstrument = Index(),
                        .mInstrumentValue = Index(),
                        .mVolumeValue = -1,
                        .mPanningValue = -1,
                        .mPreview = true});
  // The note-on may not have started a phrase, so the column is asked again before the move to the
  // beat. Without a beat the phrase stays where the note-on put it.
  if (hasBeat && column->PhrasePlaying()) {
    column->PhraseRelocateToBeatPosition(beat, 0);
  }
}

}  // namespace velmora
