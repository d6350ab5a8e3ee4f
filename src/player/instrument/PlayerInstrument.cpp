#include "player/instrument/PlayerInstrument.h"

#include "model/instrument/InstrumentPhraseGenerator.h"

namespace velmora {

namespace {

TPlayerSongInstrument* MakePlayerInstrument(TPlayerSong* song, TSongInstrument* document,
                                            int32_t index) {
  return new TPlayerInstrument(song, document, index);
}

}  // namespace

void TPlayerInstrument::Register() { TPlayerSongInstrument::SetMaker(&MakePlayerInstrument); }

TPlayerInstrument::TPlayerInstrument(TPlayerSong* song, TSongInstrument* songInstrument,
                                     int32_t index)
    : TPlayerSongInstrument(song, songInstrument, index),
      mpSampleGenerator(new TPlayerInstrumentSampleGenerator(
          Document() ? &Document()->SampleGenerator() : nullptr, song, this)),
      mpPhraseGenerator(new TPlayerInstrumentPhraseGenerator(
          song, Document() ? &Document()->PhraseGenerator() : nullptr, this)),
      mpPluginGenerator(new TPlayerInstrumentPluginGenerator(
          Document() ? &Document()->PluginGenerator() : nullptr)),
      mHasSampleData(
          this, Document() ? &Document()->SampleGenerator().HasSampleDataObservable() : nullptr),
      mpGlobalProperties(Document() ? new TPlayerInstrumentGlobalProperties(
                                          &Document()->GlobalProperties(), mpSampleGenerator.Get())
                                    : nullptr),
      mpMidiGenerator(Document()
                          ? new TPlayerInstrumentMidiGenerator(&Document()->MidiGenerator(), song)
                          : nullptr) {}

TPlayerInstrument::~TPlayerInstrument() { DetachAll(); }

void TPlayerInstrument::Reset() {
  TPlayerSongInstrument::Reset();
  mpSampleGenerator->ClearBuffers();
}

bool TPlayerInstrument::HasNoteOffMapping(int32_t note, int32_t velocity) const {
  return KeyzoneMap().CountMappings(TPlayerSampleSplitMap::kNoteOffLayer, note, velocity) > 0;
}

bool TPlayerInstrument::MapsToSlicedSample(int32_t note, int32_t velocity) const {
  const TPlayerSampleSplitMap& map = KeyzoneMap();
  const int32_t layer = TPlayerSampleSplitMap::kNoteOnLayer;
  for (int32_t n = 0; n < map.CountMappings(layer, note, velocity); ++n) {
    int32_t baseNote = 48;
    bool keyToPitch = true;
    bool velocityToVolume = true;
    const TPlayerSample* sample =
        map.FindMapping(layer, note, velocity, n, baseNote, keyToPitch, velocityToVolume);
    if (sample && sample->mSliced.Value()) {
      return true;
    }
  }
  return false;
}

}  // namespace velmora
