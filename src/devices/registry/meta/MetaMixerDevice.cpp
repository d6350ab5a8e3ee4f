/*
 * Blends three inputs by three weights into one value and sends it to a single destination. The
 * model side owns six parameters from 0 to 1 and the destination link; the audio side observes the
 * parameters and keeps plain float copies in mInputs and mWeights. A finished value change sends
 * the new mix at once, while activation and link changes only set mDirty and leave the sending to
 * the next tick. Both routes meet in SendOutput.
 */
#include "devices/registry/meta/MetaMixerDevice.h"

#include "foundation/text/ValueText.h"

namespace velmora {

namespace {

// 0 .. 1 shown as 0 .. 100, with the unit given.
TFilterDeviceParameter* NewMixerParameter(const char16_t* name, float defaultValue,
                                          const char16_t* unit) {
  auto* pParameter = new TFilterDeviceParameter(
      TString(name), TRange<float>{0.0f, 1.0f}, defaultValue,
      TFilterDeviceParameter::kContinuousParameter, 0, TFilterDeviceParameter::kDeviceOnly);
  pParameter->SetValueConverter(
      new TValueConverter<float>(TRange<float>{0.0f, 100.0f}, TString(unit), TString(),
                                 DefaultFloatDisplayFormat(), FloatFormatString()));
  pParameter->SetAppliesImmediately(1);
  return pParameter;
}

}  // namespace

TString TMetaMixerDevice::ClassDisplayName() { return TString(u"*Meta Mixer"); }

TMetaMixerDevice::TMetaMixerDevice()
    : TMetaDevice(ClassDisplayName(), TString(), TString(), 1),
      mpInputA(NewMixerParameter(u"Input A", 0.0f, u"%")),
      mpInputB(NewMixerParameter(u"Input B", 0.0f, u"%")),
      mpInputC(NewMixerParameter(u"Input C", 0.0f, u"%")),
      mpWeightA(NewMixerParameter(u"Weight A", 0.5f, u"")),
      mpWeightB(NewMixerParameter(u"Weight B", 0.5f, u"")),
      mpWeightC(NewMixerParameter(u"Weight C", 0.5f, u"")) {
  AddDestScalingParameter();
  AddDestTrackParameter();
  AddDestEffectParameter();
  AddDestParameterParameter();
  AddDestMinParameter();
  AddDestMaxParameter();
  RegisterParameter(mpInputA.Get(), u"mpInputA");
  RegisterParameter(mpInputB.Get(), u"mpInputB");
  RegisterParameter(mpInputC.Get(), u"mpInputC");
  RegisterParameter(mpWeightA.Get(), u"mpWeightA");
  RegisterParameter(mpWeightB.Get(), u"mpWeightB");
  RegisterParameter(mpWeightC.Get(), u"mpWeightC");
  // Has to run in this constructor: during the base constructor a virtual call would not yet reach
  // this class's override.
  UpdateShortName();
  UpdateElementName();
}

TMetaMixerDevice::~TMetaMixerDevice() = default;

void TMetaMixerDevice::UpdateShortName() {
  SetShortName(TString(u"*MMix>") + Link(0).DestinationDescription());
}

// ---- audio side

TMetaMixerDspDevice::TMetaMixerDspDevice(TMetaMixerDevice* device)
    : TMetaDspDevice(device, 3), mpModel(device) {
  if (!mpModel) {
    return;
  }
  for (TFilterDeviceParameter* pParameter :
       {mpModel->mpInputA.Get(), mpModel->mpInputB.Get(), mpModel->mpInputC.Get(),
        mpModel->mpWeightA.Get(), mpModel->mpWeightB.Get(), mpModel->mpWeightC.Get()}) {
    // The copies start at 0 for inputs and 0.5 for weights, the same as the parameter defaults, so
    // change a default in both places.
    pParameter->AudioValueObservable().AddObserver(this, &TMetaMixerDspDevice::OnValueChanged);
  }
}

TMetaMixerDspDevice::~TMetaMixerDspDevice() = default;

// Dividing by the weight sum makes only the ratio of the weights count. Inputs 1, 0 and 0.5 with
// weights of 0.5 each give 0.75 / 1.5 = 0.5, and weights of 1 each give the same.
float TMetaMixerDspDevice::Mix(const float inputs[3], const float weights[3]) {
  const float sum = weights[0] + weights[1] + weights[2];
  // Written as a negated comparison so that a NaN sum also ends here instead of reaching the
  // division.
  if (!(sum > 0.0f)) {
    return 0.0f;
  }
  return (weights[0] * inputs[0] + weights[1] * inputs[1] + weights[2] * inputs[2]) / sum;
}

void TMetaMixerDspDevice::OnValueChanged(TObservable* sender, TNotificationKind kind) {
  float value = 0.0f;
  const TFilterDeviceParameter* pParameter = DeliveredParameter(sender, kind, value);
  if (!pParameter) {
    return;
  }
  // Inputs first, then weights: the index split at 3 below relies on this order.
  const TFilterDeviceParameter* const order[] = {
      mpModel->mpInputA.Get(),  mpModel->mpInputB.Get(),  mpModel->mpInputC.Get(),
      mpModel->mpWeightA.Get(), mpModel->mpWeightB.Get(), mpModel->mpWeightC.Get()};
  for (int i = 0; i < 6; ++i) {
    if (order[i] == pParameter) {
      (i < 3 ? mInputs[i] : mWeights[i - 3]) = value;
    }
  }
  // Other delivered kinds refresh the copy without sending, so the next mix already uses the
  // value.
  if (kind == kNotifyAfterChange) {
    SendOutput();
  }
}

void TMetaMixerDspDevice::ActiveChanged() {
  if (IsEffectivelyActive()) {
    // Sending waits for the next tick; going inactive leaves the flag alone.
    mDirty = true;
  }
}

void TMetaMixerDspDevice::TickStarted() {
  if (mDirty) {
    mDirty = false;
    SendOutput();
  }
}

void TMetaMixerDspDevice::SendOutput() {
  // Without weight the mix is 0: every curve maps it to the minimum.
  const float out = SendLinkValue(Mix(mInputs, mWeights), 0);
  // A negative or NaN result leaves the output level as it was.
  if (out >= 0.0f) {
    mpModel->Link(0).SetOutputLevel(out);
  }
}

}  // namespace velmora
