/*
 * Builds the rule lists that bring saved device chains and device presets up to the present XML
 * format, one numbered step at a time. A step is what lies between BeginVersion and EndVersion, or
 * a single helper call, and its number is simply its place in the sequence, so removing or
 * inserting one renumbers all that follow. Within a step the rules rely on running in the order
 * written, and later steps use element names that earlier ones produced. The chain's steps come
 * from two builder functions, one for each root element name; presets have a separate, shorter
 * numbering.
 */
#include "document/upgrades/UpgradeConverters.h"
#include "document/upgrades/UpgradeRuleSteps.h"
#include "document/upgrades/UpgradeRules.h"

namespace velmora {

namespace {

// Steps 0 to 2, root element "FilterDeviceContainer".
void AddLegacyDeviceChainSteps(TDocumentTranslator& t) {
  // Step 0: the bypass flag becomes the active flag.
  t.BeginVersion();
  t.RenameNode(u"//Devices/Device/*/VisualizationMode", u"Visualization");
  // The value is converted while the element still has its old name; after the rename this path
  // would match nothing.
  t.ConvertNodeValue(u"//Devices/Device/IsBypassed", ConvertIsBypassedToIsActive);
  t.RenameNode(u"//Devices/Device/IsBypassed", u"IsActive");
  t.EndVersion();

  // Step 1: device elements are named after their device type.
  static const struct {
    // Matched as a substring of the type attribute, so a longer type that contains the name also
    // matches. No old name here is part of another, so the order of the rows does not matter. Rows
    // with two equal names are still needed, since the element itself is called Device until then.
    const char16_t* mOld;
    const char16_t* mNew;
  } kDevices[] = {
      {u"OldFilterDocument", u"Filter1Device"},
      {u"FilterDspDocument", u"Filter2Device"},
      {u"SequencerTrackDevice", u"SequencerTrackDevice"},
      {u"SequencerSendTrackDevice", u"SequencerSendTrackDevice"},
      {u"SequencerMasterTrackDevice", u"SequencerMasterTrackDevice"},
      {u"CompressorDocument", u"CompressorDevice"},
      {u"DCOffsetDocument", u"DcOffsetDevice"},
      {u"DelayDocument", u"DelayDevice"},
      {u"DistortionDocument", u"DistortionDevice"},
      {u"Eq5Document", u"Eq5Device"},
      {u"Eq10Document", u"Eq10Device"},
      {u"FlangerDocument", u"FlangerDevice"},
      {u"GainerDocument", u"GainerDevice"},
      {u"GateDocument", u"GateDevice"},
      {u"LoFiDocument", u"LofiDevice"},
      {u"MixerEQDocument", u"MixerEqDevice"},
      {u"Reverb2Document", u"Reverb2Device"},
      {u"PhaserDocument", u"PhaserDevice"},
      {u"ReverbDocument", u"ReverbDevice"},
      {u"ShaperDocument", u"ShaperDevice"},
      {u"StereoExpanderDocument", u"StereoExpanderDevice"},
      {u"LineInDevice", u"LineInDevice"},
      {u"SequencerTrackSendDevice", u"SendDevice"},
      {u"LfoDocument", u"LfoDevice"},
      {u"MidiCCDocument", u"MidiCCDevice"},
      {u"VstiAutomationDocument", u"VstiAutomationDevice"},
      {u"VstDeviceDocument", u"VstDevice"},
  };
  // Step 2 renames this root element, so rules on this path must stay in front of it.
  static const char16_t kDevicesPath[] = u"//FilterDeviceContainer/Devices/";
  t.BeginVersion();
  for (const auto& device : kDevices) {
    // A Device whose type contains DelayDocument becomes a DelayDevice element; the second rule
    // then finds it by its new name and sets its type to DelayDevice.
    t.RenameNode(TString(kDevicesPath) + u"Device[contains(@type, '" + device.mOld + u"')]",
                 device.mNew);
    t.ChangeAttributeValue(TString(kDevicesPath) + device.mNew, u"type", device.mNew);
  }
  static const char16_t kVst[] = u"//FilterDeviceContainer/Devices/VstDevice";
  t.RemoveNode(TString(kVst) + u"/NumberOfParameters");
  t.AddNode(kVst, u"Parameters", u"");
  // The predicate spares the container just added, which itself starts with Parameter, and the two
  // elements that stay beside it.
  t.MoveForEachNode(kVst,
                    u"*[starts-with(name(), 'Parameter') and not(name() = 'ParameterChunk') and "
                    u"not(name() = 'Parameters') and not(name() = 'ParameterValues')]",
                    u"Parameters");
  t.RenameNode(TString(kVst) + u"/Parameters/*", u"Parameter");
  t.ConvertNodeValue(TString(kVst) + u"/UseParameterByteBag", ConvertUseParameterByteBag);
  // Must follow the move above: ParameterChunkType starts with Parameter and is not among the
  // exceptions, so an earlier rename would send it into Parameters.
  t.RenameNode(TString(kVst) + u"/UseParameterByteBag", u"ParameterChunkType");
  t.EndVersion();

  // Step 2: the root element gets its present name.
  t.BeginVersion();
  t.RenameNode(u"//FilterDeviceContainer", u"VelmoraDeviceChain");
  t.EndVersion();
}

// Steps 3 to 18.
void AddDeviceChainSteps(TDocumentTranslator& t) {
  // Step 3.
  t.BeginVersion();
  // Here the type is changed before the rename, so its path uses the old name; in step 1 it comes
  // after and uses the new one. A device that began as a Device of type VstDeviceDocument is a
  // VstDevice by now and ends this step as an AudioPluginDevice.
  t.ChangeAttributeValue(u"//VstDevice", u"type", u"AudioPluginDevice");
  t.RenameNode(u"//VstDevice", u"AudioPluginDevice");
  // For a document that also went through step 1 this is a second conversion, applied to the
  // result of ConvertUseParameterByteBag.
  t.ConvertNodeValue(u"//ParameterChunkType", ConvertVstChunkToChunk);
  t.ChangeAttributeValue(u"//VstiAutomationDevice", u"type", u"InstrumentAutomationDevice");
  t.RenameNode(u"//VstiAutomationDevice", u"InstrumentAutomationDevice");
  t.EndVersion();

  // Step 4.
  t.BeginVersion();
  t.ConvertNodeValue(u"//Devices/ChorusDevice/Delay/Value", ConvertChorusDelay);
  t.EndVersion();

  // Step 5: plug-in identification of the device and its run-time presets.
  t.BeginVersion();
  // Each path covers only its own element, so the slots nested in the two run-time presets need
  // calls of their own. The paths rely on the element name given in step 3.
  AddPluginIdentificationRules(t, u"//AudioPluginDevice");
  AddPluginIdentificationRules(t, u"//AudioPluginDevice/RunTimePresetA/DeviceSlot");
  AddPluginIdentificationRules(t, u"//AudioPluginDevice/RunTimePresetB/DeviceSlot");
  t.EndVersion();

  // Empty steps hold their numbers: without these two, step 8 would become step 6.
  AddEmptyStep(t);  // 6
  AddEmptyStep(t);  // 7

  // Step 8.
  t.BeginVersion();
  AddMidiMappingRules(t);
  t.AddCallback(UpgradeNodeHook(kRemapModulatorParameterIndices));
  t.EndVersion();

  AddCallbackStep(t, kRemapEffectParameterIndices);  // 9
  AddEmptyStep(t);                                   // 10

  // Step 11.
  t.BeginVersion();
  t.ConvertNodeValue(u"//Devices/CombDevice/Frequency/Value", ConvertCombFrequency);
  t.EndVersion();

  AddEmptyStep(t);  // 12

  // Step 13.
  t.BeginVersion();
  AddEqBandRules(t, u"//Devices/Eq5Device", u"//Devices/Eq10Device");
  t.EndVersion();

  // Step 14.
  t.BeginVersion();
  // The value is set by a separate rule, which needs the node to exist first.
  t.AddNode(u"//Devices/LfoDevice", u"UseAdjustedEnvelopeLength", u"");
  t.ChangeNodeValue(u"//Devices/LfoDevice/UseAdjustedEnvelopeLength", u"false");
  t.EndVersion();

  AddCallbackStep(t, kRemapSendParameterIndices);  // 15

  // Step 16: track devices become track mixer devices.
  t.BeginVersion();
  static const struct {
    const char16_t* mOld;
    const char16_t* mNew;
  } kMixers[] = {
      {u"SequencerTrackDevice", u"TrackMixerDevice"},
      {u"SequencerSendTrackDevice", u"SendTrackMixerDevice"},
      {u"SequencerGroupTrackDevice", u"GroupTrackMixerDevice"},
      {u"SequencerMasterTrackDevice", u"MasterTrackMixerDevice"},
  };
  // By now elements carry the name of their type, so the path needs no test of the attribute as in
  // step 1. SequencerTrackDevice becomes TrackMixerDevice in both element name and type.
  for (const auto& mixer : kMixers) {
    t.RenameNode(TString(u"//Devices/") + mixer.mOld, mixer.mNew);
    t.ChangeAttributeValue(TString(u"//Devices/") + mixer.mNew, u"type", mixer.mNew);
  }
  t.EndVersion();

  // Step 17.
  t.BeginVersion();
  // The wildcard takes in every device element, including the mixers renamed in step 16.
  AddActiveParameterRules(t, u"//Devices/*");
  t.AddCallback(UpgradeNodeHook(kShiftChainParameterIndices));
  t.EndVersion();

  AddEmptyStep(t);  // 18
}

}  // namespace

void RegisterDeviceChainTranslators() {
  // The old root name goes with steps 0 to 2 and the new one with steps 3 to 18; the rename in
  // step 2 joins the two lists.
  RegisterRenamedKindTranslators(u"FilterDeviceContainer", AddLegacyDeviceChainSteps,
                                 u"VelmoraDeviceChain", AddDeviceChainSteps);
}

void RegisterDevicePresetTranslators() {
  auto* pPreset = new TDocumentTranslator();
  // Step 0.
  pPreset->BeginVersion();
  // A preset keeps its device in a DeviceSlot element, so rules select it by type attribute where
  // the chain's rules use the element name. Steps 0, 3, 7 and 8 here correspond to the chain's
  // steps 4, 8, 13 and 14, so a step number from one list cannot be used for the other.
  pPreset->ConvertNodeValue(u"//DeviceSlot[@type='ChorusDevice']/Delay/Value", ConvertChorusDelay);
  pPreset->EndVersion();

  AddEmptyStep(*pPreset);  // 1
  AddEmptyStep(*pPreset);  // 2

  // Step 3: as the device chain's, without its callback.
  pPreset->BeginVersion();
  AddMidiMappingRules(*pPreset);
  pPreset->EndVersion();

  AddEmptyStep(*pPreset);  // 4
  AddEmptyStep(*pPreset);  // 5
  AddEmptyStep(*pPreset);  // 6

  // Step 7.
  pPreset->BeginVersion();
  AddEqBandRules(*pPreset, u"//DeviceSlot[@type='Eq5Device']", u"//DeviceSlot[@type='Eq10Device']");
  pPreset->EndVersion();

  // Step 8.
  pPreset->BeginVersion();
  pPreset->AddNode(u"//DeviceSlot[@type='LfoDevice']", u"UseAdjustedEnvelopeLength", u"");
  pPreset->ChangeNodeValue(u"//DeviceSlot[@type='LfoDevice']/UseAdjustedEnvelopeLength",
                           u"false");
  pPreset->EndVersion();

  AddCallbackStep(*pPreset, kShiftKovvelPresetParameterIndices);  // 9
  // Registered last, when all ten steps, 0 to 9, are in place.
  RegisterDocumentTranslator(u"FilterDevicePreset", pPreset);
}

}  // namespace velmora
