#include "model/instrument/InstrumentSampleGenerator.h"

namespace velmora {

// The modulation sets and FX chains join the generator here; until they
// do, samples name none and no FX-chain device holds sample references.

int TInstrumentSampleGenerator::ModulationSetCount() const { return 0; }

int TInstrumentSampleGenerator::DeviceChainCount() const { return 0; }

void TInstrumentSampleGenerator::ShiftDeviceSampleReferences(const TRange<int>& /*range*/, int /*delta*/) {}

void TInstrumentSampleGenerator::RemoveDeviceSampleReferences(int /*index*/) {}

void TInstrumentSampleGenerator::SwapDeviceSampleReferences(int /*a*/, int /*b*/) {}

}  // namespace velmora
