// An older binary song read into a new song as the song import reads it:
// the nine sections with the built-in devices the chains name, then what an
// imported song runs after them.

#include "FuzzSupport.h"
#include "LegacyFileFuzzing.h"
#include "files/LegacySongFiles.h"
#include "model/song/PatternPool.h"
#include "model/song/PatternSequence.h"
#include "model/song/VelmoraSong.h"

namespace velmora::VelmoraFuzz {

namespace {

void ReadSong(TFile& file) {
  const TLegacyFileTag tag = ReadLegacyFileTag(file);
  if (!LegacySongVersionName(tag)) return;
  const TPtr<TVelmoraSong> song(new TVelmoraSong(127));
  ReadLegacySongSections(*song, file);
  FinishLegacySong(*song, LegacySongIsOlderThan15(tag));
  Check(song->TrackCount() <= kLegacySongMaxTracks + 1, "the song keeps to its tracks");
  Check(song->PatternPool()->PatternCount() <= kLegacySongMaxPatterns,
        "the song keeps to its patterns");
  Check(song->PatternSequence()->PositionCount() <= kLegacySongMaxLength,
        "the sequence keeps to its length");
  Check(song->InstrumentCount() >= 1 && song->InstrumentCount() <= kLegacySongInstruments,
        "the song holds 1 to 128 instruments");
}

}  // namespace

void PrepareTarget() { PrepareLegacyReaders(); }

void TestOneInput(const uint8_t* data, size_t size) {
  ReadLegacyInput(data, size, ".vms", &ReadSong);
}

void WriteSeedInputs(const std::string& folder) { WriteLegacySongSeeds(folder); }

}  // namespace velmora::VelmoraFuzz
