#pragma once

#include <memory>

#include "audio_io/midi/MidiIOImpl.h"
#include "foundation/application/ApplicationState.h"
#include "platform/SystemEvents.h"
#include "platform/alsa/AlsaSequencer.h"

namespace velmora {

// The layer as it exists on this platform: the ports of ALSA's sequencer
// as its devices (with device mode flag 1), named uniquely, default master
// inputs that avoid software loopback ports, and one rescan a second after
// a burst of hardware changes. Ports coming and going are watched only in
// the device mode that opens the system's ports: the watch is a client of
// the sequencer that every patchbay lists. There is one kind of port, so
// the WDM preference changes nothing here.
class TMidiIOPlatformImpl : public TMidiIOImpl {
 public:
  // The sequencer layers made from now on use (not owned); null restores
  // the machine's sequencer.
  static void SetSequencer(TAlsaSequencer* sequencer);

  TMidiIOPlatformImpl();
  ~TMidiIOPlatformImpl() override;

  void EnumerateDevices() override;
  // The first input whose name holds none of the loopback names.
  TString DefaultMasterInDeviceA() override;
  // The next such input that neither starts with A's name nor begins it.
  TString DefaultMasterInDeviceB() override;
  TString DefaultSyncInDevice() override { return TString(); }
  TString DefaultSyncOutDevice() override { return TString(); }
  void ActivatePlatform() override;
  void DeactivatePlatform() override;
  // Also rescans once the last hardware change is more than 1000 ms old.
  void Idle() override;

  // The name itself while no device has it, else the first free of
  // "name #2", "name #3", ...
  TString UniqueInputName(const TString& name) const;
  TString UniqueOutputName(const TString& name) const;

  // Whether a device name is one of a software loopback port.
  static bool IsVirtualCableName(const TString& name);

 private:
  class THardwareChangeListener;
  void HardwareChanged();

  TAlsaSequencer& mSequencer;
  bool mHardwareChanged = false;
  double mHardwareChangeMs = 0.0;
  std::unique_ptr<THardwareChangeListener> mpListener;
  std::unique_ptr<TSystemEventRelay> mpPortWatch;
};

}  // namespace velmora
