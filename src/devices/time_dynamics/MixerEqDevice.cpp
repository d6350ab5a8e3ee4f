/*
 * Builds the model of a three-band equaliser: low, mid and high gains, a mid frequency, a mid Q,
 * and two options for input mode and graph range. Small factories make the parameters and their
 * converters, and the constructor then adds the options as members and registers the parameters.
 * No audio is computed here; the audio side observes the parameters and the input mode.
 */
#include "devices/time_dynamics/MixerEqDevice.h"

#include "foundation/text/ValueText.h"

namespace velmora {

namespace {

TFilterDeviceParameter* NewMixerEqGain(const char16_t* name,
                                       const TPtr<TValueConverter<float>>& converter) {
  TFilterDeviceParameter* pGain = new TFilterDeviceParameter(
      TString(name), TRange<float>{-18.0f, 18.0f}, 0.0f,
      TFilterDeviceParameter::kContinuousParameter, 1, TFilterDeviceParameter::kMixerAndDevice);
  // Takes a shared converter, unlike the mid helper below, which is handed a new one for each
  // parameter.
  pGain->SetValueConverter(converter);
  return pGain;
}

TFilterDeviceParameter* NewMixerEqMid(const char16_t* name, float defaultValue,
                                      TValueConverter<float>* converter) {
  TFilterDeviceParameter* pMid = new TFilterDeviceParameter(
      TString(name), TRange<float>{0.0f, 1.0f}, defaultValue,
      TFilterDeviceParameter::kContinuousParameter, 0, TFilterDeviceParameter::kDeviceOnly);
  // The converter's range may differ from the parameter's 0 .. 1. For the mid frequency it is 400
  // .. 3400, so the default 0.6 reads as 400 + 0.6 * 3000 = 2200 Hz.
  pMid->SetValueConverter(converter);
  return pMid;
}

TPtr<TValueConverter<float>> NewMixerEqGainConverter() {
  TPtr<TValueConverter<float>> pConverter(
      new TValueConverter<float>(TRange<float>{-18.0f, 18.0f}, TString(u"dB"), TString(),
                                 DefaultFloatDisplayFormat(), FloatFormatString()));
  // These steps apply to all three gains at once, because they share this one converter.
  pConverter->SetSteps(0.1f, 1.0f);
  return pConverter;
}

TValueConverter<float>* NewMixerEqFrequencyConverter() {
  // "%0.f" has no digits after its point, so the text shows whole hertz.
  auto* pConverter = new TValueConverter<float>(TRange<float>{400.0f, 3400.0f}, TString(u"Hz"),
                                                TString(), TString(u"%0.f"), FloatFormatString());
  pConverter->SetSteps(10.0f, 100.0f);
  return pConverter;
}

}  // namespace

void TMixerEqDevice::TInputModeNames::Names(TList<TString>& names) {
  // The order must follow TInputMode, whose values 0, 1 and 2 stand for these names.
  for (const char16_t* name : {u"L", u"R", u"L+R"}) {
    names.Append(TString(name));
  }
}

TString TMixerEqDevice::ClassDisplayName() { return TString(u"Mixer EQ"); }

TMixerEqDevice::TMixerEqDevice()
    : TEffectDevice(ClassDisplayName(), ClassDisplayName(), TString()),
      mInputMode(kLeftPlusRight),
      mMaxVisualizedGain(18.0f) {
  // Held in a TPtr while it is handed to three parameters, so it lives on whichever of them goes
  // first.
  const TPtr<TValueConverter<float>> pGainConverter = NewMixerEqGainConverter();
  mpLowGain = NewMixerEqGain(u"Low Gain", pGainConverter);
  mpMidGain = NewMixerEqGain(u"Mid Gain", pGainConverter);
  mpMidFreq = NewMixerEqMid(u"Mid Freq.", 0.6f, NewMixerEqFrequencyConverter());
  mpMidQ =
      NewMixerEqMid(u"Mid Q", 0.5f,
                    new TValueConverter<float>(TRange<float>{0.0f, 1.0f}, TString(), TString(),
                                               DefaultFloatDisplayFormat(), FloatFormatString()));
  mpHiGain = NewMixerEqGain(u"Hi Gain", pGainConverter);
  VELMORA_ADD_MEMBER(mInputMode, kMemberWritten | kMemberUndoable);
  VELMORA_ADD_MEMBER(mMaxVisualizedGain, kMemberWritten | kMemberUndoable);
  RegisterParameter(mpLowGain.Get(), u"mpLowGain");
  RegisterParameter(mpMidGain.Get(), u"mpMidGain");
  RegisterParameter(mpMidFreq.Get(), u"mpMidFreq");
  RegisterParameter(mpMidQ.Get(), u"mpMidQ");
  RegisterParameter(mpHiGain.Get(), u"mpHiGain");
  // The input mode is an option and not a registered parameter, so it has to be observed
  // explicitly for a change to count like a parameter's.
  ObserveParameterValue(mInputMode);
  UpdateElementName();
}

TMixerEqDevice::~TMixerEqDevice() = default;

void TMixerEqDevice::ResetOptions() {
  // Repeats the constructor's start values; change both together. The gains, frequency and Q are
  // not touched here.
  mInputMode.SetEnumValue(kLeftPlusRight);
  mMaxVisualizedGain = 18.0f;
}

}  // namespace velmora
