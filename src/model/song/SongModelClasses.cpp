/*
 * Keeps one table that pairs document class names with the functions creating their nodes, and
 * hands it to the node registry when the song model starts. SetSongModelClassCreator fills or
 * replaces creators in that table, RegisterSongModelClasses later reads it and also sets up the
 * clipboard slots and the pattern line module, and SongModelClassNames lists the rows that would
 * be registered. The table is state shared by the whole process, so creators have to be in place
 * before the registration reads them.
 */
#include "model/song/SongModelClasses.h"

#include "foundation/application/Clipboard.h"
#include "model/devices/AudioPluginDevice.h"
#include "model/devices/FilterDeviceContainer.h"
#include "model/devices/SampleMixerDevice.h"
#include "model/devices/TrackFilterDeviceChain.h"
#include "model/devices/TrackMixerDevice.h"
#include "model/mapping/MidiMapper.h"
#include "model/song/Pattern.h"
#include "model/song/PatternClipboard.h"
#include "model/song/PatternLine.h"
#include "model/song/PatternSequence.h"
#include "model/song/PatternTrackAutomation.h"
#include "model/song/SequencerTrack.h"

namespace velmora {

namespace {

// One row of the table. The rows are not const, because SetSongModelClassCreator writes creators
// into them in place.
struct TClassRow {
  // The row does not own the text; the table points it at string literals, which live as long as
  // the process.
  const char16_t* mClassName;
  // While this is null, both the registration and SongModelClassNames pass over the row.
  TDocumentNodeCreator mCreator;
};

// Taking the address instantiates the creator template for T, so a class needs its declaration
// included above before it can use this shorthand in the table.
template <typename T>
constexpr TDocumentNodeCreator kCreate = &CreateDocumentNodeOfClass<T>;

// The rows in registration order. A null creator is a class the song model
// does not build (yet) or cannot see; the instrument model fills its own.
TClassRow gClassRows[] = {
    {u"TMacroParameter", nullptr},
    {u"TMidiActionMappings", kCreate<TMidiActionMappings>},
    {u"TAudioPluginDevice", kCreate<TAudioPluginDevice>},
    {u"TAudioPluginDeviceParameter", kCreate<TAudioPluginDeviceParameter>},
    {u"TPattern", kCreate<TPattern>},
    {u"TPatternTrack", kCreate<TPatternTrack>},
    {u"TPatternMasterTrack", kCreate<TPatternMasterTrack>},
    {u"TPatternSendTrack", kCreate<TPatternSendTrack>},
    {u"TPatternGroupTrack", kCreate<TPatternGroupTrack>},
    {u"TPatternTrackAutomation", kCreate<TPatternTrackAutomation>},
    {u"TPatternTrackEnvelope", kCreate<TPatternTrackEnvelope>},
    {u"TPatternSequenceSelection", kCreate<TPatternSequenceSelection>},
    {u"TPatternClipboard", kCreate<TPatternClipboard>},
    {u"TSequencerTrack", kCreate<TSequencerTrack>},
    {u"TSequencerMasterTrack", kCreate<TSequencerMasterTrack>},
    {u"TSequencerSendTrack", kCreate<TSequencerSendTrack>},
    {u"TSequencerGroupTrack", kCreate<TSequencerGroupTrack>},
    {u"TTrackFilterDeviceChain", kCreate<TTrackFilterDeviceChain>},
    {u"TTrackMixerDevice", kCreate<TTrackMixerDevice>},
    {u"TGroupTrackMixerDevice", kCreate<TGroupTrackMixerDevice>},
    {u"TMasterTrackMixerDevice", kCreate<TMasterTrackMixerDevice>},
    {u"TSendTrackMixerDevice", kCreate<TSendTrackMixerDevice>},
    {u"TVelmoraInstrument", nullptr},
    {u"TInstrumentPhrase", nullptr},
    {u"TInstrumentPhraseMapping", nullptr},
    {u"TInstrumentParameterMapping", nullptr},
    {u"TInstrumentPluginRouting", nullptr},
    {u"TSample", nullptr},
    {u"TSampleSplitMapping", nullptr},
    {u"TSampleSliceMarker", nullptr},
    {u"TSampleSliceMarkerList", nullptr},
    {u"TSampleModulationSet", nullptr},
    {u"TSampleMixerModulationDevice", nullptr},
    {u"TSampleCompatibilityModulationDevice", nullptr},
    {u"TSampleOperandModulationDevice", nullptr},
    {u"TSampleKeyTrackingModulationDevice", nullptr},
    {u"TSampleVelocityTrackingModulationDevice", nullptr},
    {u"TSampleAhdsrModulationDevice", nullptr},
    {u"TSampleEnvelopeModulationDevice", nullptr},
    {u"TSampleStepperModulationDevice", nullptr},
    {u"TSampleLfoModulationDevice", nullptr},
    {u"TSampleFaderModulationDevice", nullptr},
    {u"TSampleAutoAmpModulationDevice", nullptr},
    {u"TSampleModulationDeviceClipboard", nullptr},
    {u"TSampleModulationSetClipboard", nullptr},
    {u"TSampleFilterDeviceChain", nullptr},
    {u"TSampleMixerDevice", kCreate<TSampleMixerDevice>},
    {u"TPatternSequenceEntry", kCreate<TPatternSequenceEntry>},
    {u"TPatternClipboard::TPatternSequenceBuffer",
     kCreate<TPatternClipboard::TPatternSequenceBuffer>},
    {u"TPatternClipboard::TPatternMatrixBuffer", kCreate<TPatternClipboard::TPatternMatrixBuffer>},
    {u"TPatternClipboard::TPatternBuffer", kCreate<TPatternClipboard::TPatternBuffer>},
    {u"TPatternClipboard::TTrackBuffer", kCreate<TPatternClipboard::TTrackBuffer>},
    {u"TPatternClipboard::TColumnBuffer", kCreate<TPatternClipboard::TColumnBuffer>},
    {u"TPatternClipboard::TBlockBuffer", kCreate<TPatternClipboard::TBlockBuffer>},
    {u"TDocumentList<TPatternClipboard::TPatternBuffer>",
     kCreate<TDocumentList<TPatternClipboard::TPatternBuffer>>},
    {u"TDocumentList<TPatternClipboard::TTrackBuffer>",
     kCreate<TDocumentList<TPatternClipboard::TTrackBuffer>>},
    {u"TDocumentList< TDocumentList<TPatternClipboard::TTrackBuffer> >",
     kCreate<TDocumentList<TDocumentList<TPatternClipboard::TTrackBuffer>>>},
    {u"TDocumentList<TPatternClipboard::TColumnBuffer>",
     kCreate<TDocumentList<TPatternClipboard::TColumnBuffer>>},
    {u"TDocumentList< TDocumentList<TPatternClipboard::TColumnBuffer> >",
     kCreate<TDocumentList<TDocumentList<TPatternClipboard::TColumnBuffer>>>},
};

// The documents whose content the application clipboard carries, by class.
const char16_t* const kClipboardSlotClasses[] = {
    u"TVelmoraInstrument",
    u"TSample",
    u"TPatternClipboard::TPatternSequenceBuffer",
    u"TPatternClipboard::TPatternMatrixBuffer",
    u"TPatternClipboard::TPatternBuffer",
    u"TPatternClipboard::TTrackBuffer",
    u"TPatternClipboard::TColumnBuffer",
    u"TPatternClipboard::TBlockBuffer",
    u"TSampleModulationDeviceClipboard",
    u"TSampleModulationSetClipboard",
};

}  // namespace

// Searches the rows from the top and overwrites the creator, also when the row already had one. A
// null creator takes the class out of the next registration. Nothing is sent to the node registry
// from here, so a creator set after RegisterSongModelClasses ran stays in the table until that
// function runs again.
bool SetSongModelClassCreator(const TString& className, TDocumentNodeCreator creator) {
  for (TClassRow& row : gClassRows) {
    // The table's spelling decides, including the blanks inside the brackets of the nested list
    // names.
    if (className == TString(row.mClassName)) {
      row.mCreator = creator;
      // Each name stands in the table once, so the first match can end the search.
      return true;
    }
  }
  return false;
}

// Uses the same test and the same order as RegisterSongModelClasses, so the two must be changed
// together. With the table as it is initialized, the list starts with TMidiActionMappings, because
// the row before it has no creator.
TList<TString> SongModelClassNames() {
  TList<TString> names;
  for (const TClassRow& row : gClassRows) {
    if (row.mCreator) {
      names.Append(TString(row.mClassName));
    }
  }
  return names;
}

void RegisterSongModelClasses() {
  for (const TClassRow& row : gClassRows) {
    // Skipping null rows keeps names without a creator out of the registry, for example TSample
    // while its row is still empty.
    if (row.mCreator) {
      RegisterDocumentNodeClass(TString(row.mClassName), row.mCreator);
    }
  }
  // The slots do not depend on the creators: TSample gets its slot even while its row in the table
  // is null.
  for (const char16_t* className : kClipboardSlotClasses) {
    TClipboard::RegisterSlot(ClipboardSlotNameOf(TString(className)));
  }
  PatternLineModuleInit();
}

// The pattern line exit answers the init at the end of RegisterSongModelClasses. The creator table
// itself keeps its contents.
void ReleaseSongModelGlobals() {
  TAudioPluginDevice::ResetGlobals();
  PatternLineModuleExit();
}

}  // namespace velmora
