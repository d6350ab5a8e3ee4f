#pragma once

#include <cstdint>

#include "dsp/library/DelayLines.h"
#include "dsp/library/fir/Oversamplers.h"
#include "player/engine/devices/DspDevice.h"

namespace velmora {

// The base of the character devices that can run their whole nonlinear
// stage at eight times the rate: the oversampler, the latency it brings
// and the lines that hold a bypassed signal back by the same amount.
class TOversampledDspDevice : public TDspDevice {
 public:
  TOversampledDspDevice(TFilterDevice* device, int32_t gateMode);
  ~TOversampledDspDevice() override;

  void ProcessBypassed(float* left, float* right, int32_t frames) override;
  int32_t Latency() const override { return mOversampler.Latency(); }
  bool WantsBypassedProcessing() const override { return Latency() > 0; }
  void BlockSizeChanged(int32_t frames) override { mOversampler.SetBlockSize(frames); }

  const TOversampler& Oversampler() const { return mOversampler; }

 protected:
  // 1x or 8x; false when the factor stays. A change moves the bypass
  // lines and tells the engine of the new latency.
  bool SetOversampling(bool on);
  // 1 or 8.
  int32_t Factor() const { return mOversampler.Factor(); }
  // The block at the processing rate, in pieces the oversampler takes:
  // work(left, right, samples) runs on each piece in place.
  template <typename TWork>
  void ProcessOversampled(float* left, float* right, int32_t frames, TWork&& work) {
    const int32_t piece = Factor() == 1 ? frames : mOversampler.BlockSize();
    if (piece <= 0) return;
    for (int32_t start = 0; start < frames; start += piece) {
      const int32_t count = frames - start < piece ? frames - start : piece;
      float* pHighLeft = nullptr;
      float* pHighRight = nullptr;
      int32_t highFrames = 0;
      mOversampler.UpsampleStereo(left + start, right + start, count, &pHighLeft, &pHighRight,
                                  &highFrames);
      work(pHighLeft, pHighRight, highFrames);
      mOversampler.DownsampleStereo(left + start, right + start);
    }
  }

  TOversampler mOversampler;

 private:
  void SetBypassDelays();

  // Kept with a ring at every latency, so switching never allocates.
  TDelayCompensationLine mBypassLeft;
  TDelayCompensationLine mBypassRight;
};

}  // namespace velmora
