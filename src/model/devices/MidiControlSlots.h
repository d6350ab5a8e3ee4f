#pragma once

#include "model/devices/FilterDevice.h"

namespace velmora {

// The slots of an "*Instr. MIDI Control" device as code below the device
// registry sets them (the MIDI importer): it makes the device by name
// through the device factory and reaches the slots through this face,
// which the registry's device has. Slot k's value is the device's
// parameter k + 1 (0 .. 127).
class TMidiControlSlots {
 public:
  static constexpr int kSlotCount = 35;
  enum TControllerType : int {
    kPitchBend = 0,
    kChannelPressure = 1,
    kController = 2,
    kProgramChange = 3
  };

  // Null for a device without slots.
  static TMidiControlSlots* Of(TFilterDevice* device) {
    return dynamic_cast<TMidiControlSlots*>(device);
  }

  // The song's instrument the messages go to.
  virtual void SetLinkedInstrument(int instrument) = 0;
  // The slot's message: its type, the controller number (-1 switches the
  // slot off) and the name the user reads.
  virtual void SetSlot(int slot, TControllerType type, int number, const TString& name) = 0;
  // Pages of five slots the editor shows.
  virtual void SetVisiblePages(int pages) = 0;

 protected:
  ~TMidiControlSlots() = default;
};

}  // namespace velmora
