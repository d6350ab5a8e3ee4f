// A whole MIDI import into a fresh song: the reader, then every track and
// channel converted into tracks, patterns, instruments and the master's
// tempo commands, as loading a MIDI file does.

#include "FuzzSupport.h"
#include "MidiFileFuzzing.h"
#include "document/nodes/DocumentNode.h"
#include "files/MidiImporter.h"
#include "files/options/ImportPrefs.h"
#include "foundation/system/Messages.h"
#include "foundation/text/Exceptions.h"
#include "foundation/threads/ThreadManager.h"
#include "model/devices/PlayerDspDeviceFactory.h"
#include "model/instrument/InstrumentModel.h"
#include "model/playback/PlayerPrefs.h"
#include "model/song/PatternPool.h"
#include "model/song/SongModelClasses.h"
#include "model/song/VelmoraSong.h"

namespace velmora::VelmoraFuzz {

namespace {

// The warning of files too big to import says nothing to anybody here.
void Discard(void*, const TString&, TMessageKind) {}

TPtr<TMidiImportPrefs>* gOptions = nullptr;

void EndTarget() {
  delete gOptions;
  gOptions = nullptr;
  TPlayerDspDeviceFactory::Destroy();
  TPlayerPrefs::Destroy();
  UnregisterDocumentCoreClasses();
}

}  // namespace

void PrepareTarget() {
  SetStatusViewMessagePresenter(&gOptions, &Discard);
  RegisterDocumentCoreClasses();
  RegisterInstrumentModelClasses();
  RegisterSongModelClasses();
  TPlayerPrefs::Create(false);
  TPlayerDspDeviceFactory::Create();
  gOptions = new TPtr<TMidiImportPrefs>(new TMidiImportPrefs());
  OnStop(&EndTarget);
}

void TestOneInput(const uint8_t* data, size_t size) {
  TString path;
  if (!WriteInputFile(data, size, ".mid", path)) return;
  TScopedThreadRole gui(kThreadRoleGui);
  const TPtr<TVelmoraSong> song(new TVelmoraSong(127));
  TMidiImporter importer(*song, **gOptions);
  try {
    importer.Load(path);
  } catch (const TReadableException&) {
    return;
  }
  importer.Convert();
  const int patterns = song->PatternPool()->PatternCount();
  Check(patterns >= 1 && patterns <= TMidiImporter::kMaxPatterns,
        "the song has 1 to 1000 patterns");
  Check(song->SequencerTrackCount() >= 1, "the song has a track");
  Check(song->InstrumentCount() >= 1 && song->InstrumentCount() <= TMidiImporter::kMaxInstruments,
        "the song has 1 to 255 instruments");
}

void WriteSeedInputs(const std::string& folder) { WriteMidiSeeds(folder); }

}  // namespace velmora::VelmoraFuzz
