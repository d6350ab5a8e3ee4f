#pragma once

#include <atomic>

#include "model/devices/FilterDevice.h"

namespace velmora {

// The quality of a multitap filter of a biquad kind at a resonance of
// 0 .. 14, and back: low- and high-pass stay at 0.7071, the band-pass
// narrows and the notch widens as the resonance grows; other kinds take
// the resonance as it is.
double MultitapFilterQ(int32_t kind, double resonance);
double MultitapFilterResonance(int32_t kind, double q);
// The biquad kind of a filter type: Lowpass 0, Highpass 1, Bandpass 3 (0 dB
// peak), Notch 4; any other type is a low-pass.
int32_t MultitapFilterKind(int32_t type);
// The filter type a parameter value selects: rounded, within 0 .. 3.
int32_t MultitapFilterType(float value);

// "Multitap": four stereo delay taps, each with feedback (straight or ping-
// pong), a filter with drive at a chosen place of its path, output pans
// and amount, and the output of the tap before it as a further input.
class TMultitapDevice : public TEffectDevice {
 public:
  static constexpr int kTaps = 4;

  // One tap's parameters, in the order of the device's list.
  struct TTap {
    TPtr<TFilterDeviceParameter> mpDelayLeft;
    TPtr<TFilterDeviceParameter> mpDelayRight;
    TPtr<TFilterDeviceParameter> mpInputAmount;
    TPtr<TFilterDeviceParameter> mpAmount;
    TPtr<TFilterDeviceParameter> mpLFeedback;
    TPtr<TFilterDeviceParameter> mpRFeedback;
    TPtr<TFilterDeviceParameter> mpPingPong;
    TPtr<TFilterDeviceParameter> mpPreviousTapInput;
    TPtr<TFilterDeviceParameter> mpLeftPan;
    TPtr<TFilterDeviceParameter> mpRightPan;
    TPtr<TFilterDeviceParameter> mpFilterMode;
    TPtr<TFilterDeviceParameter> mpFilterType;
    TPtr<TFilterDeviceParameter> mpFilterFreq;
    TPtr<TFilterDeviceParameter> mpFilterResonance;
    TPtr<TFilterDeviceParameter> mpFilterDrive;
    TPtr<TFilterDeviceParameter> mpLineSync;
    TPtr<TFilterDeviceParameter> mpLSetSyncedDelay;
    TPtr<TFilterDeviceParameter> mpRSetSyncedDelay;
    TPtr<TFilterDeviceParameter> mpLSyncTime;
    TPtr<TFilterDeviceParameter> mpRSyncTime;
    TPtr<TFilterDeviceParameter> mpLSyncOffset;
    TPtr<TFilterDeviceParameter> mpRSyncOffset;
  };

  TMultitapDevice();
  ~TMultitapDevice() override;

  static TString ClassDisplayName();
  static TString ClassFamilyName();

  // "Init Parameters" shows the first tap again.
  void ResetOptions() override;

  const TTap& Tap(int index) const { return mTaps[index]; }
  TFilterDeviceParameter* PanicParameter() const { return mpPanic.Get(); }
  TFilterDeviceParameter* MuteDryParameter() const { return mpMuteDrySignal.Get(); }
  // Written by the audio side, read by the editor while it plays.
  float TapMeterLevel(int tap) const {
    return mTapMeterLevels[tap].load(std::memory_order_relaxed);
  }
  void SetTapMeterLevel(int tap, float level) {
    mTapMeterLevels[tap].store(level, std::memory_order_relaxed);
  }
  TObservableBaseType<int>& VisibleTap() { return mVisibleTap; }
  TObservableBaseType<bool>& VisiblePanel() { return mVisiblePanel; }
  // Fired after the resonance converters followed the filter types.
  TObservableBang& FilterConvertersChanged() { return mFilterConvertersChanged; }

 private:
  void OnFilterTypeChanged(TObservable* sender, TNotificationKind kind);

  TPtr<TNonContinuesDeviceParameter> mpPanic;
  TPtr<TFilterDeviceParameter> mpMuteDrySignal;
  TTap mTaps[kTaps];
  TObservableBaseType<int> mVisibleTap;
  TObservableBaseType<bool> mVisiblePanel;
  std::atomic<float> mTapMeterLevels[kTaps] = {};
  TObservableBang mFilterConvertersChanged;
};

}  // namespace velmora
