/*
 * Runs the model's program on the engine's stereo signal. Process cuts a block into chunks, and
 * ProcessChunk copies the scaled channels into the input buffers, calls Compute and writes the
 * outputs back over the channels. Parameter changes go through the model into the program's zones,
 * so this class holds no control values itself.
 */
#include "devices/modulation_character/FaustDspDevice.h"

#include <algorithm>

#include "devices/modulation_character/CharacterMath.h"
#include "devices/modulation_character/FaustDevice.h"

namespace velmora {

TFaustDspDevice::TFaustDspDevice(TFaustDevice* device) : TDspDevice(device, 0), mpModel(device) {
  Faust::dsp& program = mpModel->Program();
  // A negative count from the program is treated as no channels.
  const int inputs = std::max(program.InputCount(), 0);
  const int outputs = std::max(program.OutputCount(), 0);
  for (int c = 0; c < inputs; ++c) {
    mInputPointers.Append(nullptr);
    mInputBuffers.Append(TAlignedFloatArray());
  }
  for (int c = 0; c < outputs; ++c) {
    mOutputPointers.Append(nullptr);
    mOutputBuffers.Append(TAlignedFloatArray());
  }
  // The pointers appended above are null until this call sizes the buffers and fills them in.
  BlockSizeChanged(BlockSize());
  SampleRateChanged(SampleRate());
  for (int i = 0; i < mpModel->ControlParameterCount(); ++i) {
    mpModel->ControlParameter(i)->AudioValueObservable().AddObserver(
        this, &TFaustDspDevice::OnParameterChanged);
  }
}

TFaustDspDevice::~TFaustDspDevice() = default;

void TFaustDspDevice::OnParameterChanged(TObservable* sender, TNotificationKind kind) {
  float value = 0.0f;
  const TFilterDeviceParameter* pParameter = DeliveredParameter(sender, kind, value);
  if (!pParameter) return;
  for (int i = 0; i < mpModel->ControlParameterCount(); ++i) {
    if (mpModel->ControlParameter(i) == pParameter) {
      // The parameter's position in the model's list is also the index of its control.
      mpModel->SetControlValue(i, value);
      return;
    }
  }
}

void TFaustDspDevice::BlockSizeChanged(int32_t frames) {
  // At least 1, because Process advances by this amount and would never end with 0.
  mCapacity = std::max(frames, 1);
  for (int c = 0; c < mInputBuffers.Count(); ++c) {
    mInputBuffers[c].SetSize(mCapacity + 1);
    std::fill_n(mInputBuffers[c].Data(), mCapacity + 1, 0.0f);
    // Resizing can move the storage, so the pointer is taken again each time.
    mInputPointers[c] = mInputBuffers[c].Data();
  }
  for (int c = 0; c < mOutputBuffers.Count(); ++c) {
    mOutputBuffers[c].SetSize(mCapacity + 1);
    // A program that writes nothing, as the compiled-in one, leaves these zeros in place and the
    // device puts out silence.
    std::fill_n(mOutputBuffers[c].Data(), mCapacity + 1, 0.0f);
    mOutputPointers[c] = mOutputBuffers[c].Data();
  }
}

void TFaustDspDevice::SampleRateChanged(int32_t rate) { mpModel->Program().Init(rate); }

void TFaustDspDevice::ProcessChunk(float* left, float* right, int32_t frames) {
  for (int c = 0; c < mInputBuffers.Count(); ++c) {
    // Even inputs get the left channel and odd ones the right, so a program with one input hears
    // only the left.
    const float* pSource = c % 2 == 0 ? left : right;
    float* pInput = mInputPointers[c];
    for (int32_t i = 0; i < frames; ++i) pInput[i] = pSource[i] * kToNormal;
  }
  mpModel->Program().Compute(frames, mInputPointers.Data(), mOutputPointers.Data());
  const int outputs = mOutputBuffers.Count();
  // Without outputs the channels keep the unprocessed input.
  if (outputs == 0) return;
  const float* pLeft = mOutputPointers[0];
  // A single output feeds both sides; outputs past the second are computed but not heard.
  const float* pRight = outputs >= 2 ? mOutputPointers[1] : mOutputPointers[0];
  for (int32_t i = 0; i < frames; ++i) {
    left[i] = pLeft[i] * 32767.0f;
    right[i] = pRight[i] * 32767.0f;
  }
}

void TFaustDspDevice::Process(float* left, float* right, int32_t frames) {
  // Blocks come no larger than the engine's; longer ones go in pieces.
  for (int32_t done = 0; done < frames; done += mCapacity) {
    ProcessChunk(left + done, right + done, std::min(mCapacity, frames - done));
  }
}

}  // namespace velmora
