#pragma once

#include <cstdint>

#include "dsp/library/AudioTypes.h"

namespace velmora {

// Fills the process-wide exponential and logarithmic curve tables once,
// before any DSP object runs; afterwards any thread may read them.
void InitCurveLookupTables();

// (100^x - 1) / 99 and log(1 + 99 x) / log(100), interpolated from 4411-entry
// tables, for x in [0, 1]; values outside (and NaN) give the curve's ends.
double ExpCurveLookup(double x);
double LogCurveLookup(double x);

// x and y in [0, 1], curve a TSignalScaling value; the result in [0, 1].
// Curves outside 0..4 pass the value unchanged.
float ApplyScalingCurve(float x, int32_t curve);
float InvertScalingCurve(float y, int32_t curve);

}  // namespace velmora
