/*
 * Builds the upgrade paths of stand-alone modulation set and phrase documents and registers each
 * under its root element name.
 */
#include "document/upgrades/UpgradeConverters.h"
#include "document/upgrades/UpgradeRuleSteps.h"
#include "document/upgrades/UpgradeRules.h"

namespace velmora {

void RegisterSampleModulationSetTranslators() {
  auto* pSet = new TDocumentTranslator();
  // Step 0.
  pSet->BeginVersion();
  AddModulationDeviceRenameRules(*pSet, u"//Devices/Device");
  pSet->EndVersion();

  // Step 1.
  pSet->BeginVersion();
  // The set is the root element here, so an absolute path is enough. Conversion precedes the
  // rename that would invalidate it.
  pSet->ConvertNodeValue(u"/SampleModulationSet/UseOldFilters",
                         ConvertUseOldFiltersToFilterBankVersion);
  pSet->RenameNode(u"/SampleModulationSet/UseOldFilters", u"FilterBankVersion");
  pSet->AddNode(u"/SampleModulationSet", u"FilterDrive", u"0.0");
  pSet->EndVersion();

  // Step 2.
  pSet->BeginVersion();
  AddModulationSetMixerRules(*pSet, u"/SampleModulationSet");
  pSet->EndVersion();

  AddEmptyStep(*pSet);  // 3
  // Registered only once complete; the registry takes over the translator and frees it if the name
  // is already taken.
  RegisterDocumentTranslator(u"SampleModulationSet", pSet);
}

void RegisterInstrumentPhraseTranslators() {
  auto* pPhrase = new TDocumentTranslator();
  AddEmptyStep(*pPhrase);                      // 0
  AddCallbackStep(*pPhrase, kSetPhraseLoopEnd);  // 1
  RegisterDocumentTranslator(u"InstrumentPhrase", pPhrase);
}

}  // namespace velmora
