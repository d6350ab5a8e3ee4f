/*
 * Sets up the model side of a delay of known length: a time in milliseconds and a switch for
 * reporting it, both registered under their member names, with no audio work of its own.
 */
#include "devices/modulation_character/PdcTestDelayDevice.h"

#include "foundation/text/ValueText.h"

namespace velmora {

TString TPdcTestDelayDevice::ClassDisplayName() { return TString(u"PDC Test Delay"); }

TPdcTestDelayDevice::TPdcTestDelayDevice()
    : TEffectDevice(ClassDisplayName(), ClassDisplayName(), TString()),
      mpDelayInMs(new TFilterDeviceParameter(TString(u"Latency"), TRange<float>{0.0f, 1000.0f},
                                             200.0f, TFilterDeviceParameter::kContinuousParameter,
                                             0, TFilterDeviceParameter::kDeviceOnly)),
      mpReportLatency(new TFilterDeviceParameter(TString(u"Report"), TRange<float>{0.0f, 1.0f},
                                                 1.0f, TFilterDeviceParameter::kSwitch, 0,
                                                 TFilterDeviceParameter::kDeviceOnly)) {
  // The converter spans the same 0 to 1000 as the parameter, so the text shows the stored
  // milliseconds as they are, 200 for the default.
  mpDelayInMs->SetValueConverter(
      new TValueConverter<float>(TRange<float>{0.0f, 1000.0f}, TString(u"ms"), TString(),
                                 DefaultFloatDisplayFormat(), FloatFormatString()));
  RegisterParameter(mpDelayInMs.Get(), u"mpDelayInMs");
  RegisterParameter(mpReportLatency.Get(), u"mpReportLatency");
  UpdateElementName();
}

TPdcTestDelayDevice::~TPdcTestDelayDevice() = default;

}  // namespace velmora
