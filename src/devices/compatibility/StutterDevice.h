#pragma once

#include "devices/compatibility/CompatibilityFrame.h"
#include "foundation/text/ValueConverter.h"

namespace velmora {

// "Free" and "Sync": the Stutter's modes.
TList<TString> StutterModeNames();

// "Repeat": in pattern values the high digit counts whole repeats and the
// low digit sixteenths; 0x10 is "1 time", anything below it "Original".
class TStutterDivisorDeviceParameter : public TFilterDeviceParameter {
 public:
  TStutterDivisorDeviceParameter();
  int ToPatternValue(float value) const override;
  float FromPatternValue(int patternValue) const override;
};

// "Skew" in Free mode, "Cycle" in Sync mode: the value stays when the
// mode switches, its name and texts follow the mode.
class TStutterBufferDeviceParameter : public TFilterDeviceParameter {
 public:
  enum TBufferMode : int32_t { kFree = 0, kSync = 1 };

  TStutterBufferDeviceParameter();
  TBufferMode BufferMode() const { return mBufferMode; }
  void SetBufferMode(TBufferMode mode);

 private:
  TBufferMode mBufferMode = kFree;
};

// Repeats: "Original" at 1, else "%.3f times" and fewer decimals from 10.
class TStutterDivisorValueConverter : public TValueConverter<float> {
 public:
  TStutterDivisorValueConverter();
  TString ToString(float value, const TRange<float>& range) const override;
  bool FromString(float& value, const TString& text, const TRange<float>& range) const override;
};

// The cycle in ms, x^2 x 999 + 1.
class TStutterFreeBufferValueConverter : public TValueConverter<float> {
 public:
  TStutterFreeBufferValueConverter();
  TString ToString(float value, const TRange<float>& range) const override;
  bool FromString(float& value, const TString& text, const TRange<float>& range) const override;
};

// The cycle as a fraction of a beat, 1 down to 1/16.
class TStutterSyncBufferValueConverter : public TValueConverter<float> {
 public:
  TStutterSyncBufferValueConverter();
  TString ToString(float value, const TRange<float>& range) const override;
  bool FromString(float& value, const TString& text, const TRange<float>& range) const override;
};

// The beats a Sync-mode cycle divides: 1 .. 16.
int32_t StutterSyncDivisions(float buffer);
// A Free-mode cycle in ms: 1 .. 1000 on the square of the value.
inline float StutterFreeCycleMs(float buffer) { return buffer * buffer * 999.0f + 1.0f; }

// "Stutter": cuts the signal into cycles and replays each cycle's start
// several times, joined by equal-power crossfades.
class TStutterDevice : public TCompatibilityEffectDevice {
 public:
  TStutterDevice();
  ~TStutterDevice() override;

  static TString ClassDisplayName();
  static TString ClassFamilyName();

  // Fires after every mode switch: editors re-read the converters.
  TObservable& ModeChangedBang() { return mModeChangedBang; }

  TPtr<TStutterDivisorDeviceParameter> mpDivisor;
  TPtr<TStutterBufferDeviceParameter> mpBuffer;
  TPtr<TFilterDeviceParameter> mpWet;
  TPtr<TFilterDeviceParameter> mpDry;
  TPtr<TFilterDeviceParameter> mpMode;

 private:
  void OnModeChanged(TObservable* sender, TNotificationKind kind);
  void ApplyMode(bool redraw);

  TObservableBang mModeChangedBang;
};

}  // namespace velmora
