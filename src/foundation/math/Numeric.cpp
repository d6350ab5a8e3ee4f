/*
 * Computes fast sines from two lookup tables and converts between gain, decibels and control
 * ranges. InitFastSinCosTables must run before FastSin, which would otherwise read zeros. The
 * range mappings go through linear gain by way of LinearToDb and DbToLinear.
 */
#include "foundation/math/Numeric.h"

#include <cmath>
#include <mutex>

namespace velmora {

namespace {

TSinCos sCoarseTable[kSinCosTableSize];
TSinCos sFineTable[kSinCosTableSize];
std::once_flag sTablesOnce;

void FillTable(TSinCos* table, double step) {
  for (int k = 0; k < kSinCosTableSize; ++k) {
    // Multiplying afresh keeps rounding errors from adding up along the table.
    const double angle = k * step;
    table[k] = {static_cast<float>(std::sin(angle)), static_cast<float>(std::cos(angle))};
  }
}

// 2^20 / (2 pi): fine steps per radian.
constexpr double kFineStepsPerRadian = 166886.05360752725;

// Turns a natural logarithm into 20 * log10: a gain of 0.5 gives about -6.02 dB.
const double kLinearToDbFactor = 20.0 / std::log(10.0);
const double kDbToLinearFactor = std::log(10.0) * 0.05;

}  // namespace

void InitFastSinCosTables() {
  std::call_once(sTablesOnce, [] {
    const double twoPi = 2.0 * M_PI;
    FillTable(sCoarseTable, twoPi / 1024.0);
    FillTable(sFineTable, twoPi / 1048576.0);
  });
}

const TSinCos* CoarseSinCosTable() { return sCoarseTable; }
const TSinCos* FineSinCosTable() { return sFineTable; }

double FastSin(double phase) {
  double steps = phase * kFineStepsPerRadian;
  // Beyond the 32-bit range: fold by whole periods first (2^20 steps each)
  // so the conversion below stays defined.
  if (!(std::fabs(steps) < 2147483647.0)) steps = std::isnan(steps) ? 0.0 : std::fmod(steps, 1048576.0);
  // The low ten bits pick the fine angle, the next ten the coarse one. Masking also wraps negative
  // steps: -1 gives 1023 and 1023, one step short of a full period.
  const int32_t n = static_cast<int32_t>(steps);
  const TSinCos& fine = sFineTable[n & 1023];
  const TSinCos& coarse = sCoarseTable[(n >> 10) & 1023];
  // Sine of a sum of angles: a quarter period, n = 262144, reads coarse entry 256 and fine entry
  // 0, giving 1.
  return coarse.mSin * fine.mCos + coarse.mCos * fine.mSin;
}

float LinearToDb(float gain) { return static_cast<float>(LinearToDb(double(gain))); }

double LinearToDb(double gain) {
  if (gain == 1.0) return 0.0;
  // Zero, negative gains and NaN all fail this comparison and end as silence.
  if (gain > 1e-12) return std::log(gain) * kLinearToDbFactor;
  return kMinusInfDb;
}

float DbToLinear(float db) { return static_cast<float>(DbToLinear(double(db))); }

double DbToLinear(double db) {
  if (db == 0.0) return 1.0;
  if (db > kMinusInfDb) return std::exp(db * kDbToLinearFactor);
  return 0.0;
}

// Halfway through 0 to 1 on a -200 to 0 dB range gives gain 0.5, about -6 dB. The value range must
// have a width, and values outside it are not clamped.
float RangeToDbByGain(float value, const TRange<float>& valueRange, const TRange<float>& dbRange) {
  const float t = (value - valueRange.mMin) / (valueRange.mMax - valueRange.mMin);
  const float low = DbToLinear(dbRange.mMin);
  const float high = DbToLinear(dbRange.mMax);
  return LinearToDb(low + t * (high - low));
}

float DbToRangeByGain(float db, const TRange<float>& valueRange, const TRange<float>& dbRange) {
  const float gain = DbToLinear(db);
  const float low = DbToLinear(dbRange.mMin);
  const float high = DbToLinear(dbRange.mMax);
  // The decibel bounds must differ in gain; two bounds at or below -200 would both give 0 and
  // divide by zero.
  return (gain - low) / (high - low) * (valueRange.mMax - valueRange.mMin) +
         valueRange.mMin;
}

void InitRatio8By1(TRatio& ratio) {
  ratio.mNumerator = 8;
  ratio.mDenominator = 1;
}

int RoundRatioToInt(const TRatio& ratio) {
  // Adding 0.5 before floor sends halves upwards: 5/2 gives 3, -5/2 gives -2.
  return static_cast<int>(std::floor(double(ratio.mNumerator) / double(ratio.mDenominator) + 0.5));
}

}  // namespace velmora
