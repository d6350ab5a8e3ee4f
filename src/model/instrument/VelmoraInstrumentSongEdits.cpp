// What the song's instrument inserts, deletes and replaces ask of an
// instrument: whether it plays anything, its plug-in alias, and fitting an
// instrument from elsewhere into the song before it takes a place there.

#include "model/devices/EffectDeviceChain.h"
#include "model/instrument/InstrumentMacroParameter.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

bool TVelmoraInstrument::PlaysNothing() const {
  return mpPhraseGenerator->PhraseCount() == 0 && !mpSampleGenerator->HasSampleData() &&
         !mpPluginGenerator->ResolvesToPlugin() && !mpMidiGenerator->HasDeviceName();
}

int TVelmoraInstrument::PluginAliasIndex() const {
  return mpPluginGenerator->AliasInstrumentIndex().Value();
}

void TVelmoraInstrument::ShiftPluginAlias(int first, int last, int delta) {
  mpPluginGenerator->ShiftAliasInstrumentIndex({first, last}, delta);
}

void TVelmoraInstrument::ReleasePluginAlias() { mpPluginGenerator->ReleaseAlias(); }

void TVelmoraInstrument::AssignPluginAliasAgain() {
  if (mpPluginGenerator->HasAliasInstrument()) {
    mpPluginGenerator->AssignAliasInstrument(mpPluginGenerator->AliasInstrumentIndex().Value());
  }
}

void TVelmoraInstrument::FitIntoSong(TVelmoraSong& song, int index) {
  TInstrumentPluginGenerator& plugin = *mpPluginGenerator;
  if (!song.MidiInstrumentsEnabled()) {
    mpMidiGenerator->SetDeviceName(TString());
  }
  if (!song.PluginInstrumentsEnabled()) {
    if (plugin.HasAliasInstrument()) {
      plugin.ReleaseAlias();
    }
    if (plugin.AliasFxIsValid()) {
      plugin.ReleaseFxAlias();
    }
  }

  // An alias must name another instrument of the song that hosts a plug-in.
  const int alias = plugin.AliasInstrumentIndex().Value();
  if (alias != -1) {
    const TVelmoraInstrument* pTarget =
        alias >= 0 && alias < song.InstrumentCount() && alias != index
            ? dynamic_cast<const TVelmoraInstrument*>(song.Instrument(alias))
            : nullptr;
    if (!pTarget || !pTarget->PluginGenerator().ResolvesToPlugin()) {
      plugin.AliasInstrumentIndex() = -1;
    }
  }
  // Negative halves other than "none" are no place either.
  const TInstrumentPluginFxAlias fx = plugin.AliasFxIndices().Value();
  if (fx != TInstrumentPluginFxAlias()) {
    const bool trackExists = fx.mTrackIndex >= 0 && fx.mTrackIndex < song.TrackCount();
    if (!trackExists || fx.mDeviceIndex < 0 ||
        fx.mDeviceIndex >= song.SequencerTrack(fx.mTrackIndex)->TrackDeviceChain()->DeviceCount()) {
      plugin.AliasFxIndices() = TInstrumentPluginFxAlias();
    }
  }
  // Outputs into tracks the song lacks are switched off.
  for (int i = 0; i < plugin.OutputRoutingCount(); ++i) {
    TInstrumentPluginRouting& routing = *plugin.OutputRoutingAt(i);
    const int track = routing.AssignedTrack().Value();
    if (track != -1 && (track < 0 || track >= song.SequencerTrackCount())) {
      routing.AssignedTrack() = -1;
      routing.Enabled() = false;
    }
  }
  TObservableBaseType<int>& inputTrack = mpMidiInputProperties->AssignedTrack();
  if (inputTrack.Value() != -1 &&
      (inputTrack.Value() < 0 || inputTrack.Value() >= song.TrackCount())) {
    inputTrack = -1;
  }
  const int outputs = song.OutputPairCount();
  for (int i = 0; i < mpSampleGenerator->DeviceChainCount(); ++i) {
    TObservableBaseType<int>& routing =
        mpSampleGenerator->SampleDeviceChain(i)->RoutingIndexObservable();
    if (routing.Value() != -1 && (routing.Value() < 0 || routing.Value() >= outputs)) {
      routing = -1;
    }
  }

  // Parameters mapped to what the song's MIDI mapper already maps lose
  // their mappings.
  for (int set = 0; set < mpSampleGenerator->ModulationSetCount(); ++set) {
    TSampleModulationSet* pSet = mpSampleGenerator->ModulationSet(set);
    for (int device = 0; device < pSet->DeviceCount(); ++device) {
      TEffectDeviceChain::DropConflictingMidiMappings(&song, pSet->Device(device));
    }
  }
}

// ---- the macros' mappings onto a device that moves to another chain

TList<TSongInstrument::TMacroMappingCopy> TVelmoraInstrument::MacroMappingsOnto(
    const TFilterDevice* device) const {
  TList<TMacroMappingCopy> copies;
  for (int m = 0; m < TInstrumentGlobalProperties::kMacroCount; ++m) {
    const TInstrumentMacroParameter* pMacro = mpGlobalProperties->Macro(m);
    for (int i = 0; pMacro && i < pMacro->MappingCount(); ++i) {
      const TInstrumentParameterMapping* pMapping = pMacro->Mapping(i);
      const TFilterDeviceParameter* pParameter = pMapping->Parameter();
      if (pParameter && pMapping->TargetDevice() == device) {
        copies.Append({m, pMapping->Clone(), pParameter->Name()});
      }
    }
  }
  return copies;
}

void TVelmoraInstrument::AppendMacroMapping(const TMacroMappingCopy& mapping,
                                            const TFilterDeviceParameter* parameter) {
  auto* pMapping = dynamic_cast<TInstrumentParameterMapping*>(mapping.mpMapping.Get());
  TInstrumentMacroParameter* pMacro = mpGlobalProperties->Macro(mapping.mMacro);
  if (!pMapping || !pMacro) {
    return;
  }
  // In the macro first, so that the mapping finds the instrument's chains.
  pMacro->AppendMapping(pMapping);
  pMapping->AttachToParameter(parameter);
}

}  // namespace velmora
