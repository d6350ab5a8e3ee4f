// An older binary instrument file read into a new instrument, as the
// instrument import reads it: the record of its generation with samples and
// generators, the sample data and the envelope block.

#include "FuzzSupport.h"
#include "LegacyFileFuzzing.h"
#include "files/LegacyBinaryFiles.h"
#include "model/instrument/InstrumentSampleGenerator.h"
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
  Check(instrument->SampleGenerator().SampleCount() == kLegacySampleSlotCount,
        "a read record holds 16 samples");
}

}  // namespace

void PrepareTarget() { PrepareLegacyReaders(); }

void TestOneInput(const uint8_t* data, size_t size) {
  ReadLegacyInput(data, size, ".vmi", &ReadInstrument);
}

void WriteSeedInputs(const std::string& folder) { WriteLegacyInstrumentSeeds(folder); }

}  // namespace velmora::VelmoraFuzz
