#pragma once

#include <atomic>
#include <cstdint>

#include "dsp/library/DelayLines.h"
#include "dsp/library/Rampable.h"
#include "model/devices/FilterDevice.h"
#include "model/instrument/InstrumentTypes.h"
#include "player/engine/devices/DspDevice.h"

namespace velmora {

// The meter values of an input device: written by its audio side, read by
// its view, in sample units (full scale 32768). Each value is read and
// written whole; a stale value only shows on the meter.
struct TInputMeterValues {
  std::atomic<float> mLevelLeft{0.0f};
  std::atomic<float> mLevelRight{0.0f};
  std::atomic<float> mHoldLeft{0.0f};
  std::atomic<float> mHoldRight{0.0f};
  std::atomic<bool> mClipped{false};

  // The four levels to 0; the clip flag stays.
  void ClearLevels();
};

// What the line and ReWire inputs share on the document side: a volume and
// a panning applied at once, and the meters.
class TInputDevice : public TEffectDevice {
 public:
  static constexpr float kMaximumVolume = 1.9952623f;

  ~TInputDevice() override;

  void MeterLevels(float& levelLeft, float& levelRight, float& holdLeft, float& holdRight,
                   bool& clipped) const;
  // The view's click on the meter: holds drop to the levels, the clip
  // flag clears.
  void ResetMeterPeaks();
  void ClearMeters();
  TInputMeterValues& Meters() { return mMeters; }

  TFilterDeviceParameter& VolumeParameter() const { return *mpVolume; }
  TFilterDeviceParameter& PanningParameter() const { return *mpPanning; }

 protected:
  TInputDevice(const TString& name, const TString& shortName);
  // After the device's own members: "Panning", then "Volume".
  void RegisterVolumeAndPanning();

 private:
  TPtr<TFilterDeviceParameter> mpVolume;
  TPtr<TFilterDeviceParameter> mpPanning;
  TInputMeterValues mMeters;
};

// What the line and ReWire inputs share on the audio side: smoothed volume
// and panning, the input's delay from the delay compensation, the mixing
// into the chain and the meters.
class TInputDspDevice : public TRoutingDspDevice {
 public:
  ~TInputDspDevice() override;

  // The input sounds whatever its chain carries: a stop (a panic, the
  // host suspending) is over at once, and a stopped input wakes itself.
  void Stopped() override { Resume(); }
  bool WantsIdleProcessing() const override { return true; }
  void ProcessIdle(float* left, float* right, int32_t frames) override;
  void BlockSizeChanged(int32_t frames) override;
  void Reset() override;
  void CompensationDelayChanged() override { RoutingDelaysChanged(); }
  void TrackDelayChanged() override { RoutingDelaysChanged(); }
  virtual void RoutingDelaysChanged() = 0;

  // The lag the input's lines give it.
  int32_t InputDelay() const { return mInputDelayLeft.Lag(); }
  int32_t ChannelMode() const { return mChannelMode; }

  TRampable<float> mVolumeRamp;
  TPanRampable<float> mPanRamp;

 protected:
  explicit TInputDspDevice(TInputDevice* device);

  // Subscribes to the panning and the volume (each delivers its value).
  void ObserveVolumeAndPanning();
  void SetInputDelay(int32_t frames);
  // No source: silent meters.
  void SkipBlock();
  // A stored mode outside the three takes both channels.
  void SetChannelMode(int32_t mode);
  // A source pair's block from the current sub-block's offset on (a
  // missing side reads silence), its channels chosen by the mode, scaled
  // by gain x volume x pan gain, delayed by the input's lines, added to
  // the chain unless the device or its track is silent, and metered.
  void MixSource(float* left, float* right, int32_t frames, const float* pairLeft,
                 const float* pairRight, float gain);

 private:
  void MixInput(float* left, float* right, int32_t frames, const float* inLeft,
                const float* inRight, float gain);
  void OnLevelChanged(TObservable* sender, TNotificationKind kind);
  bool IsSilenced() const;
  void UpdateMeters(const float* inLeft, const float* inRight, int32_t frames, float gain);

  int32_t mChannelMode = TAudioTypes::kChannelLeftAndRight;
  TAlignedFloatArray mOutLeft;
  TAlignedFloatArray mOutRight;
  TAlignedFloatArray mSilence;
  TDelayCompensationLine mInputDelayLeft;
  TDelayCompensationLine mInputDelayRight;
  TInputDevice* mpInput;
};

}  // namespace velmora
