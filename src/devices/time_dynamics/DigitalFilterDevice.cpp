/*
 * Holds the settings of a multi-design filter and translates them into design values.
 * DigitalFilterDesign turns raw parameter values into type, hertz, q and decibels, and the
 * DesignDigitalFilter overloads hand these to the filter classes, each with its own numbering of
 * the types. ComputeResponse uses that path to calculate a curve for display. Changes of model or
 * type pass through an observer that relabels the controls.
 */
#include "devices/time_dynamics/DigitalFilterDevice.h"

#include <algorithm>

#include "dsp/library/CurveTables.h"
#include "dsp/library/filters/BiquadFilters.h"
#include "dsp/library/filters/ButterworthFilters.h"
#include "dsp/library/filters/ChebyshevFilters.h"
#include "foundation/text/ValueText.h"
#include "model/devices/ParameterConverters.h"

namespace velmora {

namespace {

// The position in the list is the type's value, so the order has to match TType.
TList<TString> DigitalFilterTypeNames() {
  TList<TString> names;
  for (const char16_t* name : {u"LowPass", u"BandPass", u"BandStop", u"HighPass"}) {
    names.Append(TString(name));
  }
  return names;
}

// Maps the device's type order to the numbering TTptFilter expects; high-pass, 3 here, becomes 1
// there. The index is not checked, so the type must be 0 to 3, which DigitalFilterDesign ensures.
int32_t TptKindOfType(int32_t type) {
  constexpr int32_t kKinds[] = {0, 3, 4, 1};
  return kKinds[type];
}

// Low-pass, band-pass, band-stop, high-pass.
int32_t DesignKindOfType(int32_t type) {
  // The band types are 2 and 3 here but 3 and 4 for TTptFilter, so the two tables cannot be
  // exchanged. The index must again be 0 to 3.
  constexpr int32_t kKinds[] = {0, 2, 3, 1};
  return kKinds[type];
}

bool IsBandType(int32_t type) {
  return type == TDigitalFilterDevice::kBandPass || type == TDigitalFilterDevice::kBandStop;
}

}  // namespace

// Listed in the order of the TModel values, so a new model needs its name at the matching
// position.
void TDigitalFilterDevice::TModelNames::Names(TList<TString>& names) {
  for (const char16_t* name :
       {u"Biquad", u"Butterworth 4n", u"Butterworth 8n", u"Chebyshev 4n", u"Chebyshev 8n"}) {
    names.Append(TString(name));
  }
}

TString TDigitalFilterDevice::ClassDisplayName() { return TString(u"Digital Filter"); }

// Cutoff, Q and ripple are stored as 0 to 1 and get their units only in DigitalFilterDesign. The Q
// default of 0.125, for instance, is a design q of 0.5.
TDigitalFilterDevice::TDigitalFilterDevice()
    : TOversampledFilterDevice(ClassDisplayName()),
      mpType(NewFilterFrameParameter(u"Type", 0.0f, 3.0f, 0.0f, TFilterDeviceParameter::kStepped)),
      mpCutoff(NewFilterFrameParameter(u"Cutoff", 0.0f, 1.0f, 1.0f,
                                       TFilterDeviceParameter::kContinuousParameter)),
      mpQ(NewFilterFrameParameter(u"Q", 0.0f, 1.0f, 0.125f,
                                  TFilterDeviceParameter::kContinuousParameter)),
      mpRipple(NewFilterFrameParameter(u"Ripple", 0.0f, 1.0f, 0.0f,
                                       TFilterDeviceParameter::kContinuousParameter)),
      mpInertia(NewFilterFrameParameter(u"Inertia", 1.0f / 16384.0f, 1.0f / 128.0f, 1.0f / 128.0f,
                                        TFilterDeviceParameter::kContinuousParameter)),
      mModel(kBiquad) {
  mpType->SetValueConverter(new TEnumValueConverter<float>(DigitalFilterTypeNames()));
  mpCutoff->SetValueConverter(new TFilterCutoffValueConverter(0.02f, 20.0f));
  // This range has to agree with the ripple formula in DigitalFilterDesign, or the text would show
  // a different ripple from the one designed.
  mpRipple->SetValueConverter(
      new TValueConverter<float>(TRange<float>{0.01f, 12.0f}, TString(u"dB"), TString(),
                                 DefaultFloatDisplayFormat(), FloatFormatString()));
  mpInertia->SetValueConverter(new TInertiaValueConverter<float>());
  // The model is an observable member rather than a parameter, so it is added separately from the
  // RegisterParameter calls.
  VELMORA_ADD_MEMBER(mModel, kMemberWritten | kMemberUndoable);
  RegisterParameter(mpType.Get(), u"mpType");
  RegisterParameter(mpCutoff.Get(), u"mpCutoff");
  RegisterParameter(mpQ.Get(), u"mpQ");
  RegisterParameter(mpRipple.Get(), u"mpRipple");
  RegisterParameter(mpInertia.Get(), u"mpInertia");
  RegisterViewOptions();
  UpdateElementName();
  mModel.AddObserver(this, &TDigitalFilterDevice::OnModelOrTypeChanged);
  mpType->GuiValueObservable().AddObserver(this, &TDigitalFilterDevice::OnModelOrTypeChanged);
  // The observer reacts only to later changes, so the first labels are set by a direct call.
  UpdateParameterNames();
}

TDigitalFilterDevice::~TDigitalFilterDevice() = default;

void TDigitalFilterDevice::OnModelOrTypeChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) {
    UpdateParameterNames();
  }
}

// Q is void only for a Butterworth low-pass or high-pass; switching the same model to band-pass
// brings the label back. Ripple is named for the two Chebyshev models alone.
void TDigitalFilterDevice::UpdateParameterNames() {
  const int32_t type = WholeSettingOfValue(mpType->GuiValueObservable().Value(), kHighPass);
  const int32_t model = DigitalFilterModelOfValue(mModel.Value());
  const bool butterworth = model == kButterworth4 || model == kButterworth8;
  const bool chebyshev = model == kChebyshev4 || model == kChebyshev8;
  mpQ->DisplayNameObservable() = TString(!IsBandType(type) && butterworth ? u"(void)" : u"Q");
  mpRipple->DisplayNameObservable() = TString(chebyshev ? u"Ripple" : u"(void)");
}

// Designs a fresh local filter on each call, so drawing a curve does not disturb the state of a
// filter that is processing audio.
void TDigitalFilterDevice::ComputeResponse(float* response, int32_t count) const {
  const TDigitalFilterDesign design = DigitalFilterDesign(
      mpType->Value(), mpCutoff->Value(), mpQ->Value(), mpRipple->Value(), ResponseSampleRate());
  switch (DigitalFilterModelOfValue(mModel.Value())) {
    case kBiquad: {
      TTptFilter filter;
      DesignDigitalFilter(filter, design);
      filter.ComputeResponse(response, count);
      break;
    }
    case kButterworth4: {
      TButterworth4Filter filter;
      DesignDigitalFilter(filter, design);
      filter.ComputeResponse(response, count);
      break;
    }
    case kButterworth8: {
      TButterworth8Filter filter;
      DesignDigitalFilter(filter, design);
      filter.ComputeResponse(response, count);
      break;
    }
    case kChebyshev4: {
      TChebyshevFilter<4> filter;
      DesignDigitalFilter(filter, design);
      filter.ComputeResponse(response, count, design.mRate);
      break;
    }
    // The model is clamped to the enum's range, so only kChebyshev8 arrives here.
    default: {
      TChebyshevFilter<8> filter;
      DesignDigitalFilter(filter, design);
      filter.ComputeResponse(response, count, design.mRate);
      break;
    }
  }
}

// Examples: a q of 0.125 gives 0.5, and a ripple of 0.5 gives 11.99 * 0.5 + 0.01 = 6.005 dB. The
// braces fill TDigitalFilterDesign by position, so reordering its fields means reordering these
// values too.
TDigitalFilterDesign DigitalFilterDesign(float type, float cutoff, float q, float ripple,
                                         double rate) {
  return {WholeSettingOfValue(type, TDigitalFilterDevice::kHighPass),
          20.0 + 19980.0 * ExpCurveLookup(double(cutoff)), rate, 4.0 * double(q),
          11.99 * double(ripple) + 0.01};
}

// Out-of-range numbers go to the nearest model: -1 becomes kBiquad and 7 becomes kChebyshev8.
int32_t DigitalFilterModelOfValue(int value) {
  return std::clamp(value, int(TDigitalFilterDevice::kBiquad),
                    int(TDigitalFilterDevice::kChebyshev8));
}

void DesignDigitalFilter(TTptFilter& filter, const TDigitalFilterDesign& design) {
  // The ripple is not passed on for this design; the last argument stays 0.0.
  filter.Design(TptKindOfType(design.mType), design.mCutoff, design.mRate, design.mQ, 0.0);
}

template <int32_t kSections>
void DesignDigitalFilter(TButterworthCascade<kSections>& filter,
                         const TDigitalFilterDesign& design) {
  filter.Design(DesignKindOfType(design.mType), design.mCutoff, design.mRate, design.mQ, 0.0);
}

template <int32_t kPoles>
void DesignDigitalFilter(TChebyshevFilter<kPoles>& filter, const TDigitalFilterDesign& design) {
  // Only the Chebyshev filters receive the ripple from the design.
  filter.Design(DesignKindOfType(design.mType), design.mCutoff, design.mRate, design.mQ,
                design.mRipple);
}

// The template bodies live in this source file, so other sources can link only to the sizes
// instantiated here. Another section or pole count needs its own line.
template void DesignDigitalFilter(TButterworthCascade<2>& filter,
                                  const TDigitalFilterDesign& design);
template void DesignDigitalFilter(TButterworthCascade<4>& filter,
                                  const TDigitalFilterDesign& design);
template void DesignDigitalFilter(TChebyshevFilter<4>& filter, const TDigitalFilterDesign& design);
template void DesignDigitalFilter(TChebyshevFilter<8>& filter, const TDigitalFilterDesign& design);

}  // namespace velmora
