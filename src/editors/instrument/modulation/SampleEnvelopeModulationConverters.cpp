/*
 * Turns modulation envelope times into text and back, as milliseconds or as beats. The beats
 * converter asks the current song's engine version on each call, so the same stored number can
 * read as ticks in one song and as beats with 256ths in another. Both FromString methods leave the
 * value untouched when they return false.
 */
#include "editors/instrument/modulation/SampleEnvelopeModulationConverters.h"

#include <algorithm>
#include <cmath>

#include "foundation/text/ValueText.h"
#include "model/devices/PlaybackEngineVersions.h"
#include "model/instrument/ModulationValueConverters.h"
#include "model/song/GlobalSongData.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace {

constexpr float kBeatUnits =
    float(TSampleEnvelopeModulationDeviceTicksToBeatsConverter::kUnitsPerBeat);

// Older engines count envelope times in ticks; without a song the beats.
bool CountsTicks() {
  const TVelmoraSong* song = TVelmoraSong::Instance();
  TGlobalSongData* data = song ? song->GlobalSongData() : nullptr;
  return data && data->PlaybackEngineVersion().Value() < kEngineVersionNewTiming;
}

// Whole units; a value too large for an int is its largest.
int32_t WholeUnits(float value) {
  // NaN and infinity become 0, since converting them to an integer is undefined.
  if (!std::isfinite(value)) return 0;
  // Clamped as double because float rounds 2147483647 up to 2147483648, which no longer fits the
  // result.
  return int32_t(std::clamp(double(std::trunc(value)), -2147483648.0, 2147483647.0));
}

}  // namespace

// ---- milliseconds

TSampleEnvelopeModulationDeviceMsConverter::TSampleEnvelopeModulationDeviceMsConverter(
    const TRange<float>& displayRange)
    : TValueConverter<float>(displayRange, TString(u"ms"), TString(), DefaultFloatDisplayFormat(),
                             FloatFormatString()) {
  SetSteps(256.0f, 1000.0f);
}

TString TSampleEnvelopeModulationDeviceMsConverter::ToString(float value,
                                                            const TRange<float>& range) const {
  TString text = mPrefix;
  // FromString hands the same mLastShownInSeconds to its reader, so showing and reading a value
  // belong on one converter object.
  text.Append(ModulationMillisecondsText(ToDisplayValue(value, range), mLastShownInSeconds));
  return text;
}

bool TSampleEnvelopeModulationDeviceMsConverter::FromString(float& value, const TString& text,
                                                           const TRange<float>& range) const {
  float milliseconds = 0.0f;
  if (!ReadModulationMilliseconds(*this, text, mLastShownInSeconds, milliseconds)) return false;
  value = FromDisplayValue(milliseconds, range);
  return true;
}

// ---- beats

TSampleEnvelopeModulationDeviceTicksToBeatsConverter::
    TSampleEnvelopeModulationDeviceTicksToBeatsConverter(const TRange<float>& displayRange)
    : TValueConverter<float>(displayRange, TString(u"beats"), TString(),
                             DefaultFloatDisplayFormat(), FloatFormatString()) {}

float TSampleEnvelopeModulationDeviceTicksToBeatsConverter::SmallStepFor(
    float /*value*/, const TRange<float>& /*range*/) const {
  // In beats, 32 of the 256 units are an eighth of a beat.
  return CountsTicks() ? 1.0f : 32.0f;
}

float TSampleEnvelopeModulationDeviceTicksToBeatsConverter::LargeStepFor(
    float /*value*/, const TRange<float>& /*range*/) const {
  // In beats, the large step is one whole beat.
  return CountsTicks() ? 24.0f : kBeatUnits;
}

TString TSampleEnvelopeModulationDeviceTicksToBeatsConverter::ToString(
    float value, const TRange<float>& /*range*/) const {
  const int32_t units = WholeUnits(value);
  if (CountsTicks()) return IntToString(units) + TString(u" ticks");
  const int32_t beats = units / kUnitsPerBeat;
  // The remainder in 256ths: 832 units are 3 beats and 64, shown as "3:64 beats".
  const int32_t rest = units - beats * kUnitsPerBeat;
  return IntToString(beats) + TString(u":") + IntToString(rest) + TString(u" beats");
}

bool TSampleEnvelopeModulationDeviceTicksToBeatsConverter::FromString(
    float& value, const TString& text, const TRange<float>& /*range*/) const {
  TString dotted = text;
  // With a dot for the colon, one float read both checks the text and yields the whole beats:
  // "3:64" reads as 3.64.
  dotted.ReplaceAll(TString(u":"), TString(u"."));
  float number = 0.0f;
  if (!StringToFloat(number, dotted, TString(u"%f")) || !std::isfinite(number)) return false;
  if (CountsTicks()) {
    value = number;
    return true;
  }
  const float whole = std::trunc(number);
  // No digits other than zeros after the separator: "4" gives 1024 units.
  if (whole == number) {
    value = number * kBeatUnits;
    return true;
  }
  // The digits after the separator count 256ths, not a fraction: "3.5" is
  // three beats and 3 256ths as typed, "3:64" three beats and 64.
  TString rest = text;
  // The remainder is read from the original text, as the float has lost its digits: "3:5" and
  // "3:50" both read as 3.5. Removing "3:" from "3:64" leaves 64.
  rest.RemoveFirstNoCase(IntToString(WholeUnits(whole)) + TString(u":"));
  int32_t units = 0;
  if (!StringToInt(units, rest)) return false;
  // The remainder is capped at one beat: "3:64" gives 64 + 768 = 832, and "3:300" gives 256 + 768
  // = 1024.
  value = float(std::min(units, kUnitsPerBeat)) + whole * kBeatUnits;
  return true;
}

}  // namespace velmora
