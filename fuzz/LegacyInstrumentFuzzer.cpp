// An older binary instrument file read into a new instrument, as the
// instrument import reads it: the record of its generation with samples and
// generators, the sample data and the envelope block, then the upgrade that
// makes keyzones of its split map.

#include "FuzzSupport.h"
#include "LegacyFileFuzzing.h"
#include "files/LegacyBinaryFiles.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/InstrumentUpgradePasses.h"
#include "model/instrument/Sample.h"
#include "model/instrument/VelmoraInstrument.h"

namespace velmora::VelmoraFuzz {

namespace {

void ReadInstrument(TFile& file) {
  const TLegacyFileTag tag = ReadLegacyFileTag(file);
  const TPtr<TVelmoraInstrument> instrument(new TVelmoraInstrument());
  if (LegacyFileTagIs(tag, "VMSINST4", 9)) {
    ReadLegacyInstrumentFileV4(*instrument, file);
  } else if (LegacyFileTagIs(tag, "VMSINST3", 9)) {
    ReadLegacyInstrumentFileV3(*instrument, file);
  } else if (LegacyFileTagIs(tag, "VMSINST2", 9)) {
    ReadLegacyInstrumentFileV2(*instrument, file);
  } else {
    return;
  }
  TInstrumentSampleGenerator& generator = instrument->SampleGenerator();
  Check(generator.SampleCount() == kLegacySampleSlotCount, "a read record holds 16 samples");
  // What the import does with the values read: overviews, keyzones from the
  // split map and the samples' mappings.
  for (int i = 0; i < generator.SampleCount(); ++i) {
    if (generator.Sample(i)->HasSampleData()) generator.Sample(i)->RebuildOverview();
  }
  UpgradeLegacyInstrument(instrument.Get());
  generator.UpdateSampleMappings();
}

}  // namespace

void PrepareTarget() { PrepareLegacyReaders(); }

void TestOneInput(const uint8_t* data, size_t size) {
  ReadLegacyInput(data, size, ".vmi", &ReadInstrument);
}

void WriteSeedInputs(const std::string& folder) { WriteLegacyInstrumentSeeds(folder); }

}  // namespace velmora::VelmoraFuzz
