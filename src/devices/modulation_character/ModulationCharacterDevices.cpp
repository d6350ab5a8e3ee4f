#include "devices/modulation_character/ModulationCharacterDevices.h"

#include "devices/modulation_character/DcOffsetDevice.h"
#include "devices/modulation_character/DcOffsetDspDevice.h"
#include "devices/modulation_character/GainerDevice.h"
#include "devices/modulation_character/GainerDspDevice.h"
#include "devices/registry/NativeDevices.h"

namespace velmora {

void ProvideModulationCharacterDevices() {
  ProvideNativeDevice<TDcOffsetDevice, TDcOffsetDspDevice>();
  ProvideNativeDevice<TGainerDevice, TGainerDspDevice>();
}

}  // namespace velmora
