/*
 * Sends two axis values to two destinations, one link for each axis. The audio side keeps the
 * latest values in mAxes and passes them on through SendOutput, either at once when an axis
 * changes or at the next tick for a link marked in mDirty. Both flags start out set, so the first
 * tick sends both outputs.
 */
#include "devices/registry/meta/XYPadDevice.h"

namespace velmora {

namespace {

constexpr int kPadOptionFlags = kMemberWritten | kMemberUndoable;

TFilterDeviceParameter* NewAxisParameter(const char16_t* name) {
  auto* pParameter = new TFilterDeviceParameter(TString(name), TRange<float>{0.0f, 1.0f}, 0.5f,
                                                TFilterDeviceParameter::kContinuousParameter, 1,
                                                TFilterDeviceParameter::kMixerAndDevice);
  pParameter->SetAppliesImmediately(1);
  return pParameter;
}

}  // namespace

TString TXYPadDevice::ClassDisplayName() { return TString(u"*XY Pad"); }

TXYPadDevice::TXYPadDevice()
    : TMetaDevice(ClassDisplayName(), ClassDisplayName(), TString(u"*XY"), 2),
      mSlidersVisible(true),
      mResetOnRelease(false),
      mResetSnapBackValueX(0.5f),
      mResetSnapBackValueY(0.5f),
      mpValueX(NewAxisParameter(u"X-Axis")),
      mpValueY(NewAxisParameter(u"Y-Axis")),
      mShowsXSetup(true) {
  // mShowsXSetup is left out of these members because it is only a view state of the editor.
  VELMORA_ADD_MEMBER(mSlidersVisible, kPadOptionFlags);
  VELMORA_ADD_MEMBER(mResetOnRelease, kPadOptionFlags);
  VELMORA_ADD_MEMBER(mResetSnapBackValueX, kPadOptionFlags);
  VELMORA_ADD_MEMBER(mResetSnapBackValueY, kPadOptionFlags);
  ObserveParameterValue(mResetOnRelease);
  ObserveParameterValue(mResetSnapBackValueX);
  ObserveParameterValue(mResetSnapBackValueY);
  RegisterParameter(mpValueX.Get(), u"mpValueX");
  RegisterParameter(mpValueY.Get(), u"mpValueY");
  AddOutputLinkMembers(0);
  AddOutputLinkMembers(1);
  UpdateShortName();
  UpdateElementName();
}

TXYPadDevice::~TXYPadDevice() = default;

void TXYPadDevice::UpdateShortName() { SetShortName(TString(u"*XY")); }

void TXYPadDevice::ResetOptions() {
  mResetOnRelease = false;
  mResetSnapBackValueX = 0.5f;
  mResetSnapBackValueY = 0.5f;
}

// ---- audio side

TXYPadDspDevice::TXYPadDspDevice(TXYPadDevice* device)
    : TMetaDspDevice(device, 0), mpModel(device) {
  if (mpModel) {
    mpModel->mpValueX->AudioValueObservable().AddObserver(this, &TXYPadDspDevice::OnAxisChanged);
    mpModel->mpValueY->AudioValueObservable().AddObserver(this, &TXYPadDspDevice::OnAxisChanged);
  }
}

TXYPadDspDevice::~TXYPadDspDevice() = default;

void TXYPadDspDevice::OnAxisChanged(TObservable* sender, TNotificationKind kind) {
  float value = 0.0f;
  const TFilterDeviceParameter* pParameter = DeliveredParameter(sender, kind, value);
  if (!pParameter) {
    return;
  }
  // Only the two axis parameters are observed here, so a sender that is not X must be Y.
  mAxes[pParameter == mpModel->mpValueX.Get() ? 0 : 1] = value;
  // The pad moves both axes: both outputs go out, X first.
  if (kind == kNotifyAfterChange) {
    SendOutput(0);
    SendOutput(1);
  }
}

void TXYPadDspDevice::ActiveChanged() {
  if (IsEffectivelyActive()) {
    // Values may have changed while the device was inactive, so both links are sent again at the
    // next tick.
    mDirty[0] = mDirty[1] = true;
  }
}

void TXYPadDspDevice::TickStarted() {
  for (int32_t link = 0; link < 2; ++link) {
    if (mDirty[link]) {
      // Cleared before the send, so a mark set during SendOutput is kept for the next tick.
      mDirty[link] = false;
      SendOutput(link);
    }
  }
}

void TXYPadDspDevice::SendOutput(int32_t link) {
  const float out = SendLinkValue(mAxes[link], link);
  // A negative result carries no level, so the link's input level keeps its last value.
  if (out >= 0.0f) {
    mpModel->Link(link).SetInputLevel(out);
  }
}

}  // namespace velmora
