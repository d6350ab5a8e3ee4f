#pragma once

#include "model/devices/FilterDevice.h"

namespace velmora {

// "Cabinet Simulator": a preamp, a five-band equaliser and one of the
// built-in cabinets' impulse responses, chained in one of six orders.
class TCabinetSimulatorDevice : public TEffectDevice {
 public:
  enum TRouting : int {
    kPreampEqualizerCabinet = 0,
    kPreampCabinetEqualizer = 1,
    kEqualizerPreampCabinet = 2,
    kEqualizerCabinetPreamp = 3,
    kCabinetPreampEqualizer = 4,
    kCabinetEqualizerPreamp = 5,
  };
  static constexpr int kRoutingCount = 6;
  static constexpr int kBandCount = 5;
  static const float kDefaultFrequencies[kBandCount];
  static const float kDefaultBandWidths[kBandCount];

  TCabinetSimulatorDevice();
  ~TCabinetSimulatorDevice() override;

  static TString ClassDisplayName();

  static int CabinetCount();
  // Empty outside 0 .. 17.
  static TString CabinetName(int index);
  // The six orders, by routing value.
  static void CabinetRoutingNames(TList<TString>& names);

  TFilterDeviceParameter* CabinetParameter() const { return mpCabinet.Get(); }
  TObservableBaseType<float>& FrequencyObservable(int band) { return mFrequencies[band]; }
  TObservableBaseType<float>& BandWidthObservable(int band) { return mBandWidths[band]; }
  static TRange<float> BandWidthRange(int band);

  // Stereo on, the band frequencies and widths back to their defaults.
  void ResetOptions() override;

  TPtr<TFilterDeviceParameter> mpCabinet;
  TPtr<TFilterDeviceParameter> mpRouting;
  // "Gain": the preamp's drive.
  TPtr<TFilterDeviceParameter> mpDistortion;
  TPtr<TFilterDeviceParameter> mpWet;
  TPtr<TFilterDeviceParameter> mpDry;
  // Decibels, named after their band's frequency.
  TPtr<TFilterDeviceParameter> mGains[kBandCount];
  // The cabinet convolves both channels, or only the left one.
  TObservableBaseType<bool> mStereo;
  TObservableBaseType<float> mFrequencies[kBandCount];
  // A shelf's slope at bands 0 and 4, octaves for the peaking bands.
  TObservableBaseType<float> mBandWidths[kBandCount];

 private:
  void OnFrequencyChanged(TObservable* sender, TNotificationKind kind);
};

}  // namespace velmora
