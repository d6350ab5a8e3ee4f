#pragma once

#include "audio_io/midi/MidiIOImpl.h"

namespace velmora {

// The layer as it exists on this platform. The system's own MIDI ports are
// not reached yet: it enumerates none and has no default devices, so only
// additional devices (device mode flag 2) ever fill the lists.
class TMidiIOPlatformImpl : public TMidiIOImpl {
 public:
  TMidiIOPlatformImpl();

  void EnumerateDevices() override {}
  TString DefaultMasterInDeviceA() override { return TString(); }
  TString DefaultMasterInDeviceB() override { return TString(); }
  TString DefaultSyncInDevice() override { return TString(); }
  TString DefaultSyncOutDevice() override { return TString(); }
};

}  // namespace velmora
