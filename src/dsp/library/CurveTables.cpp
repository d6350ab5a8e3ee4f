/*
 * Shapes control values with exponential, logarithmic and tangent tables read by linear
 * interpolation, and with scaling curves computed directly through pow and log; it also holds the
 * display names of several audio modes. InitCurveLookupTables has to run before the table lookups:
 * it fills the shared tables and then picks the batch path. TanOfExpCurve chains two lookups per
 * value, exponential then tangent, and goes four values at a time where the processor allows it.
 * ApplyScalingCurve and InvertScalingCurve undo each other and read no table.
 */
#include "dsp/library/CurveTables.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace velmora {

const char* const TAudioTypes::kSignalScalingNames[kNumSignalScalings] = {
    "Log Fast", "Log Slow", "Linear", "Exp Slow", "Exp Fast"};
const char* const TAudioTypes::kTransportSyncModeNames[kNumTransportSyncModes] = {
    "Full Transport Sync", "BPM & Bar Sync"};
const char* const TAudioTypes::kChannelMixModeNames[kNumChannelMixModes] = {"L", "R", "L+R"};
const char* const TAudioTypes::kSampleMixModeNames[kNumSampleMixModes] = {"Mix (Add)",
                                                                          "Modulate (Multiply)"};
const char* const TAudioTypes::kMeterModeNames[kNumMeterModes] = {
    "Disabled", "-24dB To 0dB", "-48dB To 0dB", "-96dB To 0dB", "Linear"};
// Appends in table order and doesn't empty the list first, so entries already in it stay in front.
void TAudioTypes::TMeterModeNames::Names(TList<TString>& names) {
  for (const char* name : kMeterModeNames) {
    names.Append(TString(name));
  }
}
const char* const TAudioTypes::kSpectrumModeNames[kNumSpectrumModes] = {"Curve", "Filled Curve", "1/3 Octave",
                                                                         "Spectrogram"};
const char* const TAudioTypes::kSpectrumScaleNames[kNumSpectrumScales] = {"Linear", "Logarithmic"};
const char* const TAudioTypes::kSpectrumSummingNames[kNumSpectrumSummings] = {"L+R combined", "L+R separately",
                                                                             "M/S mid", "M/S side"};
const char* const TAudioTypes::kSpectrogramPaletteNames[kNumSpectrogramPalettes] = {"Default", "Rainbow", "Red",
                                                                                   "Green", "Blue"};
const char* const TAudioTypes::kLoopModeNames[4] = {"Off", "Forward", "Backward", "PingPong"};
const char* const TAudioTypes::kSampleInterpolationModeNames[4] = {"None", "Linear", "Cubic", "Sinc"};

namespace {

constexpr int kCurvePoints = 4409;
// One more entry than sample points, so that x = 1 interpolates towards an
// entry that exists.
double gExpTable[kCurvePoints + 2];
double gLogTable[kCurvePoints + 2];
constexpr int kTanPoints = 4096;
double gTanTable[kTanPoints + 2];
// Whether the batch lookups run four at a time (set with the tables).
bool gWideLookups = false;
std::once_flag gCurveTablesOnce;

// 16^0 / 15, the offset that makes every scaling curve start at 0.
double gScalingOffset = 1.0 / 15.0;

// Indexed by the curve value. The 0.0 of the linear entry is never used as an exponent: x^0 would
// be 1 for every x, and the inverse would divide by it. HasExponent keeps that entry away from
// both.
const double kScalingExponents[TAudioTypes::kNumSignalScalings] = {0.1, 0.2, 0.0, 1.0, 2.0};

[[gnu::always_inline]] inline double Lookup(const double* table, double x,
                                            int points = kCurvePoints) {
  // Outside 0..1 (and NaN) the ends of the curve, never a read past the table.
  const double position = x > 0.0 ? (x < 1.0 ? x * points : points) : 0.0;
  // The position is never negative, so the cast rounds down. For x = 0.5 it is 2204.5, halfway
  // between entries 2204 and 2205. For x = 1 it is 4409 with fraction 0, which gives the last
  // curve entry exactly.
  const int index = int(position);
  return table[index] + (table[index + 1] - table[index]) * (position - index);
}

// Also the bounds check for kScalingExponents, so it has to come before the array is indexed.
bool HasExponent(int32_t curve) {
  return curve >= 0 && curve < TAudioTypes::kNumSignalScalings &&
         curve != TAudioTypes::kSignalScalingLinear;
}

}  // namespace

void InitCurveLookupTables() {
  // Later calls do nothing, and a thread that arrives during the first call waits until the tables
  // are complete.
  std::call_once(gCurveTablesOnce, [] {
    const double log10Of100 = std::log10(100.0);
    for (int i = 0; i <= kCurvePoints; ++i) {
      const double x = double(i) / kCurvePoints;
      // The two curves are inverses of each other. At x = 0.5 the exponential gives (10 - 1) / 99
      // = 0.091 and the logarithmic log10(50.5) / 2 = 0.852.
      gExpTable[i] = x == 0.0 ? 0.0 : (std::pow(10.0, log10Of100 * x) - 1.0) * (1.0 / 99.0);
      gLogTable[i] = x == 0.0 ? 0.0 : std::log10(1.0 + 99.0 * x) / log10Of100;
    }
    for (int i = 0; i <= kTanPoints; ++i) gTanTable[i] = std::tan(kTanLookupEnd * i / kTanPoints);
    // A copy of the last entry makes the step past the end 0, so a lookup at the very end returns
    // tan(kTanLookupEnd) itself.
    gTanTable[kTanPoints + 1] = gTanTable[kTanPoints];
    // The four-wide code is compiled for both instruction sets, so a processor that lacks either
    // one must never reach it.
    gWideLookups = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    gExpTable[kCurvePoints + 1] = 1.0;
    gLogTable[kCurvePoints + 1] = 1.0;
    gScalingOffset = std::pow(16.0, 0.0) / 15.0;
  });
}

double ExpCurveLookup(double x) { return Lookup(gExpTable, x); }

double LogCurveLookup(double x) { return Lookup(gLogTable, x); }

// Scales the angle to 0..1 of the table first: x = 0.65 becomes 0.5 and lands on entry 2048 of
// 4096.
double TanLookup(double x) { return Lookup(gTanTable, x * (1.0 / kTanLookupEnd), kTanPoints); }

namespace {

// Lookup on four positions at once: the same clamp (NaN to the start) and
// interpolation.
__attribute__((target("avx2,fma"))) inline __m256d LookupFour(const double* table, __m256d x,
                                                              double points) {
  const __m256d end = _mm256_set1_pd(points);
  // max answers its second operand for NaN.
  const __m256d position =
      _mm256_min_pd(_mm256_max_pd(_mm256_mul_pd(x, end), _mm256_setzero_pd()), end);
  // The clamp above must come first: it holds each index within 0..points, so that the pair loaded
  // from index and index + 1 stays inside the table.
  const __m128i index = _mm256_cvttpd_epi32(position);
  // Each lane's two neighbours in one load, the pairs then split into the
  // low and high values: gathers cost more here than four plain loads.
  alignas(16) int32_t at[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(at), index);
  // Lanes 0 and 2 go into one register and lanes 1 and 3 into the other, because the unpack
  // instructions interleave within each 128-bit half. The results then come out in the order 0, 1,
  // 2, 3.
  const __m256d evenPairs =
      _mm256_set_m128d(_mm_loadu_pd(table + at[2]), _mm_loadu_pd(table + at[0]));
  const __m256d oddPairs =
      _mm256_set_m128d(_mm_loadu_pd(table + at[3]), _mm_loadu_pd(table + at[1]));
  const __m256d low = _mm256_unpacklo_pd(evenPairs, oddPairs);
  const __m256d high = _mm256_unpackhi_pd(evenPairs, oddPairs);
  const __m256d fraction = _mm256_sub_pd(position, _mm256_cvtepi32_pd(index));
  // The fused multiply-add rounds once, so the last bits may differ from what Lookup gives for the
  // same position.
  return _mm256_fmadd_pd(_mm256_sub_pd(high, low), fraction, low);
}

// Whole groups of four take the wide path and the rest the scalar one: a count of 10 makes two
// groups and two single values. Each group is loaded before its results are stored, so out may be
// x itself.
__attribute__((target("avx2,fma"))) void TanOfExpCurveFour(const double* x, int32_t count,
                                                           double offset, double scale, double end,
                                                           double* out) {
  int32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m256d curve = LookupFour(gExpTable, _mm256_loadu_pd(x + i), kCurvePoints);
    const __m256d y = _mm256_min_pd(
        _mm256_fmadd_pd(_mm256_set1_pd(scale), curve, _mm256_set1_pd(offset)), _mm256_set1_pd(end));
    _mm256_storeu_pd(
        out + i,
        LookupFour(gTanTable, _mm256_mul_pd(y, _mm256_set1_pd(1.0 / kTanLookupEnd)), kTanPoints));
  }
  for (; i < count; ++i) {
    // With offset 0.1, scale 1 and x = 0.5 the curve gives 0.091, y is 0.191 and the result is
    // tan(0.191) = 0.193, provided end is not lower.
    const double y = std::min(offset + scale * Lookup(gExpTable, x[i]), end);
    out[i] = Lookup(gTanTable, y * (1.0 / kTanLookupEnd), kTanPoints);
  }
}

}  // namespace

void TanOfExpCurve(const double* x, int32_t count, double offset, double scale, double end,
                   double* out) {
  // The flag is false until the tables are filled. A call before that takes the scalar loop over
  // zeroed tables and writes zeros.
  if (gWideLookups) {
    TanOfExpCurveFour(x, count, offset, scale, end, out);
    return;
  }
  for (int32_t i = 0; i < count; ++i) {
    const double y = std::min(offset + scale * Lookup(gExpTable, x[i]), end);
    out[i] = Lookup(gTanTable, y * (1.0 / kTanLookupEnd), kTanPoints);
  }
}

// Computes (16^(x^k) - 1) / 15, which keeps 0 at 0 and 1 at 1. For x = 0.5, k = 1 gives (4 - 1) /
// 15 = 0.2 and k = 2 gives (2 - 1) / 15 = 0.067. A negative x yields NaN for the fractional
// exponents 0.1 and 0.2.
float ApplyScalingCurve(float x, int32_t curve) {
  if (!HasExponent(curve)) return x;
  const double k = kScalingExponents[curve];
  return float(std::pow(16.0, std::pow(double(x), k)) / 15.0 - gScalingOffset);
}

float InvertScalingCurve(float y, int32_t curve) {
  if (!HasExponent(curve)) return y;
  const double k = kScalingExponents[curve];
  // Takes the steps of ApplyScalingCurve back in reverse order. For y = 0.2 and k = 1, 15 * (0.2 +
  // 1/15) = 4, the base-16 logarithm of 4 is 0.5, and the root 1 / k leaves 0.5.
  return float(std::pow(std::log(15.0 * (double(y) + gScalingOffset)) / std::log(16.0), 1.0 / k));
}

}  // namespace velmora
