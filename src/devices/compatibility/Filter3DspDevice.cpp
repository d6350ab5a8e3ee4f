/*
 * Filters stereo audio with one of four filter models while frequency, Q and gain glide to their
 * targets. Observers store the type and model and set the ramp targets; Process advances the ramps
 * and passes their values to Run, which designs the current filter afresh before each stretch of
 * audio. The frequency ramp carries the control value, not hertz, so it glides along the control's
 * scale. Ramp steps are sized for kChunkFrames, which Process and ProcessIdle both have to keep
 * to.
 */
#include "devices/compatibility/Filter3DspDevice.h"

#include <algorithm>

#include "devices/compatibility/Filter3Device.h"

namespace velmora {

int32_t Filter3TailLength(int32_t sampleRate) { return int32_t(double(sampleRate) * 0.2); }

TFilter3DspDevice::TFilter3DspDevice(TFilter3Device* device)
    : TDspDevice(device, CompatibilityDeviceRow(u"TFilter3Device").mGateMode), mpModel(device) {
  SetTailLength(Filter3TailLength(SampleRate()));
  RegisterRamp(&mFrequency, 1);
  RegisterRamp(&mQ, 1);
  RegisterRamp(&mGain, 1);
  Reset();
  // Attached before the parameters, so that mModel is up to date when the first Type value
  // arrives.
  mpModel->mModel.AddObserver(this, &TFilter3DspDevice::OnModelChanged);
  for (TFilterDeviceParameter* pParameter :
       {mpModel->mpType.Get(), mpModel->mpFrequency.Get(), mpModel->mpQ.Get(),
        mpModel->mpGain.Get(), mpModel->mpInertia.Get()}) {
    pParameter->AudioValueObservable().AddObserver(this, &TFilter3DspDevice::OnParameterChanged);
  }
}

TFilter3DspDevice::~TFilter3DspDevice() = default;

void TFilter3DspDevice::OnModelChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (IsValueDelivery(kind)) {
    mModel = Filter3ModelOfValue(mpModel->mModel.Value());
  }
}

void TFilter3DspDevice::OnParameterChanged(TObservable* sender, TNotificationKind kind) {
  float value = 0.0f;
  const TFilterDeviceParameter* pParameter = DeliveredParameter(sender, kind, value);
  if (!pParameter) {
    return;
  }
  const bool attached = kind == kNotifyAttached;
  if (pParameter == mpModel->mpType.Get()) {
    mType = Filter3TypeOfValue(value);
    // Only the selected Butterworth filter is reset on a new type; the other two models carry
    // their state across.
    if (mModel == TFilter3Device::kButterworth4) {
      mButterworth4.Reset();
    } else if (mModel == TFilter3Device::kButterworth8) {
      mButterworth8.Reset();
    }
  } else if (pParameter == mpModel->mpFrequency.Get()) {
    // The delivery on attach sets the ramp outright; later ones glide from the current value.
    attached ? mFrequency.SetCurrentAndTarget(value) : mFrequency.SetTarget(value);
  } else if (pParameter == mpModel->mpQ.Get()) {
    attached ? mQ.SnapTo(value) : mQ.SetTarget(value, -1);
  } else if (pParameter == mpModel->mpGain.Get()) {
    attached ? mGain.SetCurrentAndTarget(value) : mGain.SetTarget(value);
  } else if (pParameter == mpModel->mpInertia.Get()) {
    mInertia = value;
    const float speed = Filter3InertiaSpeed(value);
    // The speed is per sample but the ramps advance once per chunk: at 1/128 the step is 8 / 128 =
    // 0.0625.
    mFrequency.SetStep(float(kChunkFrames) * speed);
    mGain.SetStep(float(kChunkFrames) * speed);
    // Q is held to half the top speed, so its step is at most 8 / 256 = 0.03125.
    mQ.SetStepSize(float(kChunkFrames) * std::min(speed, 1.0f / 256.0f));
  }
}

bool TFilter3DspDevice::RampsSettled() const {
  const float factor = DspSampleRateFactor();
  return mFrequency.IsSettled(factor) && mGain.IsSettled(factor) && !mQ.IsRamping();
}

void TFilter3DspDevice::AdvanceRamps() {
  const float factor = DspSampleRateFactor();
  mFrequency.Advance(factor * mFrequency.mStep);
  mQ.Advance();
  mGain.Advance(factor * mGain.mStep);
}

void TFilter3DspDevice::Run(double frequency, float q, float gain, float* left, float* right,
                            int32_t frames) {
  const TFilter3Design design{mType, frequency, double(SampleRate()), q, double(gain)};
  switch (mModel) {
    case TFilter3Device::kRbjBiquad:
      DesignFilter3(mRbj, design);
      mRbj.ProcessStereo(left, right, frames);
      break;
    case TFilter3Device::kFourPole:
      DesignFilter3(mFourPole, design);
      mFourPole.ProcessStereo(left, right, frames);
      break;
    case TFilter3Device::kButterworth4:
      DesignFilter3(mButterworth4, design);
      mButterworth4.ProcessStereo(left, right, frames);
      break;
    default:
      DesignFilter3(mButterworth8, design);
      mButterworth8.ProcessStereo(left, right, frames);
      break;
  }
}

void TFilter3DspDevice::Process(float* left, float* right, int32_t frames) {
  int32_t done = 0;
  while (done < frames) {
    // Checked before each chunk, so once the glide ends the rest runs in one piece with a single
    // design: 64 frames whose ramps settle after two chunks are run as 8, 8 and 48.
    if (RampsSettled()) {
      Run(Filter3FrequencyHz(mFrequency.mTarget), mQ.mTarget, mGain.mTarget, left + done,
          right + done, frames - done);
      return;
    }
    const int32_t n = std::min(kChunkFrames, frames - done);
    AdvanceRamps();
    Run(Filter3FrequencyHz(mFrequency.mCurrent), mQ.mValue, mGain.mCurrent, left + done,
        right + done, n);
    done += n;
  }
}

void TFilter3DspDevice::ProcessIdle(float* /*left*/, float* /*right*/, int32_t frames) {
  // Takes the same steps as Process, so a glide keeps its pace without audio; the buffers are not
  // touched.
  for (int32_t done = 0; done < frames && !RampsSettled(); done += kChunkFrames) {
    AdvanceRamps();
  }
}

void TFilter3DspDevice::Reset() {
  mRbj.Reset();
  mFourPole.Reset();
  mButterworth4.Reset();
  mButterworth8.Reset();
}

// The filters need no update here, because Run designs with the current rate each time.
void TFilter3DspDevice::SampleRateChanged(int32_t rate) { SetTailLength(Filter3TailLength(rate)); }

}  // namespace velmora
