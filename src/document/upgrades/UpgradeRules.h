#pragma once

namespace velmora {

// The upgrade steps of the program's document kinds. Each function builds
// and registers its translators once; a kind that is already registered is
// left as it is.

// "Instrument" (2 steps) chained with "VelmoraInstrument": version 31.
void RegisterInstrumentTranslators();
// "FilterDeviceContainer" (3 steps) chained with "VelmoraDeviceChain":
// version 19.
void RegisterDeviceChainTranslators();
// "FilterDevicePreset": version 10.
void RegisterDevicePresetTranslators();
// "SampleModulationSet": version 4.
void RegisterSampleModulationSetTranslators();
// "InstrumentPhrase": version 2.
void RegisterInstrumentPhraseTranslators();

// All of the above in their order: instrument, device chain, device preset,
// modulation set, phrase. The application's last start-up hook calls it
// (and registers its preferences document's step after it).
void RegisterDocumentUpgradeRules();

}  // namespace velmora
