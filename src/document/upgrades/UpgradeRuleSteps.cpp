/*
 * Builds groups of upgrade rules on a translator that the caller supplies, plus the registration
 * of a kind whose root element was renamed. The order of calls matters throughout: a later rule
 * addresses elements by the names and places that the earlier rules gave them. AddEmptyStep and
 * AddCallbackStep open and close a version of their own, while the Add...Rules functions do
 * neither and expect the caller to have one open.
 */
#include "document/upgrades/UpgradeRuleSteps.h"

#include "document/upgrades/UpgradeConverters.h"
#include "foundation/text/ValueText.h"

namespace velmora {

void RegisterRenamedKindTranslators(const TString& oldRoot,
                                    void (*addOldSteps)(TDocumentTranslator&),
                                    const TString& newRoot,
                                    void (*addNewSteps)(TDocumentTranslator&)) {
  // The new root is registered last, so finding it means that both translators are in place.
  if (FindDocumentTranslator(newRoot)) {
    return;
  }
  auto* pOld = new TDocumentTranslator();
  addOldSteps(*pOld);
  RegisterDocumentTranslator(oldRoot, pOld);

  auto* pNew = new TDocumentTranslator();
  addNewSteps(*pNew);
  // Chaining refers to the old kind by its root name, which was registered just above.
  pNew->ChainAfter(oldRoot);
  RegisterDocumentTranslator(newRoot, pNew);
}

// A version without rules still takes its place in the sequence of steps, so the steps after it
// keep their numbers.
void AddEmptyStep(TDocumentTranslator& t) {
  t.BeginVersion();
  t.EndVersion();
}

void AddCallbackStep(TDocumentTranslator& t, TUpgradeNodeCallbackId callback) {
  t.BeginVersion();
  // Registers the hook and not the function plugged in at this moment, so the rules may be built
  // before the models have plugged theirs in.
  t.AddCallback(UpgradeNodeHook(callback));
  t.EndVersion();
}

void AddPluginIdentificationRules(TDocumentTranslator& t, const TString& device) {
  t.AddNode(device, u"PluginType", u"");
  t.ChangeNodeValue(device + u"/PluginType", u"VST");
  t.DuplicateNode(device + u"/PluginName");
  // The first of the two names is renamed twice: the original becomes the
  // identifier, then the copy (now the first) the display name.
  t.RenameNode(device + u"/PluginName[1]", u"PluginIdentifier");
  t.RenameNode(device + u"/PluginName[1]", u"PluginDisplayName");
  t.RemoveNode(device + u"/PlugUniqueId");
}

void AddActiveParameterRules(TDocumentTranslator& t, const TString& devices) {
  // The wrapper needs a temporary name because the old flag still occupies "IsActive". Once the
  // flag has moved inside and become "Value", the wrapper can take the name: an "IsActive" of true
  // ends as "IsActive/Value" of 1.
  t.AddNode(devices, u"IsActiveParameter", u"");
  t.MoveForEachNode(devices, u"IsActive", u"IsActiveParameter");
  t.RenameNode(devices + u"/IsActiveParameter/IsActive", u"Value");
  t.RenameNode(devices + u"/IsActiveParameter", u"IsActive");
  t.ConvertNodeValue(u"//Devices/*/IsActive/Value", ConvertBoolToParameterValue);
}

void AddModulationDeviceRenameRules(TDocumentTranslator& t, const TString& devices) {
  for (const char16_t* type :
       {u"SampleAhdsrModulationDevice", u"SampleAutoAmpModulationDevice",
        u"SampleCompatibilityModulationDevice", u"SampleEnvelopeModulationDevice",
        u"SampleFaderModulationDevice", u"SampleKeyTrackingModulationDevice",
        u"SampleLfoModulationDevice", u"SampleOperandModulationDevice",
        u"SampleVelocityTrackingModulationDevice"}) {
    // The element name is chosen by a substring test on the type attribute. No name in the list is
    // contained in another one, so a plain type name matches one rule only.
    t.RenameNode(devices + u"[contains(@type, '" + type + u"')]", type);
  }
}

void AddModulationSetMixerRules(TDocumentTranslator& t, const TString& set) {
  // The new device list is built under "TEMP", since the set may still have its old "Devices". The
  // mixer goes in first and the old devices are appended after it: devices A, B become mixer, A,
  // B.
  const TString mixer = set + u"/TEMP/SampleMixerModulationDevice";
  t.AddNode(set, u"TEMP", u"");
  t.AddNode(set + u"/TEMP", u"SampleMixerModulationDevice", u"");
  t.AddAttribute(mixer, u"type", u"SampleMixerModulationDevice");
  static const struct {
    const char16_t* mParameter;
    const char16_t* mSource;
  } kInputs[] = {
      {u"Volume", u"VolumeInputValue"},       {u"Panning", u"PanningInputValue"},
      {u"Pitch", u"PitchInputValue"},         {u"Cutoff", u"CutoffInputValue"},
      {u"Resonance", u"ResonanceInputValue"}, {u"Drive", u"FilterDrive"},
  };
  for (const auto& input : kInputs) {
    const TString parameter = TString(u"TEMP/SampleMixerModulationDevice/") + input.mParameter;
    t.AddNode(mixer, input.mParameter, u"");
    t.MoveForEachNode(set, input.mSource, parameter);
    // The moved element keeps its old name inside the parameter, so "Volume/VolumeInputValue" has
    // to become "Volume/Value".
    t.RenameNode(set + u"/" + parameter + u"/" + input.mSource, u"Value");
  }
  t.MoveForEachNode(set, u"PitchModulationRange", u"TEMP/SampleMixerModulationDevice");
  t.MoveForEachNode(set, u"Devices/*", u"TEMP");
  // Must follow the move of the children, which would otherwise be removed along with the list; it
  // also frees the name for "TEMP".
  t.RemoveNode(set + u"/Devices");
  t.RenameNode(set + u"/TEMP", u"Devices");
}

void AddMidiMappingRules(TDocumentTranslator& t) {
  t.RenameNode(u"//VelocityDevice/VelocityScaling", u"DestScaling");
  t.RenameNode(u"//KeyTrackingDevice/KeyTrackingScaling", u"DestScaling");
  // The conversion comes before the rename, after which this path would no longer find the
  // element.
  t.ConvertNodeValue(u"//MidiMapping/Mode", ConvertMidiMappingMode);
  t.RenameNode(u"//MidiMapping/Mode", u"ControllerMode");
  t.RenameNode(u"//MidiMapping/CCNumber", u"CCNumberOrNote");
  t.DeleteAttribute(u"//MidiMapping", u"type");
  t.ChangeNodeValue(u"//AudioPluginDevice[PluginType='LADSAP']/PluginType", u"LADSPA");
}

void AddEqBandRules(TDocumentTranslator& t, const TString& eq5, const TString& eq10) {
  const auto addBands = [&t](const TString& device, int bands) {
    for (int i = 0; i < bands; ++i) {
      for (const char16_t* band : {u"/Frequency", u"/BandWidth"}) {
        // Bands are numbered from 0, so a device with 5 bands covers "Frequency0" to "Frequency4"
        // and "BandWidth0" to "BandWidth4".
        const TString element = device + band + IntToString(i);
        t.AddNode(element, u"Value", u"");
        t.CopyNodeValue(element, element + u"/Value");
      }
    }
  };
  addBands(eq5, 5);
  addBands(eq10, 10);
}

}  // namespace velmora
