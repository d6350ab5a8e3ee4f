#pragma once

#include <cstdint>

#include "foundation/memory/Array.h"

namespace velmora {

// Converts one whole block of samples to another rate in one call, with
// libresample's high-quality filter: impulse responses brought to the
// current rate. Each block is a complete signal, flushed to its end. Not
// for the audio thread.
class TSimpleResampler {
 public:
  // ratio = output rate / input rate. A ratio libresample can't take (or
  // not a positive number) leaves the converter closed: its outputs are
  // empty.
  explicit TSimpleResampler(float ratio);
  ~TSimpleResampler();
  TSimpleResampler(const TSimpleResampler&) = delete;
  TSimpleResampler& operator=(const TSimpleResampler&) = delete;

  bool IsOpen() const { return mpHandle != nullptr; }
  float Ratio() const { return mRatio; }

  // Converts the block; the output then holds ceil(frames x ratio)
  // samples, those the converter could not give set to 0. A second call
  // starts afresh.
  void Process(const float* input, int32_t frames);

  const float* Output() const { return mOutput.Data(); }
  int32_t OutputLength() const { return mOutput.Size(); }

 private:
  void Open();
  void Close();

  float mRatio;
  void* mpHandle = nullptr;
  bool mUsed = false;
  TArray<float, TAlignedAllocator<float, 32>> mOutput;
};

}  // namespace velmora
