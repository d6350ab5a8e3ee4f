/*
 * Shapes each sample with one of four curves, runs the result through a high shelf and mixes it
 * with the unshaped input, at the engine's rate or an oversampled one. Process hands the block to
 * the oversampler, which calls ProcessHigh; that picks the loop compiled for the current shape.
 * ShapeConstants turns the drive into the numbers Shape needs per sample. The shelf and the DC
 * blocker are designed for the raised rate, so a change of rate or oversampling has to go through
 * Redesign.
 */
#include "devices/modulation_character/Distortion2DspDevice.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "devices/modulation_character/CharacterMath.h"
#include "devices/modulation_character/Distortion2Device.h"

namespace velmora {

namespace {

constexpr float kLowestDrive = 0.0001f;

}  // namespace

TDistortion2DspDevice::TDistortion2DspDevice(TDistortion2Device* device)
    : TOversampledDspDevice(device, 2), mpModel(device) {
  // The Shift curve reads this table in Process, so it must be filled before any audio runs.
  InitMagnitudeLogs();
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

void TDistortion2DspDevice::OnParameterChanged(TObservable* sender, TNotificationKind kind) {
  float value = 0.0f;
  const TFilterDeviceParameter* pParameter = DeliveredParameter(sender, kind, value);
  if (!pParameter) {
    return;
  }
  const TDistortion2Device& model = *mpModel;
  if (pParameter == model.mpType.Get()) {
    // Rounds to the nearest shape, and NaN becomes 0, Razor. A number outside the four shapes is
    // kept and ProcessHigh then passes the signal through. The reset stops filter history from one
    // curve leaking into the next.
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

void TDistortion2DspDevice::OnOversampleChanged(TObservable* sender, TNotificationKind kind) {
  // The filters depend on the oversampling factor, so they are designed again when SetOversampling
  // returns true.
  if (IsValueDelivery(kind) && SetOversampling(mpModel->mOversample.Value())) {
    Redesign();
  }
}

void TDistortion2DspDevice::Redesign() {
  // Both filters run inside the oversampled stage; designed for the plain rate, the shelf's 1200
  // Hz corner would move up by the factor.
  const double rate = double(Factor()) * double(SampleRate());
  mDcBlocker.SetSampleRate(rate);
  // Linear in decibels: a tone of 0.75 gives 16 x 0.75 - 8 = 4 dB.
  const float gain = 16.0f * mTone - 8.0f;
  mToneFilter.Design(8, 1200.0, rate, 1.5, double(gain));
}

void TDistortion2DspDevice::SampleRateChanged(int32_t rate) {
  Redesign();
  SetTailLength(SaturatedRound(0.001 * rate));
}

// Clears signal history only; the drive, wet and dry ramps stay where they are.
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
      // At full drive the base is 107, so the divisor is 11449 x 4 + 1 = 45797 and the gain 101.
      // At the lowest drive it is 49 x 4 + 1 = 197 with a gain close to 1.
      constants.mRazorDivisor = SaturatedRound(std::trunc(base * base)) * 4 + 1;
      constants.mRazorInverse = 1.0 / double(constants.mRazorDivisor);
      constants.mGain = 100.0f * d * d + 1.0f;
      break;
    }
    case TDistortion2Device::kShape:
      // A drive of 0.1 gives a curve amount of 1, full drive about 316; the gain falls as the
      // curve gets steeper, to offset the added loudness.
      constants.mA = powf(10.0f * d, 2.5f);
      constants.mGain = 32767.0f * (1.0f - powf(0.25f * d, 0.2f));
      break;
    case TDistortion2Device::kFold: {
      // The fold limit shrinks with drive but stays near 0.01 at a drive of 1, so the division
      // below and the fold's period never reach zero within the parameter's range.
      const float c = 1.01f - powf(d, 0.2f);
      constants.mA = c;
      constants.mB = powf(d, 2.0f) + 1.0f;
      constants.mGain = 32767.0f * (1.0f / (2.75f * c) + 0.6f);
      break;
    }
    case TDistortion2Device::kShift:
      // The exponent runs from almost 1 down to 0.1, above 0 as the power function requires.
      constants.mA = 1.0f - 0.9f * d;
      constants.mGain = 1.5f - powf(0.5f * d, 0.95f);
      break;
    default: break;
  }
  return constants;
}

template <int kShape>
double TDistortion2DspDevice::Shape(int32_t channel, float x, const TShapeConstants& k) {
  if constexpr (kShape == TDistortion2Device::kRazor) {
    // In 64 bits, so no input overflows the product; the quotient of two
    // numbers below 2^23 is exact in double and truncates like the integer
    // division it stands for.
    // Inputs beyond a million clip as a million does (t is at least 197),
    // and no number counts as 0.
    const float held = x == x ? std::min(std::max(x, -1e6f), 1e6f) : 0.0f;
    const int64_t rounded = int64_t(held + std::copysign(0.5f, held));
    const int64_t t = k.mRazorDivisor;
    // Clips, then the division below scales back. With t = 197, an input of 1000 gives 197000 >> 7
    // = 1539, and 1539 x 128 / 197 truncates to 999; an input of 30000 clips at 32767 and comes
    // out as 21290.
    const int64_t b = std::min<int64_t>(std::max<int64_t>((t * rounded) >> 7, -32767), 32767);
    // The quotient truncated toward zero, by the reciprocal: a remainder
    // moves it at least 1 / t from a whole number, and the nudge of 1e-9
    // toward the sign covers the reciprocal's rounding when there is none.
    const double n = double(b * 128);
    return double(int64_t(n * k.mRazorInverse + std::copysign(1e-9, n)));
  } else if constexpr (kShape == TDistortion2Device::kShape) {
    const float v = x * kToNormal;
    // Full scale maps to itself for any curve amount, while quieter input is lifted: with an
    // amount of 1, 0.5 becomes 1 / 1.5 = 0.667.
    return double((k.mA + 1.0f) * v / (std::fabs(v) * k.mA + 1.0f));
  } else if constexpr (kShape == TDistortion2Device::kFold) {
    const float c = k.mA;
    float v = x * kToNormal * k.mB;
    if (v > c || v < -c) {
      // Reflects the overshoot at both limits as often as needed. With c = 0.5, an input of 0.7
      // gives fmod 0.2, then |0.2 - 1| - 0.5 = 0.3; -0.7 gives -0.3.
      v = std::fabs(std::fabs(fmodf(v - c, 4.0f * c)) - 2.0f * c) - c;
    }
    return double(v);
  } else {
    const int32_t rounded = SaturatedRound(x);
    // The magnitude is taken in 64 bits, since the lowest 32-bit number has no positive
    // counterpart. The sign is lost, so the result carries DC, which the channel's blocker then
    // removes.
    const float v = MagnitudePowerFloat(std::abs(int64_t(rounded)), k.mA);
    return double(float(mDcBlocker.ProcessSample(channel, double(v))));
  }
}

void TDistortion2DspDevice::Process(float* left, float* right, int32_t frames) {
  ProcessOversampled(left, right, frames, [this](float* highLeft, float* highRight, int32_t n) {
    ProcessHigh(highLeft, highRight, n);
  });
}

void TDistortion2DspDevice::ProcessHigh(float* left, float* right, int32_t samples) {
  // Choosing the shape once per call keeps the choice out of the per-sample loop.
  switch (mShapeType) {
    case TDistortion2Device::kRazor:
      return ProcessShaped<TDistortion2Device::kRazor>(left, right, samples);
    case TDistortion2Device::kShape:
      return ProcessShaped<TDistortion2Device::kShape>(left, right, samples);
    case TDistortion2Device::kFold:
      return ProcessShaped<TDistortion2Device::kFold>(left, right, samples);
    case TDistortion2Device::kShift:
      return ProcessShaped<TDistortion2Device::kShift>(left, right, samples);
    default:
      // Any other shape leaves the signal as it is.
      return;
  }
}

template <int kShape>
void TDistortion2DspDevice::ProcessShaped(float* left, float* right, int32_t samples) {
  const float factor = DspSampleRateFactor();
  const bool mixMoves = !mWet.IsSettled(factor) || !mDry.IsSettled(factor);
  const bool driveMoves = !mDrive.IsSettled(factor);
  // Holds the drive above zero, so powf never sees a negative base; the comparison also sends NaN
  // to the lowest drive.
  float drive = mDrive.mTarget > kLowestDrive ? mDrive.mTarget : kLowestDrive;
  TShapeConstants constants = ShapeConstants(drive);
  float wet = mWet.mTarget;
  float dry = mDry.mTarget;
  const double b0 = mToneFilter.mB0, b1 = mToneFilter.mB1, b2 = mToneFilter.mB2;
  const double a1 = mToneFilter.mA1, a2 = mToneFilter.mA2;
  // Both channels' histories in locals, so their two chains overlap.
  double lx1 = mToneState[0][0], lx2 = mToneState[0][1], ly1 = mToneState[0][2],
         ly2 = mToneState[0][3];
  double rx1 = mToneState[1][0], rx2 = mToneState[1][1], ry1 = mToneState[1][2],
         ry2 = mToneState[1][3];
  for (int32_t i = 0; i < samples; ++i) {
    if (driveMoves) {
      mDrive.Advance(factor * mDrive.mStep);
      drive = mDrive.mCurrent > kLowestDrive ? mDrive.mCurrent : kLowestDrive;
      // The constants depend on the drive, so they are recomputed for each sample, but only while
      // it glides.
      constants = ShapeConstants(drive);
    }
    if (mixMoves) {
      mWet.Advance(factor * mWet.mStep);
      mDry.Advance(factor * mDry.mStep);
      wet = mWet.mCurrent;
      dry = mDry.mCurrent;
    }
    const float xl = left[i];
    const float xr = right[i];
    const double sl = Shape<kShape>(0, xl, constants);
    const double sr = Shape<kShape>(1, xr, constants);
    // The shelf in direct form: each channel keeps its last two shaped inputs and last two
    // outputs.
    const double yl = b0 * sl + b1 * lx1 + b2 * lx2 - a1 * ly1 - a2 * ly2;
    const double yr = b0 * sr + b1 * rx1 + b2 * rx2 - a1 * ry1 - a2 * ry2;
    lx2 = lx1;
    lx1 = sl;
    ly2 = ly1;
    ly1 = yl;
    rx2 = rx1;
    rx1 = sr;
    ry2 = ry1;
    ry1 = yr;
    // The shape's gain comes after the shelf, so a gliding gain does not enter the filter's
    // history. The dry part uses the input saved before shaping.
    left[i] = float(yl) * wet * constants.mGain + dry * xl;
    right[i] = float(yr) * wet * constants.mGain + dry * xr;
  }
  // Stored back so the next block continues the filter without a click.
  mToneState[0][0] = lx1;
  mToneState[0][1] = lx2;
  mToneState[0][2] = ly1;
  mToneState[0][3] = ly2;
  mToneState[1][0] = rx1;
  mToneState[1][1] = rx2;
  mToneState[1][2] = ry1;
  mToneState[1][3] = ry2;
}

}  // namespace velmora
