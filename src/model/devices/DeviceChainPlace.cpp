/*
 * Finds where a device chain sits by climbing its parents and asking the song, then reaches the
 * other chains of the same kind by index. Of sets the kind only together with the song, the index
 * and the track or owner, and ChainAt and ChainCount rely on that when they follow those pointers.
 */
#include "model/devices/DeviceChainPlace.h"

#include "model/devices/TrackFilterDeviceChain.h"

namespace velmora {

bool TDeviceChainPlace::IsNestedInDevice(const TFilterDeviceContainer* chain) {
  // The climb starts at the parent, so the chain itself is not tested; a null chain is not nested.
  for (TDocumentNode* pNode = chain ? chain->Parent() : nullptr; pNode; pNode = pNode->Parent()) {
    if (dynamic_cast<TFilterDevice*>(pNode)) {
      return true;
    }
  }
  return false;
}

TDeviceChainPlace TDeviceChainPlace::Of(const TFilterDeviceContainer* chain) {
  TDeviceChainPlace place;
  TTimelineSong* pSong = TTimelineSong::Of(chain);
  if (!pSong || IsNestedInDevice(chain)) {
    return place;
  }
  if (const auto* pTrackChain = dynamic_cast<const TTrackFilterDeviceChain*>(chain)) {
    TTrack* pTrack = TTrackFilterDeviceChain::FindOwnerSequencerTrack(pTrackChain);
    const int index = pTrack ? pTrack->TrackIndexInSong() : -1;
    // The song must hold this very track at the index the track reports, else the place stays
    // elsewhere.
    if (index >= 0 && pSong->Track(index) == pTrack) {
      place.mKind = kTrackChain;
      place.mpSong = pSong;
      place.mpTrack = pTrack;
      place.mIndex = index;
    }
    return place;
  }
  if (TEffectChainOwner* pOwner = TEffectChainOwner::Of(chain)) {
    const int index = pOwner->IndexOfDeviceChain(chain);
    if (index >= 0) {
      place.mKind = kEffectChain;
      place.mpSong = pSong;
      place.mpOwner = pOwner;
      place.mIndex = index;
    }
  }
  return place;
}

TFilterDeviceContainer* TDeviceChainPlace::ChainAt(int index) const {
  // Elsewhere the count is 0, so each index is turned away here before a pointer is followed. With
  // 3 tracks, 0 to 2 pass and 3 gives null.
  if (index < 0 || index >= ChainCount()) {
    return nullptr;
  }
  if (mKind == kEffectChain) {
    return mpOwner->DeviceChain(index);
  }
  const TTrack* pTrack = mpSong->Track(index);
  return pTrack ? pTrack->TrackDeviceChain() : nullptr;
}

int TDeviceChainPlace::ChainCount() const {
  switch (mKind) {
    case kTrackChain:
      return mpSong->TrackCount();
    case kEffectChain:
      return mpOwner->DeviceChainCount();
    default:
      return 0;
  }
}

}  // namespace velmora
