/*
 * Builds the document side that two filter devices share: four parameters are created in the
 * initializer list and then registered under their member names. A bank's name list passes through
 * the free helper first, and the result labels the values of the Type parameter.
 */
#include "devices/compatibility/FilterBankDevice.h"

#include "model/devices/ParameterConverters.h"

namespace velmora {

TList<TString> FilterBankTypeNamesFrom(const TList<TString>& bankNames) {
  TList<TString> names;
  // Starting at 1 drops the bank's type 0, so entry i names bank type i + 1: the Type default of 3
  // stands for bankNames[4]. A list with no entry or just one gives an empty result.
  for (int type = 1; type < bankNames.Count(); ++type) {
    names.Append(bankNames[type]);
  }
  return names;
}

TFilterBankEffectDevice::TFilterBankEffectDevice(const TCompatibilityDeviceRow& row,
                                                 const TList<TString>& typeNames)
    : TCompatibilityEffectDevice(row),
      mpCutoff(NewCompatibilityParameter(u"Cutoff", {0.0f, 127.0f}, 127.0f,
                                         TFilterDeviceParameter::kContinuousParameter)),
      mpResonance(NewCompatibilityParameter(u"Reso. / Q", {0.0f, 127.0f}, 0.0f,
                                            TFilterDeviceParameter::kContinuousParameter)),
      // Just below 1/256.
      mpInnertia(NewCompatibilityParameter(u"Inertia", {1.0f / 16384.0f, 1.0f / 128.0f}, 0.0039062f,
                                           TFilterDeviceParameter::kContinuousParameter)),
      mpType(NewCompatibilityParameter(u"Type", {0.0f, 19.0f}, 3.0f,
                                       TFilterDeviceParameter::kStepped)),
      mTypeGroup(0) {
  mpType->SetValueConverter(new TEnumValueConverter<float>(typeNames));
  RegisterParameter(mpCutoff.Get(), u"mpCutoff");
  RegisterParameter(mpResonance.Get(), u"mpResonance");
  RegisterParameter(mpInnertia.Get(), u"mpInnertia");
  RegisterParameter(mpType.Get(), u"mpType");
}

}  // namespace velmora
