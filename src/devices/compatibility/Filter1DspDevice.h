#pragma once

#include "devices/compatibility/FilterBankDspDevice.h"

namespace velmora {

class TFilter1Device;

// The audio side of "Filter": filter bank 1 per channel.
class TFilter1DspDevice : public TFilterBankDspDevice<TFilterBank1> {
 public:
  explicit TFilter1DspDevice(TFilter1Device* device);
};

// This generation's bank type of a Type value: + 0.5, cut toward zero.
int32_t Filter1BankTypeOfValue(float value);

}  // namespace velmora
