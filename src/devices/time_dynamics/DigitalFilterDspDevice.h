#pragma once

#include "devices/time_dynamics/FilterFrameDspDevice.h"
#include "dsp/library/filters/BiquadFilters.h"
#include "dsp/library/filters/ButterworthFilters.h"
#include "dsp/library/filters/ChebyshevFilters.h"

namespace velmora {

class TDigitalFilterDevice;

// The audio side of "Digital Filter": the filter of the chosen design in
// the oversampled frame, its Q and ripple on the two linear ramps. The
// higher-order designs glide their cutoff four times slower than the
// biquad.
class TDigitalFilterDspDevice : public TOversampledFilterDspDevice {
 public:
  explicit TDigitalFilterDspDevice(TDigitalFilterDevice* device);
  ~TDigitalFilterDspDevice() override;

  void Reset() override;

  int32_t mModel = 0;
  int32_t mType = 0;
  TTptFilter mBiquad;
  TButterworth4Filter mButterworth4;
  TButterworth8Filter mButterworth8;
  TChebyshevFilter<4> mChebyshev4;
  TChebyshevFilter<8> mChebyshev8;

 protected:
  void UpdateRampSteps() override;
  void RunFilter(float cutoff, float q, float ripple, double rate, float* left, float* right,
                 int32_t frames) override;

 private:
  void OnChanged(TObservable* sender, TNotificationKind kind);

  TDigitalFilterDevice* mpModel;
};

}  // namespace velmora
