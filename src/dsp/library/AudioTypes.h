#pragma once

#include <cstdint>

#include "foundation/memory/List.h"
#include "foundation/text/String.h"

namespace velmora {

// The audio enumerations shared by devices, samples and voices.
struct TAudioTypes {
  // The output curves of meta devices, macros and mappings.
  enum TSignalScaling : int32_t {
    kSignalScalingLogFast = 0,
    kSignalScalingLogSlow = 1,
    kSignalScalingLinear = 2,
    kSignalScalingExpSlow = 3,
    kSignalScalingExpFast = 4,
    kNumSignalScalings = 5
  };
  // "Log Fast", "Log Slow", "Linear", "Exp Slow", "Exp Fast".
  static const char* const kSignalScalingNames[kNumSignalScalings];

  // How a voice loops, numbered as samples store it. Voices play any other
  // value as kOff.
  enum class TLoopMode : int32_t { kOff = 0, kForward = 1, kBackward = 2, kPingPong = 3 };

  // How a voice interpolates between sample frames, numbered as samples
  // store it. Voices play any other value as kNone.
  enum class TSampleInterpolationMode : int32_t { kNone = 0, kLinear = 1, kCubic = 2, kSinc = 3 };

  // The stored names of the two above: "Off", "Forward", "Backward",
  // "PingPong" and "None", "Linear", "Cubic", "Sinc".
  static const char* const kLoopModeNames[4];
  static const char* const kSampleInterpolationModeNames[4];

  // How far the transport follows a master: all of it, or tempo and bars.
  enum TTransportSyncMode : int32_t {
    kFullTransportSync = 0,
    kBpmAndBarSync = 1,
    kNumTransportSyncModes = 2
  };
  // "Full Transport Sync", "BPM & Bar Sync".
  static const char* const kTransportSyncModeNames[kNumTransportSyncModes];

  // Which channels of a stereo pair are taken.
  enum TChannelMixMode : int32_t {
    kChannelLeft = 0,
    kChannelRight = 1,
    kChannelLeftAndRight = 2,
    kNumChannelMixModes = 3
  };
  // "L", "R", "L+R".
  static const char* const kChannelMixModeNames[kNumChannelMixModes];

  // How pasted frames meet the frames already there.
  enum TSampleMixMode : int32_t {
    kSampleMixAdd = 0,
    kSampleMixMultiply = 1,
    kNumSampleMixModes = 2
  };
  // "Mix (Add)", "Modulate (Multiply)".
  static const char* const kSampleMixModeNames[kNumSampleMixModes];

  // The scale of a level meter: off, the square-root dB scales down to
  // -24, -48 and -96 dB (meter scales 1..3), or linear amplitude.
  enum TMeterMode : int32_t {
    kMeterDisabled = 0,
    kMeter24Db = 1,
    kMeter48Db = 2,
    kMeter96Db = 3,
    kMeterLinear = 4,
    kNumMeterModes = 5
  };
  // "Disabled", "-24dB To 0dB", "-48dB To 0dB", "-96dB To 0dB", "Linear".
  static const char* const kMeterModeNames[kNumMeterModes];
  // The names for observable enumerations of meter modes.
  struct TMeterModeNames {
    static void Names(TList<TString>& names);
  };

  // How the spectrum is drawn, its frequency axis, how the channels are
  // summed and the spectrogram's colours; stored by these names.
  enum TSpectrumMode : int32_t { kSpectrumCurve = 0, kSpectrumFilledCurve, kSpectrumThirdOctave, kSpectrogram,
                                 kNumSpectrumModes };
  static const char* const kSpectrumModeNames[kNumSpectrumModes];
  enum TSpectrumScale : int32_t { kSpectrumLinear = 0, kSpectrumLogarithmic, kNumSpectrumScales };
  static const char* const kSpectrumScaleNames[kNumSpectrumScales];
  enum TSpectrumSumming : int32_t { kSumLeftPlusRight = 0, kSumLeftAndRightApart, kSumMid, kSumSide,
                                    kNumSpectrumSummings };
  static const char* const kSpectrumSummingNames[kNumSpectrumSummings];
  enum TSpectrogramPalette : int32_t { kPaletteDefault = 0, kPaletteRainbow, kPaletteRed, kPaletteGreen,
                                       kPaletteBlue, kNumSpectrogramPalettes };
  static const char* const kSpectrogramPaletteNames[kNumSpectrogramPalettes];
};

}  // namespace velmora
