#pragma once

#include <cstdint>

#include "foundation/text/ValueConverter.h"

namespace velmora {

// The times of the envelope device's editor while it is not tempo synced:
// whole milliseconds shown as "5.5 ms", "999 ms", "1.000 s", "12.34 s";
// typed text in "ms" or "s", a bare number in the unit last shown. Steps
// 256 and 1000 ms.
class TSampleEnvelopeModulationDeviceMsConverter : public TValueConverter<float> {
 public:
  static constexpr int32_t kMsPerSecond = 1000;

  explicit TSampleEnvelopeModulationDeviceMsConverter(const TRange<float>& displayRange);

  bool LastShownInSeconds() const { return mLastShownInSeconds; }

  TString ToString(float value, const TRange<float>& range) const override;
  bool FromString(float& value, const TString& text, const TRange<float>& range) const override;

 private:
  mutable bool mLastShownInSeconds = false;
};

// The times of a tempo-synced envelope, in 256ths of a beat: "2:128 beats"
// is two beats and 128 256ths; typed "3" is three beats, "3:64" adds 64
// 256ths (at most 256). Songs of playback engine versions below 3 count
// plain ticks ("24 ticks"). The current song's version decides each time.
class TSampleEnvelopeModulationDeviceTicksToBeatsConverter : public TValueConverter<float> {
 public:
  static constexpr int32_t kUnitsPerBeat = 256;

  explicit TSampleEnvelopeModulationDeviceTicksToBeatsConverter(const TRange<float>& displayRange);

  float SmallStepFor(float value, const TRange<float>& range) const override;
  float LargeStepFor(float value, const TRange<float>& range) const override;
  TString ToString(float value, const TRange<float>& range) const override;
  bool FromString(float& value, const TString& text, const TRange<float>& range) const override;
};

}  // namespace velmora
