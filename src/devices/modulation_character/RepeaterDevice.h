#pragma once

#include <atomic>

#include "foundation/threads/WeakPtr.h"
#include "model/devices/FilterDevice.h"

namespace velmora {

// The note length of "Divisor": its pattern values 0, 32, .. 224 select
// 1/1, 1/2, .. 1/128 exactly (a value is trunc(value * 256), and back
// n / 256).
class TRepeaterDeviceDivisorParameter : public TFilterDeviceParameter {
 public:
  TRepeaterDeviceDivisorParameter();
  int ToPatternValue(float value) const override;
  float FromPatternValue(int patternValue) const override;
};

// A momentary trigger, played from MIDI or the editor's pads; never saved.
class TRepeaterMidiTriggerParameter : public TFilterDeviceParameter {
 public:
  explicit TRepeaterMidiTriggerParameter(const TString& name);
};

// "Repeater": a tempo-synced stutter that captures its input when switched
// on and plays the first slice of a note value again and again, straight,
// triplet, dotted or of a free length. Twenty-four triggers select a mode
// and length while held.
class TRepeaterDevice : public TEffectDevice {
 public:
  enum TMode : int { kOff = 0, kFree = 1, kEven = 2, kTriplet = 3, kDotted = 4 };
  static constexpr int kTriggers = 24;

  TRepeaterDevice();
  ~TRepeaterDevice() override;

  static TString ClassDisplayName();

  TFilterDeviceParameter* MidiTriggerParameter(int index) const {
    return mpMidiTriggers[index].Get();
  }
  // True while the song plays; written by the audio side for the editor.
  bool IsPlaying() const { return mPlaying.load(std::memory_order_relaxed); }
  void SetPlaying(bool playing) { mPlaying.store(playing, std::memory_order_relaxed); }

  TPtr<TFilterDeviceParameter> mpMode;
  TPtr<TRepeaterDeviceDivisorParameter> mpDivisor;
  // Whether letting go of a pad releases its trigger; off also ends a
  // repeat.
  TObservableBaseType<bool> mHold;
  TPtr<TFilterDeviceParameter> mpSyncMode;
  TPtr<TRepeaterMidiTriggerParameter> mpMidiTriggers[kTriggers];

 private:
  std::atomic<bool> mPlaying{false};
};

// The text of a note length: "1 / 16" in the note modes, "1 / 16.00" in the
// others. Reading takes "1/16", "1 / 16", "/16" or "16" alike; 0 or no
// number fails.
class TRepeaterDeviceDivisorConverter : public TValueConverter<float> {
 public:
  explicit TRepeaterDeviceDivisorConverter(TRepeaterDevice* device);

  TString ToString(float value, const TRange<float>& range) const override;
  bool FromString(float& value, const TString& text, const TRange<float>& range) const override;

 private:
  TWeakPtr<TRepeaterDevice> mDevice;
};

}  // namespace velmora
