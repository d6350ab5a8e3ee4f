/*
 * Builds a four-track song in memory for tests of device chains and mixers, and writes the notices
 * it hears as plain strings into one list. The song makes its tracks, a track makes its chain and
 * puts the mixer it is given at the head, and the accessors then reach chains and mixers through
 * these fixed positions. Two extra devices cover links between neighbours and the taking in of
 * neighbours. The scope at the end registers the classes by name and lists the test devices in the
 * factory, so it has to be set up before a test relies on either.
 */
#include "model/devices/TrackTestSupport.h"

#include "document/xml/NodeRegistry.h"
#include "foundation/text/ValueText.h"
#include "model/devices/FilterDeviceFactory.h"

namespace velmora {

namespace {

using VelmoraTest::RangeText;

}  // namespace

// ---- devices

TLinkTestDevice::TLinkTestDevice() : TTestDevice(u"Link"), mLinkedDevice(-1) {
  VELMORA_ADD_MEMBER(mLinkedDevice, kMemberStored);
  UpdateElementName();
}

// The base class handles the move first, then the link follows if it lies in the moved range, both
// ends included. With devices 2 to 3 and a delta of 1, a link to 2 becomes 3 and a link to 1
// stays. The initial link of -1 lies below a range that starts at 0 or later.
void TLinkTestDevice::DevicesShifted(const TIndexRange& devices, int delta) {
  TTestDevice::DevicesShifted(devices, delta);
  if (LinkedDevice() >= devices.mMin && LinkedDevice() <= devices.mMax) {
    SetLinkedDevice(LinkedDevice() + delta);
  }
}

TKovvelTestDevice::TKovvelTestDevice() : TEffectDevice(TString(u"Kovvel"), TString(), TString()) {
  UpdateElementName();
}

// Takes out index 1 until two devices are left, so the first and the last one stay: from a chain
// of five, those at 1, 2 and 3 go, in that order. A chain of two or fewer is left alone.
void TKovvelTestDevice::CombineDevicesFrom(TFilterDeviceContainer* chain) {
  while (chain->DeviceCount() > 2) {
    TFilterDevice* pDevice = chain->Device(1);
    // The name is noted before the removal, so nothing here relies on the device outliving it.
    mTakenIn.push_back(VelmoraTest::Utf8(pDevice->DisplayName()));
    chain->RemoveDevice(pDevice);
  }
}

// ---- track

TChainTestTrack::TChainTestTrack(TTrackMixerDevice* mixer)
    : mpChain(new TTrackFilterDeviceChain()) {
  AddChildNode(mpChain.Get(), u"FilterDevices", kMemberStored);
  UpdateElementName();
  // Index 0 is where Mixer() and the song's MasterMixer() look for the mixer.
  mpChain->InsertDevice(mixer, 0);
}

bool TChainTestTrack::SetTrackState(int state) {
  if (state < 0 || state > 2) {
    return false;
  }
  mState = state;
  return true;
}

// Needs a mixer at index 0 of the chain, as the constructor leaves it.
TTrackMixerDevice& TChainTestTrack::Mixer() const {
  return *dynamic_cast<TTrackMixerDevice*>(mpChain->Device(0));
}

// ---- song

TChainTestSong::TChainTestSong() : mPlaybackEngineVersion(4), mLength(0.0) {
  // Indexes 0 to 2 get ordinary mixers and index 3 the master's, which MasterMixer() counts on.
  // mIndex has to match the position in mTracks, because Track() looks up by position while the
  // track reports mIndex.
  for (int i = 0; i < 4; ++i) {
    TTrackMixerDevice* pMixer = i < 3 ? new TTrackMixerDevice() : new TMasterTrackMixerDevice();
    TPtr<TChainTestTrack> track(new TChainTestTrack(pMixer));
    track->mIndex = i;
    AddChildNode(track.Get(), TString(u"Track") + IntToString(i), kMemberStored);
    mTracks.push_back(track);
  }
  UpdateElementName();
}

TTrack* TChainTestSong::Track(int index) const {
  return index >= 0 && index < TrackCount() ? mTracks[size_t(index)].Get() : nullptr;
}

TMasterTrackMixerDevice& TChainTestSong::MasterMixer() const {
  return *dynamic_cast<TMasterTrackMixerDevice*>(ChainAt(3).Device(0));
}

// This and the notices below append to the same list, so a test can check their order across kinds
// as well as their numbers.
void TChainTestSong::EffectNumbersDeviceInserted(int track, int device) {
  mHeard.push_back("effects inserted " + std::to_string(track) + " " + std::to_string(device));
}

void TChainTestSong::EffectNumbersDeviceRemoved(int track, int device) {
  mHeard.push_back("effects removed " + std::to_string(track) + " " + std::to_string(device));
}

void TChainTestSong::EffectNumbersDevicesSwapped(int track, int deviceA, int deviceB) {
  mHeard.push_back("effects swapped " + std::to_string(track) + " " + std::to_string(deviceA) +
                   " " + std::to_string(deviceB));
}

void TChainTestSong::PluginFxAliasesShifted(int track, const TRange<int>& devices, int delta) {
  mHeard.push_back("aliases shifted " + std::to_string(track) + " " + RangeText(devices) + " " +
                   std::to_string(delta));
}

void TChainTestSong::PluginFxAliasDeviceRemoved(int track, int device) {
  mHeard.push_back("alias removed " + std::to_string(track) + " " + std::to_string(device));
}

void TChainTestSong::PluginFxAliasDevicesSwapped(int track, int deviceA, int deviceB) {
  mHeard.push_back("aliases swapped " + std::to_string(track) + " " + std::to_string(deviceA) +
                   " " + std::to_string(deviceB));
}

TList<TWeakPtr<TMidiMapping>> TChainTestSong::FindMidiMappings(int mappingMode, int channel,
                                                               int ccNumberOrNote) const {
  TList<TWeakPtr<TMidiMapping>> found;
  for (const TPtr<TMidiMapping>& mapping : mMappings) {
    // Mode, channel and number must all agree; without a match the list stays empty.
    if (mapping->MappingMode() == mappingMode && mapping->Channel() == channel &&
        mapping->CCNumberOrNote() == ccNumberOrNote) {
      found.Append(TWeakPtr<TMidiMapping>(mapping.Get()));
    }
  }
  return found;
}

// The mapping mode stays as a new TMidiMapping has it, so FindMidiMappings() finds the entry under
// that mode. Mapping the same controller twice gives two entries.
void TChainTestSong::MapController(int channel, int controller) {
  TPtr<TMidiMapping> mapping(new TMidiMapping());
  mapping->ChannelObservable().SetValue(channel);
  mapping->CCNumberOrNoteObservable().SetValue(controller);
  mMappings.push_back(mapping);
}

// ---- scope

namespace VelmoraTest {

void ListDevices(const std::vector<std::pair<const char16_t*, const char16_t*>>& devices,
                 const char16_t* category) {
  TList<TFilterDeviceFactory::TDeviceInfo> records;
  for (const auto& [name, className] : devices) {
    TFilterDeviceFactory::TDeviceInfo record;
    record.mCategory = TString(category);
    record.mDisplayName = TString(name);
    // The display name serves as the path too, since the pairs carry no path.
    record.mPath = TString(name);
    record.mTypeName = TString(className);
    records.Append(record);
  }
  TFilterDeviceFactory::Instance()->RegisterDevices(records, TString(category));
}

}  // namespace VelmoraTest

TTrackChainTestScope::TTrackChainTestScope() {
  RegisterDocumentNodeClass(u"TTrackFilterDeviceChain",
                            &CreateDocumentNodeOfClass<TTrackFilterDeviceChain>);
  RegisterDocumentNodeClass(u"TTrackMixerDevice", &CreateDocumentNodeOfClass<TTrackMixerDevice>);
  RegisterDocumentNodeClass(u"TSendTrackMixerDevice",
                            &CreateDocumentNodeOfClass<TSendTrackMixerDevice>);
  RegisterDocumentNodeClass(u"TGroupTrackMixerDevice",
                            &CreateDocumentNodeOfClass<TGroupTrackMixerDevice>);
  RegisterDocumentNodeClass(u"TMasterTrackMixerDevice",
                            &CreateDocumentNodeOfClass<TMasterTrackMixerDevice>);
  RegisterDocumentNodeClass(u"TLinkTestDevice", &CreateDocumentNodeOfClass<TLinkTestDevice>);
  RegisterDocumentNodeClass(u"TKovvelDevice", &CreateDocumentNodeOfClass<TKovvelTestDevice>);
  VelmoraTest::ListDevices({{u"Delay", u"TDelayTestDevice"},
                            {u"Reverb", u"TReverbTestDevice"},
                            {u"Test", u"TTestDevice"},
                            {u"Link", u"TLinkTestDevice"},
                            {u"Kovvel", u"TKovvelTestDevice"}},
                           u"Audio/Effects/Native");
}

}  // namespace velmora
