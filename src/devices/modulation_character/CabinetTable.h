#pragma once

#include <cstdint>

namespace velmora {

// One built-in loudspeaker cabinet: its mono impulse response as recorded
// and the output gain that goes with it at 44100 Hz.
struct TCabinetRecord {
  const char* mName;
  const float* mpSamples;
  int32_t mFrames;
  int32_t mSampleRate;
  float mGain;
};

inline constexpr int32_t kCabinetCount = 18;
// Written by scripts/make-cabinet-data.
extern const TCabinetRecord kCabinetRecords[kCabinetCount];

// The preamp's inverting transfer curve, strictly decreasing: entry 566 is
// a zero input, 1102 entries span one unit of input.
inline constexpr int32_t kPreampCurveLength = 1668;
inline constexpr int32_t kPreampCurveCentre = 566;
extern const double kPreampCurve[kPreampCurveLength];

// The record of a cabinet value, truncated toward zero and held to the
// table: documents and automation may carry any number.
const TCabinetRecord& CabinetRecordOf(float value);
int32_t CabinetIndexOf(float value);

}  // namespace velmora
