/*
 * Sets up the bank 1 filter's audio side with its own type rounding.
 */
#include "devices/compatibility/Filter1DspDevice.h"

#include <algorithm>

#include "devices/compatibility/Filter1Device.h"

namespace velmora {

int32_t Filter1BankTypeOfValue(float value) {
  // Bank types count from 1, so 2.5 becomes 3 and yields 4.
  return std::clamp(TruncateToInt(value + 0.5f), 0, 19) + 1;
}

TFilter1DspDevice::TFilter1DspDevice(TFilter1Device* device)
    : TFilterBankDspDevice(device, CompatibilityDeviceRow(u"TFilter1Device").mGateMode,
                           &Filter1BankTypeOfValue) {}

}  // namespace velmora
