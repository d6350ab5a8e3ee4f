#pragma once

#include <cstdint>

#include "dsp/library/AudioTypes.h"

namespace velmora {

// Fills the process-wide exponential, logarithmic and tangent tables once,
// before any DSP object runs; afterwards any thread may read them.
void InitCurveLookupTables();

// (100^x - 1) / 99 and log(1 + 99 x) / log(100), interpolated from 4411-entry
// tables, for x in [0, 1]; values outside (and NaN) give the curve's ends.
double ExpCurveLookup(double x);
double LogCurveLookup(double x);

// tan(x) for x in [0, kTanLookupEnd] (a cutoff's prewarp up to 0.41 of the
// sample rate), interpolated from a 4097-entry table: within 1e-6 of tan
// relative to it. Beyond the ends (and NaN) the ends' values.
inline constexpr double kTanLookupEnd = 1.3;
double TanLookup(double x);
// For each x, TanLookup(min(offset + scale ExpCurveLookup(x), end)) with
// the lookups inlined: the prewarped gains of a batch of cutoffs.
void TanOfExpCurve(const double* x, int32_t count, double offset, double scale, double end,
                   double* out);

// x and y in [0, 1], curve a TSignalScaling value; the result in [0, 1].
// Curves outside 0..4 pass the value unchanged.
float ApplyScalingCurve(float x, int32_t curve);
float InvertScalingCurve(float y, int32_t curve);

}  // namespace velmora
