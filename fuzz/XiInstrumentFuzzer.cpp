// A FastTracker 2 instrument file read into a new instrument, as the
// instrument load reads it: envelopes, samples and keyzones.

#include "FuzzSupport.h"
#include "LegacyFileFuzzing.h"
#include "XmFileFuzzing.h"
#include "files/XmModule.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/VelmoraInstrument.h"

namespace velmora::VelmoraFuzz {

namespace {

void ReadInstrument(TFile& file) {
  const TPtr<TVelmoraInstrument> instrument(new TVelmoraInstrument());
  ReadXiInstrument(*instrument, file);
  Check(instrument->SampleGenerator().SampleCount() <= TVelmoraInstrument::kLegacySplitMapSize,
        "every sample plays in a keyzone");
}

}  // namespace

void PrepareTarget() { PrepareLegacyReaders(); }

void TestOneInput(const uint8_t* data, size_t size) {
  ReadLegacyInput(data, size, ".xi", &ReadInstrument);
}

void WriteSeedInputs(const std::string& folder) { WriteXiInstrumentSeeds(folder); }

}  // namespace velmora::VelmoraFuzz
