#pragma once

#include "dsp/library/DelayLines.h"
#include "foundation/memory/List.h"
#include "player/engine/devices/DspDevice.h"

namespace velmora {

class TFaustDevice;

// The audio side of "Faust TestBench": the model's program processes the
// device's audio at full scale 1; even inputs read the left channel, odd
// ones the right. One output feeds both channels; without outputs the
// input stays.
class TFaustDspDevice : public TDspDevice {
 public:
  explicit TFaustDspDevice(TFaustDevice* device);
  ~TFaustDspDevice() override;

  void Process(float* left, float* right, int32_t frames) override;
  void BlockSizeChanged(int32_t frames) override;
  void SampleRateChanged(int32_t rate) override;

 private:
  void OnParameterChanged(TObservable* sender, TNotificationKind kind);
  void ProcessChunk(float* left, float* right, int32_t frames);

  TFaustDevice* mpModel;
  TList<float*> mInputPointers;
  TList<float*> mOutputPointers;
  TList<TAlignedFloatArray> mInputBuffers;
  TList<TAlignedFloatArray> mOutputBuffers;
  // Frames each buffer holds.
  int32_t mCapacity = 0;
};

}  // namespace velmora
