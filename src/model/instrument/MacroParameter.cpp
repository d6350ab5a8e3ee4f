/*
 * Sets up a macro as a continuous parameter from 0 to 100 that starts in the middle, and blanks
 * its name before loading.
 */
#include "model/instrument/MacroParameter.h"

namespace velmora {

TMacroParameter::TMacroParameter(const TString& name)
    : TFilterDeviceParameter(name, TRange<float>{0.0f, 100.0f}, 50.0f, kContinuousParameter, 0,
                             kDeviceOnly) {
  SetAppliesImmediately(1);
  RegisterName();
  UpdateElementName();
}

TMacroParameter::~TMacroParameter() = default;

void TMacroParameter::LoadingBegins() { DisplayNameObservable().SetValue(TString()); }

}  // namespace velmora
