/*
 * Creates the sample mixer's panning and volume parameters with their ranges, defaults, flags and
 * value converters. The constructor makes both pairs first and then registers each parameter under
 * its member name; the pairs differ in their flags, with zero for the post pair. The helpers
 * return the parameter they set up, so they can be used inside the member initializers.
 */
#include "model/devices/SampleMixerDevice.h"

#include "foundation/product/ProductMacros.h"
#include "foundation/text/AudioValueConverters.h"

namespace velmora {

namespace {

TFilterDeviceParameter* NewVolume(const TString& name, int flags) {
  // The default 1.0 is unity gain, 0 dB, which leaves 3 dB of boost above it.
  return SetUpMixerVolume(
      new TFilterDeviceParameter(name, TRange<float>{0.0f, MixerMaximumVolume()}, 1.0f,
                                 TFilterDeviceParameter::kContinuousParameter, 0,
                                 TFilterDeviceParameter::kDeviceOnly),
      flags);
}

}  // namespace

float MixerMaximumVolume() { return DbToLinear(3.0f); }

TFilterDeviceParameter* NewMixerPanning(const TString& name, int flags) {
  // The default 0.5 is the middle of the range, so neither side is favoured.
  auto* pParameter = new TFilterDeviceParameter(name, TRange<float>{0.0f, 1.0f}, 0.5f,
                                                TFilterDeviceParameter::kContinuousParameter, 1,
                                                TFilterDeviceParameter::kDeviceOnly);
  pParameter->SetFlags(flags);
  pParameter->SetValueConverter(new TPanValueConverter());
  return pParameter;
}

TFilterDeviceParameter* SetUpMixerVolume(TFilterDeviceParameter* volume, int flags) {
  volume->SetFlags(flags);
  // The converter must span the same limits as the parameter's own range; both take their upper
  // end from MixerMaximumVolume.
  volume->SetValueConverter(new TVolumeValueConverter(0.0f, MixerMaximumVolume()));
  return volume;
}

TSampleMixerDevice::TSampleMixerDevice()
    : TEffectDevice(TString(u"InstrumentVolPan"), TString(), TString()),
      mpPanning(NewMixerPanning(TString(u"Panning"), TFilterDeviceParameter::kDefaultFlags)),
      mpVolume(NewVolume(TString(u"Volume"), TFilterDeviceParameter::kDefaultFlags)),
      mpPostPanning(NewMixerPanning(TString(u"Post Panning"), 0)),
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
