#pragma once

#include <cstdint>

namespace velmora {

class TSurface;

// The frequency axis of the band graphs: logarithmic from 10 to 22040 Hz,
// with crossover values (0 .. 1 on the exponential curve) placed on it.
// Columns are pixels from the axis' left end, halves rounded away from 0.
int32_t FrequencyAxisColumn(double frequency, int32_t width);
int32_t CrossoverAxisColumn(float value, int32_t width);

// Grid lines from 30 Hz to 10 kHz over the whole height.
void DrawFrequencyAxisGrid(TSurface& surface, int32_t width, int32_t height);
// "100", "1K" and "10K" centred on their lines at the top.
void DrawFrequencyAxisLabels(TSurface& surface, int32_t width);

// A crossover dragged `dx` pixels over a view `viewWidth` wide: the width
// moves it half its range, a sixteenth when fine; crossover 0 stays at or
// below `other`, crossover 1 at or above it.
float DraggedCrossoverValue(float value, float other, int32_t index, int32_t dx, int32_t viewWidth,
                            bool fine);

}  // namespace velmora
