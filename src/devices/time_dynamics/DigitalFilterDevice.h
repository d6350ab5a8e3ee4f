#pragma once

#include <cstdint>

#include "devices/time_dynamics/FilterFrameDevice.h"

namespace velmora {

template <int32_t kSections>
class TButterworthCascade;
template <int32_t kPoles>
class TChebyshevFilter;
class TTptFilter;

// "Digital Filter": a linear filter of five designs and four responses
// with a Q, a passband ripple for the Chebyshev designs, a glide
// ("Inertia") and oversampling. "Q" and "Ripple" are relabelled "(void)"
// where the design leaves them unused.
class TDigitalFilterDevice : public TOversampledFilterDevice {
 public:
  enum TModel : int {
    kBiquad = 0,
    kButterworth4 = 1,
    kButterworth8 = 2,
    kChebyshev4 = 3,
    kChebyshev8 = 4,
  };
  struct TModelNames {
    static void Names(TList<TString>& names);
  };
  using TObservableModel = TObservableEnum<TModel, TModelNames>;

  enum TType : int32_t { kLowPass = 0, kBandPass = 1, kBandStop = 2, kHighPass = 3 };

  TDigitalFilterDevice();
  ~TDigitalFilterDevice() override;

  static TString ClassDisplayName();

  // The linear magnitude of the current setting at count frequencies
  // spaced logarithmically from 20 Hz to 20 kHz. For views.
  void ComputeResponse(float* response, int32_t count) const;
  // Names "Q" and "Ripple" for the current model and type.
  void UpdateParameterNames();

  TPtr<TFilterDeviceParameter> mpType;
  TPtr<TFilterDeviceParameter> mpCutoff;
  TPtr<TFilterDeviceParameter> mpQ;
  TPtr<TFilterDeviceParameter> mpRipple;
  TPtr<TFilterDeviceParameter> mpInertia;
  TObservableModel mModel;

 private:
  void OnModelOrTypeChanged(TObservable* sender, TNotificationKind kind);
};

// What one design of the device's filter takes, in the designs' units.
struct TDigitalFilterDesign {
  int32_t mType;
  double mCutoff;
  double mRate;
  double mQ;
  double mRipple;
};

// From the parameters' values: the type rounded and held to 0 .. 3, the
// cutoff 20 Hz .. 20 kHz on the exponential curve, q = 4 Q and the ripple
// 0.01 .. 12 dB.
TDigitalFilterDesign DigitalFilterDesign(float type, float cutoff, float q, float ripple,
                                         double rate);
int32_t DigitalFilterModelOfValue(int value);

// Each designs its filter for the type with the design's values.
void DesignDigitalFilter(TTptFilter& filter, const TDigitalFilterDesign& design);
template <int32_t kSections>
void DesignDigitalFilter(TButterworthCascade<kSections>& filter,
                         const TDigitalFilterDesign& design);
template <int32_t kPoles>
void DesignDigitalFilter(TChebyshevFilter<kPoles>& filter, const TDigitalFilterDesign& design);

}  // namespace velmora
