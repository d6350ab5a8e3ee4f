#pragma once

#include "model/devices/FilterDevice.h"

namespace velmora {

// "PDC Test Delay": delays both channels by a whole number of frames and,
// when asked to, reports the delay as its latency, so that delay
// compensation can be checked against a known delay.
class TPdcTestDelayDevice : public TEffectDevice {
 public:
  TPdcTestDelayDevice();
  ~TPdcTestDelayDevice() override;

  static TString ClassDisplayName();

  // Milliseconds.
  TPtr<TFilterDeviceParameter> mpDelayInMs;
  TPtr<TFilterDeviceParameter> mpReportLatency;
};

}  // namespace velmora
