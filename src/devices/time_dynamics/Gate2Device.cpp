/*
 * Builds the parameters of a gate and ducker, gives them their ranges, defaults and text
 * converters, and registers them with the device. The parameters must exist and have their
 * converters before the constructor registers them, so the work runs in that order. The audio side
 * writes the level values here and the view reads them, through relaxed atomics and without a
 * lock.
 */
#include "devices/time_dynamics/Gate2Device.h"

#include "document/nodes/SerializableProxy.h"
#include "dsp/library/filters/FilterBank2Texts.h"
#include "foundation/text/AudioValueConverters.h"
#include "foundation/text/ValueText.h"
#include "model/devices/ParameterConverters.h"

namespace velmora {

namespace {

TFilterDeviceParameter* NewGateParameter(const char16_t* name, float min, float max,
                                         float defaultValue,
                                         int kind = TFilterDeviceParameter::kContinuousParameter) {
  return new TFilterDeviceParameter(TString(name), TRange<float>{min, max}, defaultValue, kind, 0,
                                    TFilterDeviceParameter::kDeviceOnly);
}

// Returns a new converter that the caller must hand on, here straight to SetValueConverter. Values
// show two decimals, so the shortest attack of 0.01 ms is still visible.
TValueConverter<float>* NewGateMsConverter(float min, float max) {
  auto* pConverter = new TValueConverter<float>(TRange<float>{min, max}, TString(u"ms"), TString(),
                                                TString(u"%.2f"), FloatFormatString());
  pConverter->SetSteps(1.0f, 10.0f);
  return pConverter;
}

}  // namespace

// The position in the list is the parameter value: the audio side treats 0 as gate and 1 as duck,
// so reordering the names would mislabel the modes.
void Gate2TypeNames(TList<TString>& names) {
  names.Append(TString(u"Gate"));
  names.Append(TString(u"Duck"));
}

// Value 0 makes the audio side detect on the average of both channels, value 1 on each channel by
// itself.
void Gate2MixModeNames(TList<TString>& names) {
  names.Append(TString(u"Mono"));
  names.Append(TString(u"Stereo"));
}

TString TGate2Device::ClassDisplayName() { return TString(u"Gate 2"); }
TString TGate2Device::ClassFamilyName() { return DeviceNameStringGate(); }

TGate2Device::TGate2Device()
    : TEffectDevice(ClassDisplayName(), ClassFamilyName(), TString()),
      mpThreshold(NewGateParameter(u"Threshold", -60.0f, 0.0f, -18.0f)),
      mpAttack(NewGateParameter(u"Attack", 0.01f, 200.0f, 1.0f)),
      mpHold(NewGateParameter(u"Hold", 0.0f, 250.0f, 20.0f)),
      mpRelease(NewGateParameter(u"Release", 5.0f, 1500.0f, 100.0f)),
      mpFloor(NewGateParameter(u"Floor", 0.0f, 1.0f, 0.0f)),
      mListenToSideChain(false),
      mpSideChainHpFreq(NewGateParameter(u"HighPass", 0.0f, 127.0f, 0.0f)),
      mpSideChainLpFreq(NewGateParameter(u"LowPass", 0.0f, 127.0f, 127.0f)),
      mpType(NewGateParameter(u"Type", 0.0f, 1.0f, 0.0f, TFilterDeviceParameter::kStepped)),
      mpMixMode(NewGateParameter(u"MixMode", 0.0f, 1.0f, 1.0f, TFilterDeviceParameter::kStepped)) {
  // The limits given to these converters repeat the parameter ranges in the initialiser list, so a
  // changed range has to be changed in both places.
  auto* pThreshold =
      new TValueConverter<float>(TRange<float>{-60.0f, 0.0f}, TString(u"dB"), TString(),
                                 DefaultFloatDisplayFormat(), FloatFormatString());
  pThreshold->SetSteps(1.0f, 3.0f);
  mpThreshold->SetValueConverter(pThreshold);
  mpAttack->SetValueConverter(NewGateMsConverter(0.01f, 200.0f));
  mpHold->SetValueConverter(NewGateMsConverter(0.0f, 250.0f));
  mpRelease->SetValueConverter(NewGateMsConverter(5.0f, 1500.0f));
  // The floor is stored as a linear gain from 0 to 1; the converter affects its text, and the
  // audio side uses the number directly.
  mpFloor->SetValueConverter(new TVolumeValueConverter(0.0f, 1.0f));
  // Both side chain cutoffs share this one converter, so a change to its settings would show in
  // both.
  const TPtr<TValueConverter<float>> pFrequency = FilterBank2CutoffConverter(3);
  mpSideChainHpFreq->SetValueConverter(pFrequency);
  mpSideChainLpFreq->SetValueConverter(pFrequency);
  TList<TString> types;
  Gate2TypeNames(types);
  mpType->SetValueConverter(new TEnumValueConverter<float>(types));
  TList<TString> mixModes;
  Gate2MixModeNames(mixModes);
  mpMixMode->SetValueConverter(new TEnumValueConverter<float>(mixModes));
  // The registered name is the member name, which differs from the parameter's own title:
  // "mpSideChainHpFreq" belongs to the parameter titled "HighPass".
  RegisterParameter(mpThreshold.Get(), u"mpThreshold");
  RegisterParameter(mpAttack.Get(), u"mpAttack");
  RegisterParameter(mpHold.Get(), u"mpHold");
  RegisterParameter(mpRelease.Get(), u"mpRelease");
  RegisterParameter(mpFloor.Get(), u"mpFloor");
  VELMORA_ADD_MEMBER(mListenToSideChain, kMemberWritten | kMemberUndoable);
  // Listening changes what comes out, as a parameter does.
  ObserveParameterValue(mListenToSideChain);
  RegisterParameter(mpSideChainHpFreq.Get(), u"mpSideChainHpFreq");
  RegisterParameter(mpSideChainLpFreq.Get(), u"mpSideChainLpFreq");
  RegisterParameter(mpType.Get(), u"mpType");
  RegisterParameter(mpMixMode.Get(), u"mpMixMode");
  UpdateElementName();
}

TGate2Device::~TGate2Device() = default;

// The two loads are independent, so a reader may get the left level of one block with the right
// level of the next.
void TGate2Device::GatedLevels(float& left, float& right) const {
  left = mGatedLevels[0].load(std::memory_order_relaxed);
  right = mGatedLevels[1].load(std::memory_order_relaxed);
}

void TGate2Device::SetGatedLevels(float left, float right) {
  mGatedLevels[0].store(left, std::memory_order_relaxed);
  mGatedLevels[1].store(right, std::memory_order_relaxed);
}

}  // namespace velmora
