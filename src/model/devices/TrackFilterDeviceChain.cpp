/*
 * Carries out the song-side duties of a track's effect chain. Each edit hook first looks up the
 * song and the track index and does nothing outside a song. It then tells the chains of the other
 * tracks, next the plug-in effect aliases and, where the commands must change, the pattern effect
 * numbers. A removal is told in two halves, the lost device before it goes and the moved-up
 * devices afterwards. Presets pass through the shared file handler, which works on the selected
 * track, so the selection is borrowed for the call and put back.
 */
#include "model/devices/TrackFilterDeviceChain.h"

#include "foundation/memory/ScopeExit.h"
#include "model/devices/DeviceChainFiles.h"
#include "model/devices/FilterDeviceFactory.h"
#include "model/devices/Timeline.h"
#include "model/devices/TrackMixerDevice.h"

namespace velmora {

namespace {

const char16_t kEffectsCategory[] = u"Audio/Effects";

}  // namespace

TTrackFilterDeviceChain::TTrackFilterDeviceChain() {
  // Plug-in devices also when the host lists no effect: a song keeps the
  // devices of plug-ins it misses.
  Devices().SetAcceptedDeviceClasses(DeviceClassesOfCategory(
      TString(kEffectsCategory),
      {u"TTrackMixerDevice", u"TMasterTrackMixerDevice", u"TSendTrackMixerDevice",
       u"TGroupTrackMixerDevice", u"TAudioPluginDevice"}));
  UpdateElementName();
}

TTrackFilterDeviceChain::~TTrackFilterDeviceChain() = default;

TTrack* TTrackFilterDeviceChain::FindOwnerSequencerTrack(const TTrackFilterDeviceChain* chain) {
  auto* pTrack = chain ? dynamic_cast<TTrack*>(chain->ParentSkippingLists()) : nullptr;
  // A track may sit above a chain without holding it as its device chain, so the link is checked
  // from both sides.
  return pTrack && pTrack->TrackDeviceChain() == chain ? pTrack : nullptr;
}

// Both outputs are written even when the result is false: the song can be set while the track is
// -1. Callers use them only after a true result.
bool TTrackFilterDeviceChain::FindSongAndTrack(TTimelineSong*& song, int& track) const {
  song = TTimelineSong::Of(this);
  const TTrack* pTrack = FindOwnerSequencerTrack(this);
  track = pTrack ? pTrack->TrackIndexInSong() : -1;
  return song && track >= 0;
}

template <typename TOperation>
void TTrackFilterDeviceChain::ForEachOtherChain(TTimelineSong& song, TOperation operation) const {
  for (int i = 0; i < song.TrackCount(); ++i) {
    const TTrack* pTrack = song.Track(i);
    TTrackFilterDeviceChain* pChain = pTrack ? pTrack->TrackDeviceChain() : nullptr;
    if (pChain && pChain != this) {
      operation(*pChain);
    }
  }
}

// ---- presets

template <typename TCall>
bool TTrackFilterDeviceChain::WithOwnerTrackSelected(TCall call) const {
  TTimelineSong* pSong = nullptr;
  int track = -1;
  if (!FindSongAndTrack(pSong, track)) {
    return false;
  }
  const int selected = pSong->SelectedTrackIndex();
  pSong->SetSelectedTrackIndex(track);
  // Runs when this function is left, after the call has produced its result, so a failed load or
  // save puts the old selection back too.
  TScopeExit restore([&] { pSong->SetSelectedTrackIndex(selected); });
  return call(TDeviceChainFileHandler::Current());
}

bool TTrackFilterDeviceChain::LoadPresetFile(const TString& path) {
  return WithOwnerTrackSelected([&](TDeviceChainFileHandler& files) {
    // A preset replaces the devices, whatever the user chose for imports.
    const bool replaced = files.ReplacesExistingDevices();
    files.SetReplacesExistingDevices(true);
    // This inner restore ends with the lambda, so the import setting is back before the track
    // selection is.
    TScopeExit restore([&] { files.SetReplacesExistingDevices(replaced); });
    return files.LoadDeviceChain(ExtractDirectory(path), ExtractFileName(path),
                                 TDeviceChainFileHandler::kSelectedTrackChain);
  });
}

bool TTrackFilterDeviceChain::SavePresetFile(const TString& path) {
  return WithOwnerTrackSelected([&](TDeviceChainFileHandler& files) {
    return files.SaveTrackDeviceChain(ExtractDirectory(path), ExtractFileName(path));
  });
}

// ---- chain

bool TTrackFilterDeviceChain::IsFixedDeviceKind(const TFilterDevice* device) const {
  return dynamic_cast<const TTrackMixerDevice*>(device) != nullptr;
}

// A chain outside a song, or without its owning track, accepts nothing. The factory is asked by
// class name and display name together, and the track has the last word.
bool TTrackFilterDeviceChain::AcceptsDevice(const TFilterDevice* device) const {
  const TFilterDeviceFactory* pFactory = TFilterDeviceFactory::Instance();
  const TTrack* pTrack = FindOwnerSequencerTrack(this);
  if (!device || !pFactory || !pTrack || !TTimelineSong::Of(this)) {
    return false;
  }
  TFilterDeviceFactory::TDeviceInfo query;
  query.mTypeName = TFilterDevice::ClassNameOf(device);
  query.mDisplayName = device->DeviceTypeName();
  return pFactory->ContainsDevice(query, TString(kEffectsCategory)) &&
         pTrack->AcceptsTrackDevice(device);
}

void TTrackFilterDeviceChain::AfterInsertDevice(TFilterDevice* /*device*/, int index) {
  TTimelineSong* pSong = nullptr;
  int track = -1;
  const int count = DeviceCount();
  // A device appended at the end moves no other device, so nothing is told.
  if (count == index + 1 || !FindSongAndTrack(pSong, track)) {
    return;
  }
  // With three devices, an insertion at 1 leaves a count of 4 and gives the range 1 to 3 with a
  // shift of 1: the devices from 1 and 2 now stand at 2 and 3.
  const TIndexRange range{index, count - 1};
  ForEachOtherChain(
      *pSong, [&](TTrackFilterDeviceChain& chain) { chain.ForEachDeviceShifted(track, range, 1); });
  pSong->PluginFxAliasesShifted(track, range, 1);
  pSong->EffectNumbersDeviceInserted(track, index);
}

// Runs while the device still has its place, so the index told here means the device that goes and
// not the one that will follow it.
void TTrackFilterDeviceChain::BeforeRemoveDevice(TFilterDevice* /*device*/, int index) {
  TTimelineSong* pSong = nullptr;
  int track = -1;
  if (!FindSongAndTrack(pSong, track)) {
    return;
  }
  ForEachOtherChain(
      *pSong, [&](TTrackFilterDeviceChain& chain) { chain.ForEachDeviceRemoved(track, index); });
  pSong->PluginFxAliasDeviceRemoved(track, index);
  pSong->EffectNumbersDeviceRemoved(track, index);
}

void TTrackFilterDeviceChain::AfterRemoveDevice(TFilterDevice* /*device*/, int index) {
  TTimelineSong* pSong = nullptr;
  int track = -1;
  const int count = DeviceCount();
  // The count is already the one without the device, so an equal index means the last device went
  // and none moved up.
  if (index == count || !FindSongAndTrack(pSong, track)) {
    return;
  }
  // The pattern pool heard of the removal before it.
  const TIndexRange range{index, count};
  // Removing device 1 of four leaves a count of 3 and the range 1 to 3 with a shift of -1: the
  // devices from 2 and 3 now stand at 1 and 2.
  ForEachOtherChain(*pSong, [&](TTrackFilterDeviceChain& chain) {
    chain.ForEachDeviceShifted(track, range, -1);
  });
  pSong->PluginFxAliasesShifted(track, range, -1);
}

void TTrackFilterDeviceChain::AfterSwapDevices(TFilterDevice* a, TFilterDevice* b) {
  TTimelineSong* pSong = nullptr;
  int track = -1;
  if (!FindSongAndTrack(pSong, track)) {
    return;
  }
  // Each now stands where the other stood; the places before the swap are
  // told, as the chain tells its own devices.
  const int indexA = IndexOfDevice(b);
  const int indexB = IndexOfDevice(a);
  ForEachOtherChain(*pSong, [&](TTrackFilterDeviceChain& chain) {
    chain.ForEachDeviceSwapped(track, indexA, indexB);
  });
  pSong->PluginFxAliasDevicesSwapped(track, indexA, indexB);
  pSong->EffectNumbersDevicesSwapped(track, indexA, indexB);
}

void TTrackFilterDeviceChain::PrepareAppendedCopy(TFilterDevice* copy) {
  copy->BroadcastClearDeviceLinks();
  copy->BroadcastClearExternalLinks();
}

}  // namespace velmora
