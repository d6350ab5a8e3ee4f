#pragma once

#include <cstdint>

namespace velmora {

// History of the 4x decimation low-pass of one voice. The 64 filter taps are
// shared by the whole process and computed by the first Init.
class TResamplerDecimator {
public:
  static constexpr int kTapCount = 64;

  // Points at the shared taps (computing them once) and clears the history.
  void Init();
  void Clear();

  // Decimate count oversampled frames in place: count / 4 output frames are
  // written to the start of the same array(s).
  void ProcessMono(float* samples, int32_t count);
  void ProcessStereo(float* left, float* right, int32_t count);

  // The shared taps in filter order (tap 31 the centre, tap 63 zero), summing
  // to one.
  static const double* SharedTaps();

private:
  // The newest 64 inputs lie contiguously from the write position w (each
  // input is stored at w and w + 64). Processing widens them into a linear
  // window with the new inputs and leaves w at 0.
  alignas(32) double mLeftHistory[2 * kTapCount] = {};
  alignas(32) double mRightHistory[2 * kTapCount] = {};
  const double* mpReversedTaps = nullptr;
  int32_t mWritePosition = 0;
};

}  // namespace velmora
