/*
 * Defines a compressor's parameters, reads their values from the old untagged file layout, and
 * translates the threshold between its stored form and dB text. The threshold is stored as the
 * base-2 logarithm of a sample-unit amplitude, so the default, the display and the typed input all
 * go through that scale. The constructor builds the parameters, attaches the converters and then
 * registers each parameter by member name.
 */
#include "devices/time_dynamics/CompressorDevice.h"

#include <cmath>
#include <limits>

#include "foundation/text/AudioValueConverters.h"
#include "foundation/text/ValueText.h"
#include "model/devices/LegacyChunks.h"
#include "model/devices/ParameterConverters.h"

namespace velmora {

namespace {

// log2 in the single precision the threshold's values were made with.
float CompressorLog2(float amplitude) { return std::log(amplitude) * 1.442695f; }

TFilterDeviceParameter* NewCompressorParameter(const char16_t* name, float min, float max,
                                               float defaultValue, int visualization) {
  return new TFilterDeviceParameter(TString(name), TRange<float>{min, max}, defaultValue,
                                    TFilterDeviceParameter::kContinuousParameter, 0, visualization);
}

// The lower end is 0.001 ms, the same as the minimum of Attack and Release, so a time of zero is
// outside both ranges.
TValueConverter<float>* NewMsConverter(float max, float smallStep, float largeStep) {
  auto* pConverter =
      new TValueConverter<float>(TRange<float>{0.001f, max}, TString(u"ms"), TString(),
                                 DefaultFloatDisplayFormat(), FloatFormatString());
  pConverter->SetSteps(smallStep, largeStep);
  return pConverter;
}

}  // namespace

TString TCompressorDevice::ClassDisplayName() { return TString(u"Compressor"); }

// The threshold's default is -20 dB: a gain of 0.1 times 32767 is 3276.7, whose base-2 logarithm
// is about 11.68. The makeup default of 1.4125376 is +3 dB.
TCompressorDevice::TCompressorDevice()
    : TEffectDevice(ClassDisplayName(), ClassDisplayName(), TString()),
      mpLogThreshold(NewCompressorParameter(u"Threshold", 0.0f, 15.0f,
                                            CompressorLog2(float(DecibelsToGain(-20.0)) * 32767.0f),
                                            TFilterDeviceParameter::kDeviceOnly)),
      mpRatio(
          NewCompressorParameter(u"Ratio", 1.0f, 16.0f, 2.0f, TFilterDeviceParameter::kDeviceOnly)),
      mpAttack(NewCompressorParameter(u"Attack", 0.001f, 10.0f, 0.1f,
                                      TFilterDeviceParameter::kDeviceOnly)),
      mpRelease(NewCompressorParameter(u"Release", 0.001f, 100.0f, 10.0f,
                                       TFilterDeviceParameter::kDeviceOnly)),
      mpGain(NewCompressorParameter(u"Makeup", 0.0f, 6.0f, 1.4125376f,
                                    TFilterDeviceParameter::kMixerAndDevice)) {
  mpLogThreshold->SetValueConverter(new TCompressorThresholdValueConverter());
  // The top of the range reads "LIMIT" instead of a number; the audio side likewise treats a ratio
  // of 16 as a limiter.
  mpRatio->SetValueConverter(new TSpecialValueValueConverter<float>(
      TRange<float>{1.0f, 16.0f}, TString(u":1"), TString(), 16.0f, TString(u"LIMIT"),
      DefaultFloatDisplayFormat(), FloatFormatString()));
  mpAttack->SetValueConverter(NewMsConverter(10.0f, 0.1f, 1.0f));
  mpRelease->SetValueConverter(NewMsConverter(100.0f, 1.0f, 10.0f));
  mpGain->SetValueConverter(new TVolumeValueConverter(0.0f, 6.0f));
  RegisterParameter(mpLogThreshold.Get(), u"mpLogThreshold");
  RegisterParameter(mpRatio.Get(), u"mpRatio");
  RegisterParameter(mpAttack.Get(), u"mpAttack");
  RegisterParameter(mpRelease.Get(), u"mpRelease");
  RegisterParameter(mpGain.Get(), u"mpGain");
  UpdateElementName();
}

TCompressorDevice::~TCompressorDevice() = default;

void TCompressorDevice::ReadLegacyChunk(TFile& file) {
  SetIsActive(ReadLegacyChunkByte(file) != 0);
  SkipLegacyChunkBytes(file, 1);
  // Older files held values outside the ranges (a negative attack sends
  // the follower's coefficients above 1): they are taken at the ends.
  for (TFilterDeviceParameter* pParameter :
       {mpLogThreshold.Get(), mpRatio.Get(), mpAttack.Get(), mpRelease.Get(), mpGain.Get()}) {
    // The list above is in file order and each pass consumes one float, so reordering it would
    // hand values to the wrong parameters.
    SetFromLegacyChunk(*pParameter, ReadLegacyChunkFloat(file));
  }
}

// ---- threshold text

TCompressorThresholdValueConverter::TCompressorThresholdValueConverter()
    : TValueConverter<float>(TRange<float>{0.0f, 1.0f}, TString(u"dB"), TString(),
                             DefaultFloatDisplayFormat(), FloatFormatString()) {
  // The 0 .. 1 range given to the base plays no part in ToString or FromString below, which work
  // on the base-2 level itself and ignore their range argument.
  SetSteps(0.01f, 0.1f);
}

TString TCompressorThresholdValueConverter::ToString(float value,
                                                     const TRange<float>& range) const {
  // One unit of value is a factor of two in amplitude, about 6.02 dB: lowering the level from
  // 11.68 to 10.68 turns -20 dB into about -26 dB.
  const float amplitude = std::exp2(value) * kFullScaleFactor;
  double level = -200.0;
  if (amplitude == 1.0f) {
    level = 0.0;
  } else if (amplitude > 1e-12f) {
    // An amplitude too small for the logarithm keeps the -200 set above; a value of minus infinity
    // gives amplitude 0 and ends there.
    level = 20.0 * std::log10(double(amplitude));
  }
  TString text = mPrefix;
  text.Append(FormatDoubleValue(level, TString(u"%.2f")));
  AppendUnit(text);
  return text;
}

bool TCompressorThresholdValueConverter::FromString(float& value, const TString& text,
                                                    const TRange<float>& range) const {
  TString number = text;
  if (!mPrefix.IsEmpty()) number.RemoveFirstNoCase(mPrefix);
  float db = 0.0f;
  // Text without a readable number returns false and leaves value untouched.
  if (!StringToFloat(db, number, TString(u"%f"))) return false;
  // Typing -20 gives 0.1, then 3276.7, then about 11.68. The result is not clamped here: +6 dB
  // gives about 16, above the parameter's maximum of 15.
  const float amplitude = db > -200.0f ? float(DecibelsToGain(double(db))) : 0.0f;
  value = amplitude > 0.0f ? CompressorLog2(amplitude * 32767.0f)
                           : -std::numeric_limits<float>::infinity();
  return true;
}

}  // namespace velmora
