#pragma once

#include "foundation/text/ValueConverter.h"
#include "model/devices/MultiSendDevice.h"

namespace velmora {

// A split position shown as its frequency in kHz on the exponential curve:
// 22.05 x (100^x - 1) / 99, computed directly.
class TCrossoverSplitFrequencyValueConverter : public TValueConverter<float> {
 public:
  TCrossoverSplitFrequencyValueConverter();

  float ToDisplayValue(float value, const TRange<float>& range) const override;
  float FromDisplayValue(float displayValue, const TRange<float>& range) const override;
};

// "#Multiband Send": the chain's signal split at "Low" and "High" into
// three bands, each sent as a send's output would be, with its own amount
// (shown in dB), receiver and "MuteSource"; always centred.
class TCrossoverDevice : public TMultiSendDevice {
 public:
  enum TCrossoverType : int {
    kLR2 = 0,
    kLR4 = 1,
    kLR8 = 2,
    kFastFir = 3,
    kSteepFir = 4,
  };
  struct TCrossoverTypeNames {
    static void Names(TList<TString>& names);
  };
  using TObservableCrossoverType = TObservableEnum<TCrossoverType, TCrossoverTypeNames>;

  static constexpr float kGraphRangeDb = 96.0f;

  TCrossoverDevice();
  ~TCrossoverDevice() override;

  static TString ClassDisplayName();

  // "Init Parameters" also gives the graph its default range.
  void ResetOptions() override;
  // The title "#MS>" and the receivers.
  void UpdateOutputNames() override;

  // 0 "Low", 1 "High", else null.
  TFilterDeviceParameter* SplitFrequencyParameter(int index) const;
  // (amount - 1) x 96.
  float BandAmountDb(int band) const;
  void SetBandAmountDb(int band, float db);

  TFilterDeviceParameter& LowFrequencyParameter() const { return *mpLowFrequency; }
  TFilterDeviceParameter& HighFrequencyParameter() const { return *mpHighFrequency; }
  TObservableCrossoverType& CrossoverTypeObservable() { return mCrossoverType; }
  TObservableBaseType<bool>& GraphVisibleObservable() { return mGraphVisible; }
  TObservableBaseType<float>& GraphRangeObservable() { return mGraphRange; }

 private:
  TObservableBaseType<bool> mGraphVisible;
  TPtr<TFilterDeviceParameter> mpLowFrequency;
  TPtr<TFilterDeviceParameter> mpHighFrequency;
  TObservableCrossoverType mCrossoverType;
  // Not saved: the response graph's dB range.
  TObservableBaseType<float> mGraphRange;
};

}  // namespace velmora
