#pragma once

#include <cstdint>

#include "devices/compatibility/CompatibilityFrame.h"
#include "foundation/text/ValueConverter.h"

namespace velmora {

template <int32_t kSections>
class TButterworthCascade;
class TButterworth4Filter;
class TButterworth8Filter;
class TFourPoleFilter;
class TRbjBiquad;

// What one design of the device's filter takes: the type (0 .. 5), the
// frequency in Hz, the rate, the Q value and the gain in dB.
struct TFilter3Design {
  int32_t mType;
  double mFrequency;
  double mRate;
  float mQ;
  double mGain;
};

// "Filter 3": six filter types computed by one of four filter models, with
// a frequency on an exponential scale, a Q, a shelf gain and an inertia
// that smooths all three.
class TFilter3Device : public TCompatibilityEffectDevice {
 public:
  enum TFilterModel : int {
    kRbjBiquad = 0,
    kFourPole = 1,
    kButterworth4 = 2,
    kButterworth8 = 3,
  };
  struct TFilterModelNames {
    static void Names(TList<TString>& names);
  };
  using TObservableFilterModel = TObservableEnum<TFilterModel, TFilterModelNames>;

  enum TType : int32_t {
    kLowPass = 0,
    kHighShelf = 1,
    kBandPass = 2,
    kBandStop = 3,
    kLowShelf = 4,
    kHighPass = 5,
  };

  TFilter3Device();
  ~TFilter3Device() override;

  static TString ClassDisplayName();
  static TString ClassFamilyName();

  // "Init Parameters": the first model and the graph's range of 18 dB.
  void ResetOptions() override;

  // The response graph's decibel range, kept by its editor; not saved.
  float ResponseRange() const { return mResponseRange; }
  void SetResponseRange(float decibels) { mResponseRange = decibels; }

  // Names, converters of Frequency, Q and Gain for the type and model.
  void Relabel();
  TObservable& RelabelBang() { return mRelabelBang; }

  // Each designs the filter of its model from the device's current values
  // at the running engine's rate (44100 Hz without one), for the editor's
  // response graph.
  void ComputeRbjResponse(TRbjBiquad& filter) const;
  void ComputeFourPoleResponse(TFourPoleFilter& filter) const;
  void ComputeButterworth4Response(TButterworth4Filter& filter) const;
  void ComputeButterworth8Response(TButterworth8Filter& filter) const;
  TFilter3Design CurrentDesign() const;

  TPtr<TFilterDeviceParameter> mpType;
  // 0 .. 1 on the exponential curve up to 22050 Hz.
  TPtr<TFilterDeviceParameter> mpFrequency;
  TPtr<TFilterDeviceParameter> mpQ;
  TPtr<TFilterDeviceParameter> mpGain;
  TPtr<TFilterDeviceParameter> mpInertia;
  TObservableFilterModel mModel;

 private:
  void OnTypeOrModelChanged(TObservable* sender, TNotificationKind kind);

  float mResponseRange = 18.0f;
  TObservableBang mRelabelBang;
};

// ---- the conversions the audio side and the response designers share

// Rounded half away from zero, held to 0 .. 5.
int32_t Filter3TypeOfValue(float value);
// Held to 0 .. 3.
int32_t Filter3ModelOfValue(int value);
// The Frequency value in Hz.
double Filter3FrequencyHz(float value);
// The kind each model's filter gets for a type.
int32_t Filter3RbjKind(int32_t type);
int32_t Filter3FourPoleKind(int32_t type);
int32_t Filter3ButterworthKind(int32_t type);
// The q each model's filter gets for a Q value, and back.
double Filter3RbjQ(int32_t rbjKind, double value);
double Filter3RbjQInverse(int32_t rbjKind, double q);
double Filter3FourPoleQ(float value);
double Filter3ButterworthQ(int32_t butterworthKind, double value);
double Filter3ButterworthQInverse(int32_t butterworthKind, double q);
// The Inertia value as the ramps' speed per sample.
float Filter3InertiaSpeed(float inertia);

// Designs a model's filter with the kind and q mapping of that model.
void DesignFilter3(TRbjBiquad& filter, const TFilter3Design& design);
void DesignFilter3(TFourPoleFilter& filter, const TFilter3Design& design);
template <int32_t kSections>
void DesignFilter3(TButterworthCascade<kSections>& filter, const TFilter3Design& design);
extern template void DesignFilter3(TButterworthCascade<2>& filter, const TFilter3Design& design);
extern template void DesignFilter3(TButterworthCascade<4>& filter, const TFilter3Design& design);

// ---- its value converters

// kHz on the exponential curve (100^x - 1) / 99 over the display range,
// 0 .. 22.05 unless given.
class TFilter3CutoffValueConverter : public TValueConverter<float> {
 public:
  explicit TFilter3CutoffValueConverter(const TRange<float>& displayRange = {0.0f, 22.05f});
  TString ToString(float value, const TRange<float>& range) const override;
  bool FromString(float& value, const TString& text, const TRange<float>& range) const override;
};

// The q a Q value designs, 0 .. 14; typed q values map back, held to
// 0 .. 14.
class TFilter3QValueConverter : public TValueConverter<float> {
 public:
  using TMapping = double (*)(int32_t kind, double value);
  TFilter3QValueConverter(int32_t kind, TMapping mapping, TMapping inverse);
  int32_t Kind() const { return mKind; }
  TString ToString(float value, const TRange<float>& range) const override;
  bool FromString(float& value, const TString& text, const TRange<float>& range) const override;

 private:
  int32_t mKind;
  TMapping mMapping;
  TMapping mInverse;
};

class TFilter3BiquadRbjQValueConverter : public TFilter3QValueConverter {
 public:
  explicit TFilter3BiquadRbjQValueConverter(int32_t rbjKind)
      : TFilter3QValueConverter(rbjKind, &Filter3RbjQ, &Filter3RbjQInverse) {}
};

template <int kOrder>
class TFilter3BiquadButterworthQValueConverter : public TFilter3QValueConverter {
 public:
  explicit TFilter3BiquadButterworthQValueConverter(int32_t butterworthKind)
      : TFilter3QValueConverter(butterworthKind, &Filter3ButterworthQ,
                                &Filter3ButterworthQInverse) {}
};

// A control the type and model leave unused: "None", and nothing parses.
class TFilter3VoidValueConverter : public TValueConverter<float> {
 public:
  TFilter3VoidValueConverter();
  TString ToString(float value, const TRange<float>& range) const override;
  bool FromString(float& value, const TString& text, const TRange<float>& range) const override;
};

}  // namespace velmora
