/*
 * Builds the upgrade path of instrument documents, steps 0 to 30, and starts the registration of
 * the other document kinds. A step's index is its place in the order of the calls, so inserting,
 * dropping or swapping a step renumbers the ones after it. Within a step each rule works on the
 * result of the rules before it, and its paths use the element names valid at that point. Where
 * XML rules are not enough, a step also carries node callbacks, chosen by id.
 */
#include "document/upgrades/UpgradeRules.h"

#include "document/upgrades/UpgradeConverters.h"
#include "document/upgrades/UpgradeRuleSteps.h"

namespace velmora {

namespace {

// Steps 0 and 1, root element "Instrument".
void AddLegacyInstrumentSteps(TDocumentTranslator& t) {
  // Step 0: the envelope and follower flags and two sample members get
  // their present names.
  t.BeginVersion();
  for (const char16_t* envelope : {u"Volume", u"Pan", u"Pitch", u"Cutoff", u"Resonance"}) {
    // For "Volume" the path is //Envelopes/Volume/State, which matches only a direct child of the
    // envelope.
    t.RenameNode(TString(u"//Envelopes/") + envelope + u"/State", u"IsActive");
  }
  // The AutoAmp units sit one level deeper and have a State of their own, which the loop's paths
  // do not reach.
  t.RenameNode(u"//Envelopes/Cutoff/AutoAmp/State", u"IsActive");
  t.RenameNode(u"//Envelopes/Resonance/AutoAmp/State", u"IsActive");
  for (const char16_t* envelope : {u"Volume", u"Pitch", u"Pan", u"Cutoff", u"Resonance"}) {
    t.RenameNode(TString(u"//Envelopes/") + envelope + u"/Sustain", u"SustainIsActive");
  }
  t.RenameNode(u"//Samples/Sample/SampleFileName", u"FileName");
  t.RenameNode(u"//Samples/Sample/BeatSyncIsOn", u"BeatSyncIsActive");
  t.EndVersion();

  // Step 1: the plug-in instrument document is folded in; the root element
  // gets its present name.
  t.BeginVersion();
  // Comes first because the rules below address the element by its new name.
  t.RenameNode(u"//VstDeviceDoc", u"VstiDevice");
  t.ChangeAttributeValue(u"//VstiDevice/OptionalNodes/OptionalNode", u"type", u"VstDevice");
  t.RemoveNode(u"//VstiDevice/OptionalNodes/OptionalNode/NumberOfParameters");
  // The container has to exist before the next rule can move anything into it.
  t.AddNode(u"//VstiDevice/OptionalNodes/OptionalNode", u"Parameters", u"");
  // Gathers the numbered or otherwise suffixed elements: a name such as Parameter0 matches. The
  // exclusions keep out the chunk, the values and the new container itself, which would otherwise
  // be selected to move into itself. UseParameterByteBag is not matched, as its name does not
  // start with "Parameter".
  t.MoveNode(
      u"//VstiDevice/OptionalNodes/OptionalNode/*[starts-with(name(), 'Parameter') and "
      u"not(name() = 'ParameterChunk') and not(name() = 'Parameters') and "
      u"not(name() = 'ParameterValues')]",
      u"//VstiDevice/OptionalNodes/OptionalNode/Parameters");
  t.RenameNode(u"//VstiDevice/OptionalNodes/OptionalNode/Parameters/*", u"Parameter");
  // The value is converted while the element still has the name used in this path; the rename
  // follows.
  t.ConvertNodeValue(u"//VstiDevice/OptionalNodes/OptionalNode/UseParameterByteBag",
                     ConvertUseParameterByteBag);
  t.RenameNode(u"//VstiDevice/OptionalNodes/OptionalNode/UseParameterByteBag",
               u"ParameterChunkType");
  // Lifts the inner device out of its wrapper and gives it the wrapper's name. The old VstiDevice
  // stays behind beside it, and once its OptionalNodes is removed it may have no children left;
  // step 5 deletes such empty elements.
  t.MoveNode(u"//VstiProperties/VstiDevice/OptionalNodes/OptionalNode", u"//VstiProperties");
  t.RenameNode(u"//VstiProperties/OptionalNode", u"VstiDevice");
  t.RemoveNode(u"//VstiProperties/VstiDevice/OptionalNodes");
  // Documents from here on have the root name under which the later steps are registered.
  t.RenameNode(u"//Instrument", u"VelmoraInstrument");
  t.EndVersion();
}

// Step 13: generators, and the envelopes, LFOs and followers of each target
// become typed modulation devices.
void AddModulationDeviceStep(TDocumentTranslator& t) {
  t.BeginVersion();
  // The predicate tests for a substring, so a longer type that contains "InstrumentSample" is
  // changed too.
  t.ChangeAttributeValue(u"//Samples/Sample[contains(@type, 'InstrumentSample')]", u"type",
                         u"Sample");
  t.RenameNode(u"//PluginProperties", u"PluginGenerator");
  t.RenameNode(u"//MidiOutputProperties", u"MidiGenerator");
  // The path selects the parent of Samples, so the generator is created beside it, and a document
  // without Samples gets none from this rule. The three moves that follow need it to be there.
  t.AddNode(u"//Samples/..", u"SampleGenerator", u"");
  t.MoveNode(u"//Samples", u"//SampleGenerator");
  t.MoveNode(u"//SampleSplitMap", u"//SampleGenerator");
  t.MoveNode(u"//SampleEnvelopes", u"//SampleGenerator");
  // Only now renamed, because the moves above look the elements up by their old names.
  t.RenameNode(u"//SampleGenerator/SampleSplitMap", u"SplitMap");
  t.RenameNode(u"//SampleGenerator/SampleEnvelopes", u"Modulations");

  // The LFO and follower units are lifted out of their envelopes.
  static const struct {
    const char16_t* mEnvelope;
    const char16_t* mUnit;
    const char16_t* mName;
  } kUnits[] = {
      {u"Volume", u"Lfo1", u"VolumeLfo1"},       {u"Volume", u"Lfo2", u"VolumeLfo2"},
      {u"Pan", u"Lfo1", u"PanLfo1"},             {u"Pan", u"Lfo2", u"PanLfo2"},
      {u"Pitch", u"Lfo1", u"PitchLfo1"},         {u"Pitch", u"Lfo2", u"PitchLfo2"},
      {u"Cutoff", u"Lfo", u"CutoffLfo"},         {u"Cutoff", u"AutoAmp", u"CutoffAutoAmp"},
      {u"Resonance", u"Lfo", u"ResonanceLfo"},   {u"Resonance", u"AutoAmp", u"ResonanceAutoAmp"},
  };
  // For Volume and Lfo1, //Modulations/Volume/Lfo1 is first renamed VolumeLfo1 and then moved from
  // Volume/VolumeLfo1 up to the Modulations element itself. Renaming comes first because Lfo1
  // exists under several envelopes, and after the move nothing else would tell them apart.
  for (const auto& unit : kUnits) {
    t.RenameNode(TString(u"//Modulations/") + unit.mEnvelope + u"/" + unit.mUnit, unit.mName);
    t.MoveForEachNode(u"//Modulations", TString(unit.mEnvelope) + u"/" + unit.mName, u".");
  }

  // The unit table still uses the old name Pan in its paths, so Pan becomes Panning only after the
  // loop.
  t.RenameNode(u"//Modulations/PanLfo1", u"PanningLfo1");
  t.RenameNode(u"//Modulations/PanLfo2", u"PanningLfo2");
  // The envelopes keep their short names until their units have been lifted out. The new suffix is
  // also what the collecting rule further down looks for.
  t.RenameNode(u"//Modulations/Volume", u"VolumeEnvelope");
  t.RenameNode(u"//Modulations/Pan", u"PanningEnvelope");
  t.RenameNode(u"//Modulations/Pitch", u"PitchEnvelope");
  t.RenameNode(u"//Modulations/Cutoff", u"CutoffEnvelope");
  t.RenameNode(u"//Modulations/Resonance", u"ResonanceEnvelope");

  static const char16_t kEnvelope[] = u"SampleEnvelopeModulationDevice";
  static const char16_t kLfo[] = u"SampleLfoModulationDevice";
  static const char16_t kAutoAmp[] = u"SampleAutoAmpModulationDevice";
  static const struct {
    const char16_t* mName;
    const char16_t* mType;
    const char16_t* mTarget;
  } kDevices[] = {
      {u"VolumeEnvelope", kEnvelope, u"Volume"},
      {u"VolumeLfo1", kLfo, u"Volume"},
      {u"VolumeLfo2", kLfo, u"Volume"},
      {u"PanningEnvelope", kEnvelope, u"Panning"},
      {u"PanningLfo1", kLfo, u"Panning"},
      {u"PanningLfo2", kLfo, u"Panning"},
      {u"PitchEnvelope", kEnvelope, u"Pitch"},
      {u"PitchLfo1", kLfo, u"Pitch"},
      {u"PitchLfo2", kLfo, u"Pitch"},
      {u"CutoffEnvelope", kEnvelope, u"Cutoff"},
      {u"CutoffLfo", kLfo, u"Cutoff"},
      {u"CutoffAutoAmp", kAutoAmp, u"Cutoff"},
      {u"ResonanceEnvelope", kEnvelope, u"Resonance"},
      {u"ResonanceLfo", kLfo, u"Resonance"},
      {u"ResonanceAutoAmp", kAutoAmp, u"Resonance"},
  };
  // Type and target are written down while the element name still tells the devices apart.
  // VolumeLfo1, for example, gets the LFO type and the target Volume; after the next rule its name
  // is just Device.
  for (const auto& device : kDevices) {
    const TString xpath = TString(u"//Modulations/") + device.mName;
    t.AddAttribute(xpath, u"type", device.mType);
    t.AddNode(xpath, u"Target", device.mTarget);
  }

  // Selects by name fragment, so other children of Modulations, such as FilterType, stay where
  // they are for step 14.
  t.RenameNode(
      u"//Modulations/*[contains(name(), 'Envelope') or contains(name(), 'Lfo') or "
      u"contains(name(), 'AutoAmp')]",
      u"Device");
  // Added after the rename so that the container is not there while children of Modulations are
  // being matched, and before the move that fills it.
  t.AddNode(u"//Modulations", u"Devices", u"");
  t.MoveForEachNode(u"//Modulations", u"Device", u"Devices");

  // Plain values become parameter elements with a "Value" child.
  static const struct {
    const char16_t* mType;
    const char16_t* mParameter;
  } kParameters[] = {
      {kEnvelope, u"Decay"},   {kLfo, u"Frequency"},    {kLfo, u"Amplitude"},
      {kLfo, u"Dephase"},      {kAutoAmp, u"Attack"},   {kAutoAmp, u"Release"},
      {kAutoAmp, u"Amount"},
  };
  // Decay goes through four stages: DecayParameter is added, the plain Decay is moved into it, the
  // inner element becomes Value, and the wrapper becomes Decay. The text 5 thus ends up in
  // Decay/Value. The temporary wrapper name keeps the new element and the old value from matching
  // the same path.
  for (const auto& parameter : kParameters) {
    const TString device =
        TString(u"//Modulations/Devices/Device[contains(@type, '") + parameter.mType + u"')]";
    const TString wrapper = TString(parameter.mParameter) + u"Parameter";
    t.AddNode(device, wrapper, u"");
    t.MoveForEachNode(device, parameter.mParameter, wrapper);
    t.RenameNode(device + u"/" + wrapper + u"/" + parameter.mParameter, u"Value");
    t.RenameNode(device + u"/" + wrapper, parameter.mParameter);
  }

  // Step 15 relies on this element: it sets IsActive to false for devices whose Mode is "Off".
  t.AddNode(u"//Modulations/Devices/Device[contains(@type, 'SampleLfoModulationDevice')]",
            u"IsActive", u"true");
  // Marks the devices made here; later steps pass them over.
  t.AddAttribute(u"//Modulations/Devices/Device", u"temp", u"true");
  t.EndVersion();
}

// Steps 2 to 13.
void AddEarlyInstrumentSteps(TDocumentTranslator& t) {
  // Step 2: the plug-in device becomes generic; the new-note action moves
  // into each sample.
  t.BeginVersion();
  // Attribute first, then the device, then its parent: each path still needs the names that the
  // following rules replace.
  t.ChangeAttributeValue(u"//VstiProperties/VstiDevice", u"type", u"AudioPluginDevice");
  t.RenameNode(u"//VstiProperties/VstiDevice", u"PluginDevice");
  t.RenameNode(u"//VstiProperties", u"PluginProperties");
  t.ConvertNodeValue(u"//ParameterChunkType", ConvertVstChunkToChunk);
  t.MoveNode(u"//NewNoteAction", u"//Samples/Sample");
  t.EndVersion();

  // Empty steps hold their place in the count, so the steps after them keep their index.
  AddEmptyStep(t);  // 3
  AddEmptyStep(t);  // 4

  // Step 5: plug-in identification.
  t.BeginVersion();
  // Deletes plug-in elements without child elements, such as the shell that step 1 can leave
  // behind, before the identification rules run on the rest.
  t.RemoveNode(u"//PluginProperties/PluginDevice[count(*)=0]");
  AddPluginIdentificationRules(t, u"//PluginProperties/PluginDevice");
  t.EndVersion();

  AddEmptyStep(t);  // 6
  AddEmptyStep(t);  // 7

  // Step 8: base notes become transposes.
  t.BeginVersion();
  t.RenameNode(u"//MidiProperties/BaseNote", u"Transpose");
  t.ConvertNodeValue(u"//MidiProperties/Transpose", ConvertBaseNoteToTranspose);
  t.RenameNode(u"//PluginProperties/BaseNote", u"Transpose");
  t.ConvertNodeValue(u"//PluginProperties/Transpose", ConvertBaseNoteToTranspose);
  // The hook looks its callback up when it runs, so the callback may be set after these rules are
  // built.
  t.AddCallback(UpgradeNodeHook(kUpgradeLegacySplitMap));
  t.AddCallback(UpgradeNodeHook(kUpgradeActiveGeneratorTab));
  t.EndVersion();

  // Step 9.
  t.BeginVersion();
  t.RenameNode(u"//MidiProperties", u"MidiOutputProperties");
  t.RenameNode(u"//Envelopes", u"SampleEnvelopes");
  t.EndVersion();

  // Step 10: MIDI channels count from 0.
  t.BeginVersion();
  t.ConvertNodeValue(u"//MidiOutputProperties/Channel", DecrementIntText);
  t.ConvertNodeValue(u"//PluginProperties/Channel", DecrementIntText);
  t.EndVersion();

  // Step 11.
  t.BeginVersion();
  t.RenameNode(u"//SampleSplitMap/Mappings", u"NoteOnMappings");
  // The path already contains NoteOnMappings, so this rule depends on the one above.
  t.RenameNode(u"//SampleSplitMap/NoteOnMappings/Mapping", u"NoteOnMapping");
  t.EndVersion();

  AddEmptyStep(t);  // 12
  AddModulationDeviceStep(t);  // 13
}

// Steps 14 to 30.
void AddLaterInstrumentSteps(TDocumentTranslator& t) {
  // Step 14: a mixer device takes the filter type.
  t.BeginVersion();
  // The name MixerDevice is temporary. It lets the next rules address this one element before it
  // becomes a Device like the others, recognisable only by its type.
  t.AddNode(u"//Modulations/Devices", u"MixerDevice", u"");
  t.AddAttribute(u"//Modulations/Devices/MixerDevice", u"type", u"SampleMixerModulationDevice");
  t.MoveForEachNode(u"//Modulations", u"FilterType", u"Devices/MixerDevice");
  t.AddNode(u"//Modulations/Devices/MixerDevice", u"UseOldFilters", u"false");
  t.RenameNode(u"//Modulations/Devices/MixerDevice", u"Device");
  t.EndVersion();

  // Step 15: the mixer device is taken apart again; devices that were off
  // become inactive.
  static const char16_t kMixer[] =
      u"//Modulations/Devices/Device[contains(@type, 'SampleMixerModulationDevice')]";
  t.BeginVersion();
  // From the mixer device, "../.." leads past Devices to Modulations, so both values return to
  // where step 14 found or needed them. This must happen before the device is removed with its
  // content.
  t.MoveForEachNode(kMixer, u"FilterType", u"../..");
  t.MoveForEachNode(kMixer, u"UseOldFilters", u"../..");
  t.RemoveNode(kMixer);
  // Must run before the next rule: once Mode reads "Sin", the predicate no longer finds the
  // devices that were off.
  t.ChangeNodeValue(u"//Modulations/Devices/Device/Mode[. = 'Off']/../IsActive", u"false");
  t.ChangeNodeValue(u"//Modulations/Devices/Device/Mode[. = 'Off']", u"Sin");
  // Works on the path FilterType has after being moved back out of the mixer device.
  t.ConvertNodeValue(u"//Modulations/FilterType", IncrementIntText);
  t.AddCallback(UpgradeNodeHook(kMergeModulationDevicesIntoCompatibilityDevices));
  t.EndVersion();

  // Step 16: devices step 13 did not make become tempo synced and take the
  // new time scales.
  const auto device = [](const char16_t* type) {
    // For "SampleLfoModulationDevice" this selects the LFO devices without a temp attribute. The
    // mark set in step 13 therefore has to stay on the elements until this step has run.
    return TString(u"//Modulations/Devices/Device[contains(@type, '") + type +
           u"') and not(@temp)]";
  };
  const TString ahdsr = device(u"SampleAhdsrModulationDevice");
  const TString lfo = device(u"SampleLfoModulationDevice");
  const TString fader = device(u"SampleFaderModulationDevice");
  t.BeginVersion();
  t.AddNode(ahdsr, u"TempoSynced", u"true");
  // Times are read from the Value child, since parameters are elements of their own by now.
  for (const char16_t* time : {u"/Attack/Value", u"/Hold/Value", u"/Decay/Value",
                               u"/Release/Value"}) {
    t.ConvertNodeValue(ahdsr + time, ConvertAhdsrTime);
  }
  t.AddNode(device(u"SampleEnvelopeModulationDevice"), u"TempoSynced", u"true");
  t.AddNode(lfo, u"TempoSynced", u"true");
  t.ConvertNodeValue(lfo + u"/Frequency/Value", ConvertLfoFrequency);
  t.ConvertNodeValue(lfo + u"/Delay/Value", ConvertLfoDelay);
  t.AddNode(fader, u"TempoSynced", u"true");
  t.ConvertNodeValue(fader + u"/Duration/Value", ConvertFaderTime);
  t.ConvertNodeValue(fader + u"/Delay/Value", ConvertFaderTime);
  t.EndVersion();

  // Step 17.
  t.BeginVersion();
  // XPath compares with -1 as a number, so spacing in the stored text does not matter. Other
  // values stay as they are.
  t.ChangeNodeValue(u"//PerformanceMidiMap/*/AssignedTrack[. = -1]", u"0");
  t.ChangeNodeValue(u"//MidiInputProperties/NoteRangeStart[. = -1]", u"0");
  t.ChangeNodeValue(u"//MidiInputProperties/NoteRangeEnd[. = -1]", u"119");
  t.EndVersion();

  // Step 18: modulation lists become modulation sets.
  t.BeginVersion();
  t.AddNode(u"//SampleGenerator", u"ModulationSets", u"");
  t.MoveNode(u"//SampleGenerator/Modulations", u"//SampleGenerator/ModulationSets");
  // After this rule //Modulations no longer finds these elements, so later steps address them as
  // ModulationSet.
  t.RenameNode(u"//SampleGenerator/ModulationSets/Modulations", u"ModulationSet");
  t.AddNode(u"//SampleGenerator/ModulationSets/ModulationSet", u"Name", u"Set 01");
  t.EndVersion();

  AddCallbackStep(t, kNameInstrumentMacros);     // 19
  AddCallbackStep(t, kResetActiveGeneratorTab);  // 20

  // Step 21.
  t.BeginVersion();
  t.RemoveNode(u"//MidiGenerator/IsActive");
  t.RemoveNode(u"//MidiInputProperties/IsActive");
  t.EndVersion();

  // Step 22: the active flags become parameters.
  t.BeginVersion();
  AddActiveParameterRules(t, u"//Devices/Device");
  t.AddCallback(UpgradeNodeHook(kShiftInstrumentParameterIndices));
  t.EndVersion();

  // Step 23: device elements named after their type.
  t.BeginVersion();
  AddModulationDeviceRenameRules(t, u"//ModulationSet/Devices/Device");
  t.EndVersion();

  // Step 24.
  t.BeginVersion();
  // Convert, then rename, as the path uses the old name. SampleModulationSet documents get the
  // same three rules in their own step 1.
  t.ConvertNodeValue(u"//ModulationSet/UseOldFilters", ConvertUseOldFiltersToFilterBankVersion);
  t.RenameNode(u"//ModulationSet/UseOldFilters", u"FilterBankVersion");
  t.AddNode(u"//ModulationSet", u"FilterDrive", u"0.0");
  t.EndVersion();

  // Step 25: the set's inputs move into a mixer device placed first.
  t.BeginVersion();
  AddModulationSetMixerRules(t, u"//ModulationSet");
  // With the mixer placed first, every device in the set moves up one position, so stored index 2
  // must become 3. The predicate on DestChainType limits this to mappings that point into a
  // modulation set; the path then goes back up to the sibling index.
  t.ConvertNodeValue(
      u"//GlobalProperties/*/Mappings/Mapping/DestChainType[. = 'ModulationSet']/../"
      u"DestDeviceIndex",
      IncrementIntText);
  t.EndVersion();

  // Step 26: the phrase map's flag becomes the playback mode; trigger
  // options are gathered.
  t.BeginVersion();
  t.MoveNode(u"//PhraseGenerator/PhraseMap/MappingsEnabled", u"//PhraseGenerator");
  t.RenameNode(u"//PhraseGenerator/MappingsEnabled", u"PlaybackMode");
  t.ConvertNodeValue(u"//PhraseGenerator/PlaybackMode", ConvertMappingsEnabledToPlaybackMode);
  // Runs after the conversion so that it overrides the result. It counts Mappings elements, not
  // the entries in them, so an empty Mappings element keeps the converted mode.
  t.ChangeNodeValue(u"//PhraseGenerator/PlaybackMode[count(../PhraseMap/Mappings)=0]",
                    u"Selective");
  static const char16_t kMapping[] = u"//PhraseGenerator/PhraseMap/Mappings/Mapping";
  // Each mapping gets its own container first; the moves then work per mapping, so values do not
  // cross from one to another.
  t.AddNode(kMapping, u"TriggerOptions", u"");
  t.MoveForEachNode(kMapping, u"BaseNote", u"TriggerOptions");
  t.MoveForEachNode(kMapping, u"KeyTracking", u"TriggerOptions");
  t.MoveForEachNode(kMapping, u"Loop", u"TriggerOptions");
  t.EndVersion();

  AddCallbackStep(t, kShowUsedPhraseColumns);  // 27
  AddCallbackStep(t, kSetPhraseLoopEnds);      // 28

  // Step 29.
  t.BeginVersion();
  t.AddNode(u"//SampleGenerator/Samples/Sample", u"SelectedPresetIsModified", u"true");
  t.AddNode(u"//SampleGenerator/Samples/Sample", u"SelectedPresetName", u"Init");
  t.EndVersion();

  // Step 30.
  t.BeginVersion();
  // The predicate avoids a second SplitMap where one exists. Afterwards the next two rules find an
  // element in generators that had none.
  t.AddNode(u"//SampleGenerator[not(SplitMap)]", u"SplitMap", u"");
  t.AddNode(u"//SampleGenerator/SplitMap", u"SelectedPresetIsModified", u"true");
  t.AddNode(u"//SampleGenerator/SplitMap", u"SelectedPresetName", u"Init");
  t.EndVersion();
}

// The early steps must be added first, as the order of the calls fixes the indices.
void AddInstrumentSteps(TDocumentTranslator& t) {
  AddEarlyInstrumentSteps(t);
  AddLaterInstrumentSteps(t);
}

}  // namespace

void RegisterInstrumentTranslators() {
  RegisterRenamedKindTranslators(u"Instrument", AddLegacyInstrumentSteps, u"VelmoraInstrument",
                                 AddInstrumentSteps);
}

// The registry has to exist by now, because RegisterDocumentTranslator drops what it is given when
// there is none.
void RegisterDocumentUpgradeRules() {
  RegisterInstrumentTranslators();
  RegisterDeviceChainTranslators();
  RegisterDevicePresetTranslators();
  RegisterSampleModulationSetTranslators();
  RegisterInstrumentPhraseTranslators();
}

}  // namespace velmora
