// An older binary instrument file read into a new instrument, as the
// instrument import reads it: the record of its generation with samples and
// generators, the sample data and the envelope block, then the upgrade that
// makes keyzones of its split map.

#include "FuzzSupport.h"
#include "LegacyFileFuzzing.h"
#include "files/LegacyBinaryFiles.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/VelmoraInstrument.h"

namespace velmora::VelmoraFuzz {

namespace {

void ReadInstrument(TFile& file) {
  const TLegacyInstrumentFileReader readBody = LegacyInstrumentFileReader(ReadLegacyFileTag(file));
  if (!readBody) return;
  const TPtr<TVelmoraInstrument> instrument(new TVelmoraInstrument());
  readBody(*instrument, file);
  Check(instrument->SampleGenerator().SampleCount() == kLegacySampleSlotCount,
        "a read record holds 16 samples");
  FinishLegacyInstrument(*instrument);
}

}  // namespace

void PrepareTarget() { PrepareLegacyReaders(); }

void TestOneInput(const uint8_t* data, size_t size) {
  ReadLegacyInput(data, size, ".vmi", &ReadInstrument);
}

void WriteSeedInputs(const std::string& folder) { WriteLegacyInstrumentSeeds(folder); }

}  // namespace velmora::VelmoraFuzz
