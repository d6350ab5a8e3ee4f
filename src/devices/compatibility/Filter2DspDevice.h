#pragma once

#include "devices/compatibility/FilterBankDspDevice.h"

namespace velmora {

class TFilter2Device;

// The audio side of "Filter 2": filter bank 2 per channel, running on for
// 200 ms after its input fell silent.
class TFilter2DspDevice : public TFilterBankDspDevice<TFilterBank2> {
 public:
  explicit TFilter2DspDevice(TFilter2Device* device);
  ~TFilter2DspDevice() override;

  void SampleRateChanged(int32_t rate) override;

 private:
  void OnLimitChanged(TObservable* sender, TNotificationKind kind);

  TFilter2Device* mpModel;
};

// 200 ms of frames, cut toward zero.
int32_t Filter2TailLength(int32_t sampleRate);

}  // namespace velmora
