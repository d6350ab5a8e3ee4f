// The song's hosted plug-ins: their names after the device factory renamed
// one, and the report of those that are missing after a load.

#include "foundation/text/ValueText.h"
#include "hosting/api/PluginLabels.h"
#include "model/devices/AudioPluginDevice.h"
#include "model/devices/FilterDeviceContainer.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace {

// Both names without their architecture prefix; a plug-in device holding a
// plug-in shows the plug-in's architecture in front of both.
void RenamePluginDevice(TFilterDevice& device, const TString& displayName,
                        const TString& shortName) {
  // Stripped first, so a name that already carries a prefix doesn't get a second one below.
  TString display = StripPluginIdentifierPrefix(displayName);
  TString shortDisplay = StripPluginIdentifierPrefix(shortName);
  if (auto* pPluginDevice = dynamic_cast<TAudioPluginDevice*>(&device)) {
    // A device whose plug-in is missing gets the bare names, as the architecture is read from the
    // plug-in itself.
    if (const TAudioPlugin* pPlugin = pPluginDevice->Plugin()) {
      const TString prefix = PluginArchitectureLabelPrefix(pPlugin->PluginType());
      display = prefix + display;
      shortDisplay = prefix + shortDisplay;
    }
    pPluginDevice->SetPluginDisplayName(display);
    pPluginDevice->SetPluginShortDisplayName(shortDisplay);
  }
  device.SetDisplayName(display);
  device.SetShortName(shortDisplay);
}

// The name under which a record of the factory shows, which plug-in devices
// of it take: the alias the user gave it, else its own.
TString ShownNameOf(const TFilterDeviceFactory::TDeviceInfo& record) {
  // Only for showing; devices are matched to a record by mDisplayName, which doesn't change with
  // the alias.
  return record.mAlias.IsEmpty() ? record.mDisplayName : record.mAlias;
}

// Counts the chain's plug-in devices and lists the names of the missing
// ones, separated by ", ".
void CountPluginDevice(const TFilterDevice* device, TString& missingNames, int& missing,
                       int& found) {
  // The cast also turns a null device into null, so callers may pass one; it counts neither as
  // missing nor as found.
  const auto* pPluginDevice = dynamic_cast<const TAudioPluginDevice*>(device);
  if (!pPluginDevice) {
    return;
  }
  if (pPluginDevice->Plugin()) {
    ++found;
    return;
  }
  ++missing;
  // The list is still empty before the first name, so no separator leads it.
  missingNames += missingNames.IsEmpty() ? u"" : u", ";
  missingNames += TAudioPluginDevice::MissingPluginNameOf(*pPluginDevice);
}

void CountPluginDevicesOfChain(const TFilterDeviceContainer* chain, TString& missingNames,
                               int& missing, int& found) {
  // A null chain ends the loop at once and adds nothing.
  for (int i = 0; chain && i < chain->DeviceCount(); ++i) {
    CountPluginDevice(chain->Device(i), missingNames, missing, found);
  }
}

// "Label (name): list\n"; the name only when it is set and not the label.
TString MissingPluginLine(const TString& label, const TString& name, const TString& list) {
  TString line = label;
  if (!name.IsEmpty() && name != label) {
    line += TString(u" (") + name + u")";
  }
  return line + u": " + list + u"\n";
}

void EffectPluginRecordChanged(void* song, const TFilterDeviceFactory::TDeviceInfo& record) {
  // The pointer must be the TVelmoraSong that ListenToDeviceFactory registered, since a cast from
  // void* checks nothing.
  static_cast<TVelmoraSong*>(song)->OnEffectPluginsChanged(record);
}

void GeneratorPluginRecordChanged(void* song, const TFilterDeviceFactory::TDeviceInfo& record) {
  static_cast<TVelmoraSong*>(song)->OnGeneratorPluginsChanged(record);
}

}  // namespace

void TVelmoraSong::OnEffectPluginsChanged(const TFilterDeviceFactory::TDeviceInfo& record) {
  const TString shown = ShownNameOf(record);
  ForEachTrackDevice([&](TFilterDevice& device) {
    if (device.DeviceTypeName() == record.mDisplayName) {
      RenamePluginDevice(device, shown, shown);
    }
  });
  // An effect's record is applied to the instruments' plug-in devices too, so both groups show the
  // same name.
  OnGeneratorPluginsChanged(record);
}

// Several instruments may resolve to the same device. Renaming it again does no harm, as the names
// are built from the record and not from the current ones; each instrument still has to refresh
// its own names.
void TVelmoraSong::OnGeneratorPluginsChanged(const TFilterDeviceFactory::TDeviceInfo& record) {
  const TString shown = ShownNameOf(record);
  for (int i = 0; i < InstrumentCount(); ++i) {
    TSongInstrument* pInstrument = Instrument(i);
    TAudioPluginDevice* pDevice = pInstrument->ResolvedPluginDevice();
    if (pDevice && pDevice->DeviceTypeName() == record.mDisplayName) {
      RenamePluginDevice(*pDevice, shown, shown);
      pInstrument->RefreshPluginNames();
    }
  }
}

// Walks the tracks first, then the instruments, and adds both to the same two counters, which are
// reset here. Each track or instrument with missing plug-ins gives one line, and the message stays
// empty when there is none.
void TVelmoraSong::CheckAfterLoad(TString& message, int& missing, int& found) const {
  missing = 0;
  found = 0;
  TString trackLines;
  for (int t = 0; t < TrackCount(); ++t) {
    TString names;
    CountPluginDevicesOfChain(SequencerTrack(t)->TrackDeviceChain(), names, missing, found);
    if (!names.IsEmpty()) {
      // Tracks are numbered from 1 in decimal, so index 0 shows as 01.
      trackLines += MissingPluginLine(TString(u"Track ") + IntToString(t + 1, TString(u"%.2d")),
                                      Track(t)->Name(), names);
    }
  }
  TString instrumentLines;
  for (int i = 0; i < InstrumentCount(); ++i) {
    TSongInstrument* pInstrument = Instrument(i);
    TString names;
    // An instrument with an alias uses a plug-in of another one; skipping it keeps that plug-in
    // from being counted twice. Its sample chains are its own and are counted below in either
    // case.
    if (!pInstrument->HasAnyPluginAlias()) {
      CountPluginDevice(pInstrument->ResolvedPluginDevice(), names, missing, found);
    }
    for (int c = 0; c < pInstrument->SampleChainCount(); ++c) {
      CountPluginDevicesOfChain(pInstrument->SampleChain(c), names, missing, found);
    }
    if (!names.IsEmpty()) {
      // Instruments are numbered from 0 in two hex digits, so index 10 shows as 0A.
      instrumentLines +=
          MissingPluginLine(TString(u"Instrument ") + IntToString(i, TString(u"%.2X")),
                            pInstrument->Name().Value(), names);
    }
  }
  message = TString();
  if (trackLines.IsEmpty() && instrumentLines.IsEmpty()) {
    return;
  }
  // The extra line break separates the two groups and is added only when both have lines.
  message = ExpandProductMacros(
                TString(u"The following plugins could not be found or failed to open:\n\n")) +
            trackLines + (trackLines.IsEmpty() || instrumentLines.IsEmpty() ? u"" : u"\n") +
            instrumentLines;
}

// ---- the device factory's notices

void TVelmoraSong::ListenToDeviceFactory(bool listen) {
  TFilterDeviceFactory* pFactory = TFilterDeviceFactory::Instance();
  if (!pFactory) {
    return;
  }
  // The empty callback fills the place for changes of whole record lists; the song only takes
  // notice of single records.
  const TFilterDeviceFactory::TRecordsCallback none;
  const TFilterDeviceFactory::TRecordCallback effects{&EffectPluginRecordChanged, this};
  const TFilterDeviceFactory::TRecordCallback generators{&GeneratorPluginRecordChanged, this};
  if (listen) {
    pFactory->AddChangeListener(none, effects, TString(u"Audio/Effects"));
    pFactory->AddChangeListener(none, generators, TString(u"Audio/Generators"));
  } else {
    // Removal passes the same function, song and path as the registration did; keep the two
    // branches in step when changing one.
    pFactory->RemoveChangeListener(none, effects, TString(u"Audio/Effects"));
    pFactory->RemoveChangeListener(none, generators, TString(u"Audio/Generators"));
  }
}

}  // namespace velmora
