#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "dsp/resampler/Resampler.h"

namespace velmora {

// A plain, frame-by-frame model of the render kernels and the decimator,
// written straight from their rules: every frame steps the ramps (when
// ramping), forms the gains, computes the point value, moves the position and
// applies the loop rule. It has no fast path, so comparing against it checks
// that the kernels' block-level shortcut changes nothing.
namespace ResamplerReference {

int32_t Kernel(const TResampler& resampler, TResamplerState& state, float* left, float* right,
               int32_t frames, TAudioTypes::TSampleInterpolationMode mode, bool ramping, bool stereo);

// The decimation filter as a straight sum over the newest 64 inputs.
class TDecimator {
public:
  void Process(float* samples, int32_t count);

private:
  std::vector<double> mInputs = std::vector<double>(64, 0.0);
};

// Sample data with its guard frames: frame -1 at index 0 of the storage,
// which holds exactly frames + 3 values so that any read outside them is
// caught by the address sanitizer.
struct TSampleData {
  TSampleData(int32_t frames, int channels, uint32_t seed);
  // Guard frames as the sample channel keeps them for the given loop.
  void FillGuardFrames(TAudioTypes::TLoopMode loopMode, int32_t loopStart, int32_t loopEnd);
  void Attach(TResamplerState& state) const;

  int32_t mFrames;
  int mChannels;
  std::vector<std::unique_ptr<float[]>> mStorage;
  float* Channel(int c) const { return mStorage[size_t(c)].get() + 1; }
};

}  // namespace ResamplerReference

}  // namespace velmora
