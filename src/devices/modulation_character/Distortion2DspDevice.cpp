#include "devices/modulation_character/Distortion2DspDevice.h"

#include <cmath>
#include <cstdlib>

#include "devices/modulation_character/Distortion2Device.h"

namespace velmora {

namespace {

constexpr float kToNormal = 3.0518509e-05f;
constexpr float kLowestDrive = 0.0001f;

}  // namespace

TDistortion2DspDevice::TDistortion2DspDevice(TDistortion2Device* device)
    : TOversampledDspDevice(device, 2), mpModel(device) {
  mDrive.SetStep(1.0f / 32.0f);
  mDrive.SetCurrentAndTarget(1.0f);
  mWet.SetCurrentAndTarget(1.0f);
  RegisterRamp(&mDrive, 3);
  RegisterRamp(&mWet, 3);
  RegisterRamp(&mDry, 3);
  mpModel->mOversample.AddObserver(this, &TDistortion2DspDevice::OnOversampleChanged);
  for (TFilterDeviceParameter* pParameter :
       {mpModel->mpType.Get(), mpModel->mpDrive.Get(), mpModel->mpTone.Get(),
        mpModel->mpWetOut.Get(), mpModel->mpDryOut.Get()}) {
    pParameter->AudioValueObservable().AddObserver(this,
                                                   &TDistortion2DspDevice::OnParameterChanged);
  }
  Redesign();
  SetTailLength(SaturatedRound(0.001 * SampleRate()));
  BlockSizeChanged(BlockSize());
}

TDistortion2DspDevice::~TDistortion2DspDevice() = default;

void TDistortion2DspDevice::OnParameterChanged(TObservable* sender, int kind) {
  float value = 0.0f;
  const TFilterDeviceParameter* pParameter = DeliveredParameter(sender, kind, value);
  if (!pParameter) {
    return;
  }
  const TDistortion2Device& model = *mpModel;
  if (pParameter == model.mpType.Get()) {
    mShapeType = SaturatedRound(value);
    Reset();
  } else if (pParameter == model.mpDrive.Get()) {
    mDrive.SetTarget(value);
  } else if (pParameter == model.mpTone.Get()) {
    mTone = value;
    Redesign();
  } else if (pParameter == model.mpWetOut.Get()) {
    mWet.SetTarget(value);
  } else if (pParameter == model.mpDryOut.Get()) {
    mDry.SetTarget(value);
  }
}

void TDistortion2DspDevice::OnOversampleChanged(TObservable* sender, int kind) {
  if (IsValueDelivery(kind) && SetOversampling(mpModel->mOversample.Value())) {
    Redesign();
  }
}

void TDistortion2DspDevice::Redesign() {
  const double rate = double(Factor()) * double(SampleRate());
  mDcBlocker.SetSampleRate(rate);
  const float gain = 16.0f * mTone - 8.0f;
  mToneFilter.Design(8, 1200.0, rate, 1.5, double(gain));
}

void TDistortion2DspDevice::SampleRateChanged(int32_t rate) {
  Redesign();
  SetTailLength(SaturatedRound(0.001 * rate));
}

void TDistortion2DspDevice::Reset() {
  mDcBlocker.Reset();
  for (double(&state)[4] : mToneState) {
    for (double& value : state) value = 0.0;
  }
  mOversampler.Reset();
}

TDistortion2DspDevice::TShapeConstants TDistortion2DspDevice::ShapeConstants(float d) const {
  TShapeConstants constants;
  switch (mShapeType) {
    case TDistortion2Device::kRazor: {
      const float base = 100.0f * d + 7.0f;
      constants.mRazorDivisor = SaturatedRound(std::trunc(base * base)) * 4 + 1;
      constants.mGain = 100.0f * d * d + 1.0f;
      break;
    }
    case TDistortion2Device::kShape:
      constants.mA = powf(10.0f * d, 2.5f);
      constants.mGain = 32767.0f * (1.0f - powf(0.25f * d, 0.2f));
      break;
    case TDistortion2Device::kFold: {
      const float c = 1.01f - powf(d, 0.2f);
      constants.mA = c;
      constants.mB = powf(d, 2.0f) + 1.0f;
      constants.mGain = 32767.0f * (1.0f / (2.75f * c) + 0.6f);
      break;
    }
    case TDistortion2Device::kShift:
      constants.mA = 1.0f - 0.9f * d;
      constants.mGain = 1.5f - powf(0.5f * d, 0.95f);
      break;
    default: break;
  }
  return constants;
}

double TDistortion2DspDevice::Shape(int32_t channel, float x, const TShapeConstants& k) {
  switch (mShapeType) {
    case TDistortion2Device::kRazor: {
      // In 64 bits, so no input overflows the product.
      const int64_t t = k.mRazorDivisor;
      int64_t b = (t * int64_t(SaturatedRound(x))) >> 7;
      b = b < -32767 ? -32767 : (b > 32767 ? 32767 : b);
      return double((b * 128) / t);
    }
    case TDistortion2Device::kShape: {
      const float v = x * kToNormal;
      return double((k.mA + 1.0f) * v / (std::fabs(v) * k.mA + 1.0f));
    }
    case TDistortion2Device::kFold: {
      const float c = k.mA;
      float v = x * kToNormal * k.mB;
      if (v > c || v < -c) {
        v = std::fabs(std::fabs(fmodf(v - c, 4.0f * c)) - 2.0f * c) - c;
      }
      return double(v);
    }
    case TDistortion2Device::kShift: {
      const float magnitude = std::fabs(float(SaturatedRound(x)));
      const float v = 32767.0f * powf(magnitude * kToNormal, k.mA);
      return double(float(mDcBlocker.ProcessSample(channel, double(v))));
    }
    default: return double(x);
  }
}

void TDistortion2DspDevice::Process(float* left, float* right, int32_t frames) {
  ProcessOversampled(left, right, frames, [this](float* highLeft, float* highRight, int32_t n) {
    ProcessHigh(highLeft, highRight, n);
  });
}

void TDistortion2DspDevice::ProcessHigh(float* left, float* right, int32_t samples) {
  if (mShapeType < TDistortion2Device::kRazor || mShapeType > TDistortion2Device::kShift) {
    return;
  }
  const float factor = DspSampleRateFactor();
  const bool mixMoves = !mWet.IsSettled(factor) || !mDry.IsSettled(factor);
  const bool driveMoves = !mDrive.IsSettled(factor);
  float drive = mDrive.mTarget > kLowestDrive ? mDrive.mTarget : kLowestDrive;
  TShapeConstants constants = ShapeConstants(drive);
  float wet = mWet.mTarget;
  float dry = mDry.mTarget;
  const double b0 = mToneFilter.mB0, b1 = mToneFilter.mB1, b2 = mToneFilter.mB2;
  const double a1 = mToneFilter.mA1, a2 = mToneFilter.mA2;
  float* const channels[2] = {left, right};
  for (int32_t i = 0; i < samples; ++i) {
    if (driveMoves) {
      mDrive.Advance(factor * mDrive.mStep);
      drive = mDrive.mCurrent > kLowestDrive ? mDrive.mCurrent : kLowestDrive;
      constants = ShapeConstants(drive);
    }
    if (mixMoves) {
      mWet.Advance(factor * mWet.mStep);
      mDry.Advance(factor * mDry.mStep);
      wet = mWet.mCurrent;
      dry = mDry.mCurrent;
    }
    for (int32_t channel = 0; channel < 2; ++channel) {
      const float x = channels[channel][i];
      const double s = Shape(channel, x, constants);
      double(&state)[4] = mToneState[channel];
      const double y = b0 * s + b1 * state[0] + b2 * state[1] - a1 * state[2] - a2 * state[3];
      state[1] = state[0];
      state[0] = s;
      state[3] = state[2];
      state[2] = y;
      channels[channel][i] = float(y) * wet * constants.mGain + dry * x;
    }
  }
}

}  // namespace velmora
