#pragma once

#include <cstdint>

#include "dsp/library/BufferRoutines.h"
// The peak followers of meters (TrackPeakWithRelease) live with the meters.
#include "dsp/library/MeterLevels.h"

namespace velmora {

// Block operations on float channels for the engine, the mixer and the
// devices, besides those the DSP library's seam names. Counts of 0 or less do nothing (means are then 0). Routines
// marked "in the audio mode" compute with flush-to-zero (and denormals-are-
// zero where there is one) whatever the caller's mode; the caller's mode is
// back afterwards. The element-wise loops run on the widest vector unit the
// processor has and give the results of plain scalar loops. Nothing here
// allocates or locks.

void CopyDoubleBuffer(const double* source, double* destination, int32_t count);
void CopyStereoFloatBuffers(const float* sourceLeft, const float* sourceRight, float* destinationLeft,
                            float* destinationRight, int32_t frames);
// Copies both channels and gives the means of the sources.
void CopyStereoAndMeasure(const float* sourceLeft, const float* sourceRight, float* destinationLeft,
                          float* destinationRight, int32_t frames, float* meanLeft, float* meanRight);

void ZeroFloatBuffer(float* buffer, int32_t count);
// Zeroes `count` samples of each of the buffers (null ones are passed over).
void ZeroFloatBuffers(float* const* buffers, int32_t bufferCount, int32_t count);
// Every sample is +0.0f, as ZeroFloatBuffer leaves it (true for no count).
bool IsFloatBufferCleared(const float* buffer, int32_t count);
void ZeroDoubleBuffer(double* buffer, int32_t count);
// Two blocks of 128 doubles.
void ZeroDoubleBlocks128(double* first, double* second);

// destination += source, in the audio mode.
void AddFloatBuffer(const float* source, float* destination, int32_t count);
void AddStereoFloatBuffers(const float* sourceLeft, const float* sourceRight, float* destinationLeft,
                           float* destinationRight, int32_t frames);

// destination = source * gain, in the audio mode.
void ScaleFloatBuffer(const float* source, float* destination, int32_t count, float gain);
void ScaleStereoFloatBuffers(const float* sourceLeft, const float* sourceRight, float* destinationLeft,
                             float* destinationRight, int32_t frames, float gain);
void ScaleFloatBufferInPlace(float* buffer, int32_t count, float gain);
void ScaleStereoFloatBuffersInPlace(float* left, float* right, int32_t frames, float gain);
// Scales in place; the means are those of the unscaled channels times gain.
void ScaleStereoInPlaceAndMeasure(float* left, float* right, int32_t frames, float gain, float* meanLeft,
                                  float* meanRight);
// destination = source * 32767 (channels of +-1.0 to the 16-bit range); the
// means are those of the sources times 32767. In the audio mode.
void ScaleStereoToInt16AndMeasure(const float* sourceLeft, const float* sourceRight, float* destinationLeft,
                                  float* destinationRight, int32_t frames, float* meanLeft, float* meanRight);
// destination = (a + b) * 32769 * 2^-31, the float nearest to 1/65534. In
// the audio mode.
void SumToScaledBuffer(const float* a, const float* b, float* destination, int32_t count);

// destination += source * gain (per channel gains in the second form), in
// the audio mode.
void MixStereoWithGain(const float* sourceLeft, const float* sourceRight, float* destinationLeft,
                       float* destinationRight, int32_t frames, float gain);
void MixStereoWithGains(const float* sourceLeft, const float* sourceRight, float* destinationLeft,
                        float* destinationRight, int32_t frames, float gainLeft, float gainRight);

// Values below -32768 become -32768, above 32767 become 32767.
void ClipToInt16Range(float* buffer, int32_t count);
void ClipStereoToInt16Range(float* left, float* right, int32_t frames);

// sum * (1 / count), summed in order.
void MeanOfFloatBuffer(const float* buffer, int32_t count, float* mean);
void MeanOfStereoFloatBuffers(const float* left, const float* right, int32_t frames, float* meanLeft,
                              float* meanRight);

// accumulator[i] += a[i] * b[i] over `count` complex values stored as
// (real, imaginary) pairs; the vector form of the DSP library's
// ComplexMultiplyAccumulate, which it installs there.
void VectorComplexMultiplyAccumulate(const float* a, const float* b, float* accumulator, int32_t count);

// Clears the sign bits of two floats.
void AbsFloat2(float* pair);

// Chooses the loops for the processor; done when the program starts.
void SelectBufferLoops();

// What this layer fills the DSP library's seam with (ZeroStereoFloatBuffers,
// CopyFloatBuffer, ComplexMagnitude8192 and the flush-to-zero guard of
// dsp/library/BufferRoutines.h): the vector routines and the audio mode.
const TDspBufferRoutines& VectorDspBufferRoutines();

}  // namespace velmora
