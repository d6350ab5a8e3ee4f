#pragma once

#include <cstdint>

namespace velmora {

// Zero-order modified Bessel function of the first kind, by its power series.
double BesselI0(double x);

// Symmetric Kaiser-windowed band-pass from lowEdge to highEdge (a low-pass
// for a low edge of 0), edges in the unit of sampleRate. Writes tapCount
// doubles; tapCount is odd. The gain is left as the windowed ideal response
// gives it.
void DesignKaiserBandpassFir(double* taps, int32_t tapCount, double sampleRate, double lowEdge,
                             double highEdge, double attenuationDb);

}  // namespace velmora
