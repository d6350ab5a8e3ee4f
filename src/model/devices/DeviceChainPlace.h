#pragma once

#include "model/devices/Timeline.h"

namespace velmora {

// Where a chain sits: the device chain of a song's track, an effect chain
// of an instrument in a song, or elsewhere (outside a song, inside a
// device, or anywhere else). Send and meta devices address the chains of
// their own chain's kind by index.
struct TDeviceChainPlace {
  enum TKind : int { kElsewhere = 0, kTrackChain = 1, kEffectChain = 2 };

  static TDeviceChainPlace Of(const TFilterDeviceContainer* chain);
  // A device holds the chain (a container device's inner chain).
  static bool IsNestedInDevice(const TFilterDeviceContainer* chain);

  // The chain of this kind at the index: null outside, and elsewhere.
  TFilterDeviceContainer* ChainAt(int index) const;
  int ChainCount() const;

  TKind mKind = kElsewhere;
  TTimelineSong* mpSong = nullptr;
  // The track of a track chain; the owner of an effect chain.
  TTrack* mpTrack = nullptr;
  TEffectChainOwner* mpOwner = nullptr;
  // Among the song's tracks, or among the owner's chains; -1 elsewhere.
  int mIndex = -1;
};

}  // namespace velmora
