#pragma once

#include <cstdint>

#include "devices/compatibility/CompatibilityFrame.h"
#include "devices/compatibility/FilterBankDevice.h"
#include "dsp/library/Rampable.h"
#include "dsp/library/filters/FilterBank1.h"
#include "dsp/library/filters/FilterBank2.h"
#include "player/engine/devices/DspDevice.h"

namespace velmora {

// The audio side that "Filter" and "Filter 2" share: one filter bank per
// channel on a gliding cutoff and resonance (0 .. 127, started at 127 and
// 0, snapped when the transport starts and when the device wakes).
template <typename TBank>
class TFilterBankDspDevice : public TDspDevice {
 public:
  // The bank type (1 .. 20) of a Type value.
  using TBankTypeOf = int32_t (*)(float value);

  TFilterBankDspDevice(TFilterBankEffectDevice* device, int32_t gateMode, TBankTypeOf bankTypeOf);
  ~TFilterBankDspDevice() override;

  void Process(float* left, float* right, int32_t frames) override;
  // Clears both banks; the ramps keep their values.
  void Reset() override;
  void SampleRateChanged(int32_t rate) override;

  TRampable<float> mCutoff;
  TRampable<float> mResonance;
  float mInertia;
  TBank mLeftBank;
  TBank mRightBank;

 private:
  void OnParameterChanged(TObservable* sender, TNotificationKind kind);

  TFilterBankEffectDevice* mpBankModel;
  TBankTypeOf mBankTypeOf;
};

extern template class TFilterBankDspDevice<TFilterBank1>;
extern template class TFilterBankDspDevice<TFilterBank2>;

}  // namespace velmora
