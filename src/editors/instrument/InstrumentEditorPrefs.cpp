/*
 * Registers the instrument editor's preferences as written members of their document nodes, in
 * groups headed by XML comments, and keeps the envelope preset lists at a fixed size. The
 * constructor attaches the members first and fills the lists last; LoadingEnds fits them again, so
 * the counts hold after a load as well.
 */
#include "editors/instrument/InstrumentEditorPrefs.h"

#include "document/observables/FitListLength.h"

namespace velmora {

TMidiMonitorPrefs::TMidiMonitorPrefs() {
  VELMORA_ADD_MEMBER(mNoteFilterEnabled, kMemberWritten);
  VELMORA_ADD_MEMBER(mControllerFilterEnabled, kMemberWritten);
  VELMORA_ADD_MEMBER(mSystemFilterEnabled, kMemberWritten);
  VELMORA_ADD_MEMBER(mClockFilterEnabled, kMemberWritten);
  VELMORA_ADD_MEMBER(mMmcFilterEnabled, kMemberWritten);
  VELMORA_ADD_MEMBER(mActiveSensingFilterEnabled, kMemberWritten);
  UpdateElementName();
}

namespace {

// Each list is filled once in its place: it takes its element names from
// the outer list when inserted, and envelopes added before would keep none.
void FitEnvelopePresets(TInstrumentEditorPrefs::TEnvelopePresetLists& lists) {
  // The outer list gets its count first, as the loop below then fills the lists already in it.
  // Each place made here gets a new list of its own, and each preset a new envelope.
  FitNodeCount(lists, TInstrumentEditorPrefs::kEnvelopePresetLists,
               [] { return new TInstrumentEditorPrefs::TEnvelopePresetList(); });
  for (int i = 0; i < lists.NodeCount(); ++i) {
    FitNodeCount(*lists.At(i), TInstrumentEditorPrefs::kEnvelopePresetsPerList,
                 [] { return new TEnvelope(); });
  }
}

}  // namespace

TInstrumentEditorPrefs::TInstrumentEditorPrefs()
    : mpInstrumentEnvelopePresets(new TEnvelopePresetLists()),
      mpMidiInFilters(new TMidiMonitorPrefs()),
      mpMidiOutFilters(new TMidiMonitorPrefs()) {
  AddXmlComment(TString(u"Instrument & Sample Properties"));
  VELMORA_ADD_MEMBER(mAutoSelectPlayedSample, kMemberWritten);
  VELMORA_ADD_MEMBER(mInstrumentPropertiesExpanded, kMemberWritten);
  VELMORA_ADD_MEMBER(mInstrumentPropertiesShowVolumeAndTranspose, kMemberWritten);
  VELMORA_ADD_MEMBER(mInstrumentPropertiesShowTriggerOptions, kMemberWritten);
  VELMORA_ADD_MEMBER(mInstrumentPropertiesShowScaleOptions, kMemberWritten);
  VELMORA_ADD_MEMBER(mInstrumentPropertiesShowPluginChooser, kMemberWritten);
  VELMORA_ADD_MEMBER(mInstrumentPropertiesShowPluginProgramChooser, kMemberWritten);
  VELMORA_ADD_MEMBER(mInstrumentPropertiesShowMidiChooser, kMemberWritten);
  VELMORA_ADD_MEMBER(mInstrumentPropertiesShowMidiProgramChooser, kMemberWritten);
  VELMORA_ADD_MEMBER(mInstrumentPropertiesShowMacros, kMemberWritten);
  VELMORA_ADD_MEMBER(mSamplePropertiesExpanded, kMemberWritten);
  AddXmlComment(TString(u"Macro Mapping"));
  VELMORA_ADD_MEMBER(mMacroMappingDialogMaximized, kMemberWritten);
  VELMORA_ADD_MEMBER(mMacroMappingDialogPosition, kMemberWritten);
  VELMORA_ADD_MEMBER(mMacroMappingDialogSize, kMemberWritten);
  AddXmlComment(TString(u"Midi Routing"));
  VELMORA_ADD_MEMBER(mMidiInputRoutingDialogPosition, kMemberWritten);
  AddXmlComment(TString(u"Envelopes"));
  // Members held by pointer are attached as the node they point to, with an element name derived
  // from the field name given as text. That text isn't tied to the field, so a rename has to
  // change both.
  AddChildNode(mpInstrumentEnvelopePresets.Get(), MemberElementName(u"mpInstrumentEnvelopePresets"),
               kMemberWritten);
  VELMORA_ADD_MEMBER(mModulationEnvelopeSnapXEnabled, kMemberWritten);
  VELMORA_ADD_MEMBER(mModulationEnvelopeSnapXMode, kMemberWritten);
  VELMORA_ADD_MEMBER(mModulationEnvelopeSnapYEnabled, kMemberWritten);
  VELMORA_ADD_MEMBER(mModulationEnvelopeSnapYDivisions, kMemberWritten);
  AddXmlComment(TString(u"MIDI Monitor"));
  // Both filter sets are of the same class, and their element names are what tells them apart.
  AddChildNode(mpMidiInFilters.Get(), MemberElementName(u"mpMidiInFilters"), kMemberWritten);
  AddChildNode(mpMidiOutFilters.Get(), MemberElementName(u"mpMidiOutFilters"), kMemberWritten);
  UpdateElementName();
  // Comes after the outer list has been attached above, so the lists and envelopes are inserted
  // into a node that already has its place.
  FitEnvelopePresets(*mpInstrumentEnvelopePresets);
}

TInstrumentEditorPrefs::~TInstrumentEditorPrefs() = default;

// Loaded data may bring another number of lists or envelopes, so the counts are fitted again once
// the base class has finished. This happens whether or not the load succeeded.
void TInstrumentEditorPrefs::LoadingEnds(bool success) {
  TDocumentNode::LoadingEnds(success);
  FitEnvelopePresets(*mpInstrumentEnvelopePresets);
}

}  // namespace velmora
