#pragma once

#include "model/devices/MultiSendDevice.h"
#include "player/instrument/MultiSendDspDevice.h"

namespace velmora {

// "#Send": the chain's signal, scaled and panned, into a later send track
// or a later effect chain of the instrument; with "MuteSource" the chain
// goes on in silence after it.
class TSendDevice : public TMultiSendDevice {
 public:
  TSendDevice();
  ~TSendDevice() override;

  static TString ClassDisplayName();

  // Tagged "SendDevice2" (active byte, amount, receiver, mute byte),
  // "SendDevice1" (amount, receiver, mute byte) or untagged (amount at half
  // its stored value, receiver; the source stays audible). The values of a
  // branch apply once it was read whole, the active flag as soon as read.
  void ReadLegacyChunk(TFile& file) override;
  // One byte after the generically read parameters: "MuteSource".
  void ReadLegacyExtrasChunk(TFile& file) override;
};

// The multi-send audio side with the send's one output.
class TSendDspDevice : public TMultiSendDspDevice {
 public:
  explicit TSendDspDevice(TSendDevice* device) : TMultiSendDspDevice(device) {}
};

}  // namespace velmora
