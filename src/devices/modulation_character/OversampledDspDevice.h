#pragma once

#include <cmath>
#include <cstdint>

#include "dsp/library/DelayLines.h"
#include "dsp/library/fir/Oversamplers.h"
#include "player/engine/devices/DspDevice.h"

namespace velmora {

// The nearest whole number, halves away from zero, held to the 32-bit
// range; no number gives 0, since chains may carry any sample.
inline int32_t SaturatedRound(double x) {
  if (!(x == x)) return 0;
  if (x >= 2147483647.0) return 2147483647;
  if (x <= -2147483648.0) return -2147483647 - 1;
  return int32_t(x < 0.0 ? x - 0.5 : x + 0.5);
}

// 32767 x (m / 32767)^p for a whole magnitude m and p above 0, from a
// table of the logarithms of the magnitudes up to 65535 (beyond it by
// pow). The table is filled by the devices' constructors, before any
// audio side runs.
void InitMagnitudeLogs();
namespace MagnitudeLogs {
inline constexpr int64_t kCount = 65536;
// log(m / 32767) at index m.
extern double gTable[kCount];
}  // namespace MagnitudeLogs
inline double MagnitudePower(int64_t magnitude, double p) {
  if (magnitude <= 0) return 0.0;
  if (magnitude >= MagnitudeLogs::kCount) {
    return 32767.0 * std::pow(double(magnitude) / 32767.0, p);
  }
  return 32767.0 * std::exp(p * MagnitudeLogs::gTable[magnitude]);
}
// The same in single precision, for curves given in it.
inline float MagnitudePowerFloat(int64_t magnitude, float p) {
  if (magnitude <= 0) return 0.0f;
  if (magnitude >= MagnitudeLogs::kCount) {
    return 32767.0f * std::pow(float(magnitude) / 32767.0f, p);
  }
  return 32767.0f * std::exp(p * float(MagnitudeLogs::gTable[magnitude]));
}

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
