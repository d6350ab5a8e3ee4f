// A FastTracker 2 module imported into a fresh song, as loading a module
// does: header, sequence, patterns through the cell decoder, instruments
// with envelopes and samples, and the passes every imported song gets.

#include "FuzzSupport.h"
#include "LegacyFileFuzzing.h"
#include "XmFileFuzzing.h"
#include "files/XmModule.h"
#include "model/song/PatternPool.h"
#include "model/song/VelmoraSong.h"

namespace velmora::VelmoraFuzz {

namespace {

void ReadModule(TFile& file) {
  CheckXmModuleHeader(file);
  const TPtr<TVelmoraSong> song(new TVelmoraSong(127));
  ReadXmModule(*song, file, TString(u"Input.xm"));
  Check(song->SequencerTrackCount() >= 1 && song->SequencerTrackCount() <= 32,
        "the song has 1 to 32 tracks");
  Check(song->PatternPool()->PatternCount() <= 257, "the song has at most 257 patterns");
}

}  // namespace

void PrepareTarget() { PrepareLegacyReaders(); }

void TestOneInput(const uint8_t* data, size_t size) {
  ReadLegacyInput(data, size, ".xm", &ReadModule);
}

void WriteSeedInputs(const std::string& folder) { WriteXmModuleSeeds(folder); }

}  // namespace velmora::VelmoraFuzz
