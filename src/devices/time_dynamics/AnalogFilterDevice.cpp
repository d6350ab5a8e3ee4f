/*
 * Holds the settings of a resonant filter and works out its response curve for display. The
 * constructor creates five parameters, gives three of them text converters and registers them all;
 * the circuit model is a separate observable member. ComputeResponse turns the current settings
 * into a mode and a cutoff with the two free functions at the end, which the audio side calls as
 * well, and then asks a temporary filter of the chosen model for its curve.
 */
#include "devices/time_dynamics/AnalogFilterDevice.h"

#include <algorithm>

#include "dsp/library/CurveTables.h"
#include "dsp/library/filters/VAFilters.h"
#include "model/devices/ParameterConverters.h"

namespace velmora {

namespace {

// The position in the list stands for the parameter's value, so the order must follow TType: 0, 1,
// 2.
TList<TString> AnalogFilterTypeNames() {
  TList<TString> names;
  for (const char16_t* name : {u"LowPass", u"BandPass", u"HighPass"}) {
    names.Append(TString(name));
  }
  return names;
}

// A template, because the three filter classes need to share no more than these two calls. The
// sample scale is the one the audio side gives its own filters.
template <typename TFilter>
void ComputeVAResponse(TFilter& filter, float* response, int32_t count) {
  filter.SetSampleScale(32767.0);
  filter.ComputeResponse(response, count);
}

}  // namespace

// The order must follow TModel, whose values run from 0 to 3.
void TAnalogFilterDevice::TModelNames::Names(TList<TString>& names) {
  for (const char16_t* name : {u"2P K35", u"2P Moog", u"4P Moog", u"4P Diode"}) {
    names.Append(TString(name));
  }
}

TString TAnalogFilterDevice::ClassDisplayName() { return TString(u"Analog Filter"); }

TAnalogFilterDevice::TAnalogFilterDevice()
    : TOversampledFilterDevice(ClassDisplayName()),
      mpType(NewFilterFrameParameter(u"Type", 0.0f, 2.0f, 0.0f, TFilterDeviceParameter::kStepped)),
      mpCutoff(NewFilterFrameParameter(u"Cutoff", 0.0f, 1.0f, 1.0f,
                                       TFilterDeviceParameter::kContinuousParameter)),
      mpResonance(NewFilterFrameParameter(u"Resonance", 0.0f, 1.0f, 0.125f,
                                          TFilterDeviceParameter::kContinuousParameter)),
      mpInertia(NewFilterFrameParameter(u"Inertia", 1.0f / 16384.0f, 1.0f / 128.0f, 1.0f / 128.0f,
                                        TFilterDeviceParameter::kContinuousParameter)),
      mpDrive(NewFilterFrameParameter(u"Drive", 0.0f, 1.0f, 0.0f,
                                      TFilterDeviceParameter::kContinuousParameter)),
      mModel(k2PoleK35) {
  mpType->SetValueConverter(new TEnumValueConverter<float>(AnalogFilterTypeNames()));
  // These ends are in kHz and match the 40 Hz and 18 kHz of AnalogFilterCutoffHz; changing one
  // without the other would make the text disagree with the sound.
  mpCutoff->SetValueConverter(new TFilterCutoffValueConverter(0.04f, 18.0f));
  mpInertia->SetValueConverter(new TInertiaValueConverter<float>());
  VELMORA_ADD_MEMBER(mModel, kMemberWritten | kMemberUndoable);
  RegisterParameter(mpType.Get(), u"mpType");
  RegisterParameter(mpCutoff.Get(), u"mpCutoff");
  RegisterParameter(mpResonance.Get(), u"mpResonance");
  RegisterParameter(mpInertia.Get(), u"mpInertia");
  RegisterParameter(mpDrive.Get(), u"mpDrive");
  RegisterViewOptions();
  UpdateElementName();
}

TAnalogFilterDevice::~TAnalogFilterDevice() = default;

void TAnalogFilterDevice::ComputeResponse(float* response, int32_t count) const {
  const int32_t type = WholeSettingOfValue(mpType->Value(), kHighPass);
  // After the clamp, the last branch below can only mean one of the two Moog models, which share a
  // filter class and differ in their mode.
  const int32_t model = std::clamp(mModel.Value(), int(k2PoleK35), int(k4PoleDiode));
  const int32_t mode = AnalogFilterMode(model, type);
  const double cutoff = AnalogFilterCutoffHz(mpCutoff->Value());
  const double resonance = std::min(double(mpResonance->Value()), 0.99);
  const double rate = ResponseSampleRate();
  if (model == k2PoleK35) {
    TVAKorg35Filter filter;
    filter.SetParameters(mode, cutoff, rate, resonance, 0.0);
    ComputeVAResponse(filter, response, count);
  } else if (model == k4PoleDiode) {
    TVARolandDiodeFilter filter;
    filter.SetParameters(cutoff, rate, resonance, 0.0);
    ComputeVAResponse(filter, response, count);
  } else {
    TVAMoogLadderFilter filter;
    filter.SetParameters(mode, cutoff, rate, resonance, 0.0);
    ComputeVAResponse(filter, response, count);
  }
}

double AnalogFilterCutoffHz(float value) { return 40.0 + 17960.0 * ExpCurveLookup(double(value)); }

// The type is clamped before it indexes a table: 7 is taken as 2, which gives mode 5 for the
// two-pole ladder and 1 for the four-pole one. The K35 model, and a model outside the enum, get
// the type itself as their mode.
int32_t AnalogFilterMode(int32_t model, int32_t type) {
  constexpr int32_t kTwoPoleLadder[] = {4, 9, 5};
  constexpr int32_t kFourPoleLadder[] = {0, 8, 1};
  type = std::clamp(type, int32_t(TAnalogFilterDevice::kLowPass),
                    int32_t(TAnalogFilterDevice::kHighPass));
  switch (model) {
    case TAnalogFilterDevice::k2PoleMoog: return kTwoPoleLadder[type];
    case TAnalogFilterDevice::k4PoleMoog: return kFourPoleLadder[type];
    case TAnalogFilterDevice::k4PoleDiode: return 0;
    default: return type;
  }
}

}  // namespace velmora
