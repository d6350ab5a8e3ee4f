#include "model/devices/SampleMixerDevice.h"

#include "foundation/product/ProductMacros.h"
#include "foundation/text/AudioValueConverters.h"

namespace velmora {

namespace {

// +3 dB as a linear gain, 1.4125375.
float MaximumVolume() { return DbToLinear(3.0f); }

TFilterDeviceParameter* NewPanning(const TString& name, int flags) {
  auto* pParameter = new TFilterDeviceParameter(name, TRange<float>{0.0f, 1.0f}, 0.5f,
                                                TFilterDeviceParameter::kContinuousParameter, 1,
                                                TFilterDeviceParameter::kDeviceOnly);
  pParameter->SetFlags(flags);
  pParameter->SetValueConverter(new TPanValueConverter());
  return pParameter;
}

TFilterDeviceParameter* NewVolume(const TString& name, int flags) {
  auto* pParameter = new TFilterDeviceParameter(name, TRange<float>{0.0f, MaximumVolume()}, 1.0f,
                                                TFilterDeviceParameter::kContinuousParameter, 0,
                                                TFilterDeviceParameter::kDeviceOnly);
  pParameter->SetFlags(flags);
  pParameter->SetValueConverter(new TVolumeValueConverter(0.0f, MaximumVolume()));
  return pParameter;
}

}  // namespace

TSampleMixerDevice::TSampleMixerDevice()
    : TEffectDevice(TString(u"InstrumentVolPan"), TString(), TString()),
      mpPanning(NewPanning(TString(u"Panning"), TFilterDeviceParameter::kDefaultFlags)),
      mpVolume(NewVolume(TString(u"Volume"), TFilterDeviceParameter::kDefaultFlags)),
      mpPostPanning(NewPanning(TString(u"Post Panning"), 0)),
      mpPostVolume(NewVolume(TString(u"Post Volume"), 0)) {
  SetCustomName(ExpandProductMacros(TString(u"Mixer")));
  RegisterParameter(mpPanning.Get(), u"mpPanning");
  RegisterParameter(mpVolume.Get(), u"mpVolume");
  RegisterParameter(mpPostPanning.Get(), u"mpPostPanning");
  RegisterParameter(mpPostVolume.Get(), u"mpPostVolume");
  IsActiveParameter()->SetFlags(0);
  UpdateElementName();
}

TSampleMixerDevice::~TSampleMixerDevice() = default;

}  // namespace velmora
