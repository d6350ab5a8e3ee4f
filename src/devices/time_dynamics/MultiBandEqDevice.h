#pragma once

#include <cstdint>
#include <span>

#include "model/devices/FilterDevice.h"

namespace velmora {

// One band of an equaliser as a new device starts it.
struct TEqBandDefault {
  float mFrequency;
  float mBandwidth;
};

// The equalisers of N bands: a low shelf, N - 2 peaking bands and a high
// shelf, each with a gain, a frequency and a bandwidth, on the left, the
// right or both channels, or mirrored on the right. A gain is shown with
// its band's frequency ("Gain 2 (1.00 kHz)"). Presets leave the
// visualisation mode of the device they load into alone.
class TMultiBandEqDevice : public TEffectDevice {
 public:
  enum TInputMode : int { kLeft = 0, kRight = 1, kLeftMinusRight = 2, kLeftPlusRight = 3 };
  struct TInputModeNames {
    static void Names(TList<TString>& names);
  };
  using TObservableInputMode = TObservableEnum<TInputMode, TInputModeNames>;

  enum TVisualizationMode : int { kGraphOnly = 0, kSlidersOnly = 1, kFullDisplay = 2 };
  struct TVisualizationModeNames {
    static void Names(TList<TString>& names);
  };
  using TObservableVisualizationMode = TObservableEnum<TVisualizationMode, TVisualizationModeNames>;

  ~TMultiBandEqDevice() override;

  int BandCount() const { return int(mBands.size()); }
  std::span<const TEqBandDefault> BandDefaults() const { return mBands; }
  TFilterDeviceParameter* Gain(int band) const { return mGains[band].Get(); }
  TFilterDeviceParameter* Frequency(int band) const { return mFrequencies[band].Get(); }
  TFilterDeviceParameter* BandWidth(int band) const { return mBandWidths[band].Get(); }
  // The shelves' slope 0.0001 .. 1, the peaking bands' 0.0001 .. 4 octaves.
  TRange<float> BandWidthRange(int band) const;
  static TRange<float> FrequencyRange() { return TRange<float>{20.0f, 20000.0f}; }

  // "Init Parameters": input mode "L+R" and the graph's 18 dB; the
  // visualisation mode stays.
  void ResetOptions() override;
  void PrepareAsPresetCopy(bool flag) override;
  // An optional tag with the activity, then one float gain per band, each
  // applied as soon as it is read.
  void ReadLegacyChunk(TFile& file) override;

  TObservableInputMode mInputMode;
  TObservableBaseType<float> mMaxVisualizedGain;
  TObservableVisualizationMode mVisualizationMode;

 protected:
  TMultiBandEqDevice(const TString& name, std::span<const TEqBandDefault> bands,
                     const char* chunkTag);

 private:
  void OnFrequencyChanged(TObservable* sender, TNotificationKind kind);
  void UpdateGainName(int band);

  std::span<const TEqBandDefault> mBands;
  const char* mpChunkTag;
  TList<TPtr<TFilterDeviceParameter>> mGains;
  TList<TPtr<TFilterDeviceParameter>> mFrequencies;
  TList<TPtr<TFilterDeviceParameter>> mBandWidths;
};

// "EQ 5": a low shelf at 100 Hz, peaks at 1, 4 and 8 kHz, a high shelf at
// 12 kHz.
class TEq5Device : public TMultiBandEqDevice {
 public:
  static constexpr int kBandCount = 5;

  TEq5Device();
  ~TEq5Device() override;

  static TString ClassDisplayName();
};

// "EQ 10": a low shelf at 50 Hz, eight peaks from 100 Hz to 10 kHz, a high
// shelf at 15 kHz.
class TEq10Device : public TMultiBandEqDevice {
 public:
  static constexpr int kBandCount = 10;

  TEq10Device();
  ~TEq10Device() override;

  static TString ClassDisplayName();
};

}  // namespace velmora
