#pragma once

#include <cstdint>
#include <type_traits>

namespace velmora {

// ---- table-driven sine

// One {sine, cosine} entry of the sine tables.
struct TSinCos {
  float mSin;
  float mCos;
};

constexpr int kSinCosTableSize = 1025;

// Fills the coarse table (k * 2 pi / 1024) and the fine table
// (k * 2 pi / 2^20), k = 0 .. 1024. Runs once per process; later calls do
// nothing.
void InitFastSinCosTables();
const TSinCos* CoarseSinCosTable();
const TSinCos* FineSinCosTable();

// Sine with a phase resolution of 2 pi / 2^20, wrapping every 2 pi; float
// precision. Needs InitFastSinCosTables.
double FastSin(double phase);

// ---- gain and decibels; -200 dB stands for silence

constexpr float kMinusInfDb = -200.0f;

// 1 gives 0; above 1e-12 the decibels; anything else -200. The double
// forms keep double precision.
float LinearToDb(float gain);
double LinearToDb(double gain);
// 0 gives 1; above -200 the gain; -200 and below 0.
float DbToLinear(float db);
double DbToLinear(double db);

// A closed interval of values, minimum first.
template <typename T>
struct TRange {
  T mMin = T();
  T mMax = T();

  T Width() const { return mMax - mMin; }
  bool operator==(const TRange& other) const = default;
};

// The value within the range; a float that is not a number becomes the
// minimum.
template <typename T>
T ClampToRange(T value, const TRange<T>& range) {
  if constexpr (std::is_floating_point_v<T>) {
    if (value != value) return range.mMin;
  }
  return value < range.mMin ? range.mMin : (range.mMax < value ? range.mMax : value);
}

// Maps a control value onto a decibel range so that the control moves
// linearly in gain between the two bounds, and back.
float RangeToDbByGain(float value, const TRange<float>& valueRange, const TRange<float>& dbRange);
float DbToRangeByGain(float db, const TRange<float>& valueRange, const TRange<float>& dbRange);

// ---- ratios

struct TRatio {
  int32_t mNumerator;
  int32_t mDenominator;
};

void InitRatio8By1(TRatio& ratio);
// The integer nearest to the quotient, halves upwards. The denominator must
// not be 0.
int RoundRatioToInt(const TRatio& ratio);

}  // namespace velmora
