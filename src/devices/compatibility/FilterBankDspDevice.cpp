/*
 * Filters two channels with one bank each, steered by parameter notifications. The handler turns a
 * delivered value into a ramp target, a ramp step or a bank type, and Process passes banks and
 * ramps on together. The constructor gives ramps and banks their start state before it observes
 * the parameters, so a handler call finds them set up.
 */
#include "devices/compatibility/FilterBankDspDevice.h"

#include <algorithm>

namespace velmora {

template <typename TBank>
TFilterBankDspDevice<TBank>::TFilterBankDspDevice(TFilterBankEffectDevice* device, int32_t gateMode,
                                                  TBankTypeOf bankTypeOf)
    : TDspDevice(device, gateMode),
      mInertia(device->mpInnertia->DefaultValue()),
      mpBankModel(device),
      mBankTypeOf(bankTypeOf) {
  // The type parameter may pick a table biquad at any block.
  TBank::NeedBiquads();
  mCutoff.SetCurrentAndTarget(127.0f);
  mResonance.SetCurrentAndTarget(0.0f);
  RegisterRamp(&mCutoff, 3);
  RegisterRamp(&mResonance, 3);
  // Qualified, so the call is bound to this class's version and involves no virtual dispatch
  // during construction.
  TFilterBankDspDevice::SampleRateChanged(SampleRate());
  Reset();
  for (TFilterDeviceParameter* pParameter :
       {mpBankModel->mpCutoff.Get(), mpBankModel->mpResonance.Get(), mpBankModel->mpInnertia.Get(),
        mpBankModel->mpType.Get()}) {
    pParameter->AudioValueObservable().AddObserver(this, &TFilterBankDspDevice::OnParameterChanged);
  }
}

template <typename TBank>
TFilterBankDspDevice<TBank>::~TFilterBankDspDevice() = default;

template <typename TBank>
void TFilterBankDspDevice<TBank>::OnParameterChanged(TObservable* sender, TNotificationKind kind) {
  float value = 0.0f;
  const TFilterDeviceParameter* pParameter = DeliveredParameter(sender, kind, value);
  // Null means there is no value to apply; ramps and banks stay as they are.
  if (!pParameter) {
    return;
  }
  // The banks get values they can index their tables with.
  if (pParameter == mpBankModel->mpCutoff.Get()) {
    mCutoff.SetTarget(ClampFilterBankControl(value));
  } else if (pParameter == mpBankModel->mpResonance.Get()) {
    mResonance.SetTarget(ClampFilterBankControl(value));
  } else if (pParameter == mpBankModel->mpInnertia.Get()) {
    // The inertia is the ramps' step. A step beyond the parameter's range
    // would carry the ramps past their targets, and the banks past their
    // tables.
    mInertia = value;
    // The member keeps the raw value and just the step is limited: a stored 0.02 stays in
    // mInertia, while both ramps step by 1/128 = 0.0078125.
    const TRange<float>& range = pParameter->Range();
    const float step = std::clamp(value, range.mMin, range.mMax);
    mCutoff.SetStep(step);
    mResonance.SetStep(step);
  } else if (pParameter == mpBankModel->mpType.Get()) {
    // The function given to the constructor maps the value, 0 .. 19, to a bank type, 1 .. 20. Both
    // banks get the same result, so the channels can't differ in type.
    const int32_t type = mBankTypeOf(value);
    mLeftBank.SetType(type);
    mRightBank.SetType(type);
  }
}

template <typename TBank>
void TFilterBankDspDevice<TBank>::Process(float* left, float* right, int32_t frames) {
  ProcessRampedChannels(mLeftBank, mRightBank, mCutoff, mResonance, left, right, frames);
}

template <typename TBank>
void TFilterBankDspDevice<TBank>::Reset() {
  mLeftBank.Reset();
  mRightBank.Reset();
}

template <typename TBank>
void TFilterBankDspDevice<TBank>::SampleRateChanged(int32_t rate) {
  mLeftBank.SetSampleRate(rate);
  mRightBank.SetSampleRate(rate);
}

// These match the header's extern template lines. The member definitions are visible in this
// source file alone, so use of the class with a further bank would fail to link without a line
// here.
template class TFilterBankDspDevice<TFilterBank1>;
template class TFilterBankDspDevice<TFilterBank2>;

}  // namespace velmora
