/*
 * Spreads one input value over nine linked outputs. A change of the model's input reaches
 * OnInputChanged, which stores it in mInput and sends it to the links at once. Changed links and
 * switching on only set flags in mDirty, and TickStarted then sends the stored value once for each
 * flagged link.
 */
#include "devices/registry/meta/HydraDevice.h"

namespace velmora {

namespace {

constexpr int kOptionFlags = kMemberWritten | kMemberUndoable;

}  // namespace

TString THydraDevice::ClassDisplayName() { return TString(u"*Hydra"); }

THydraDevice::THydraDevice()
    : TMetaDevice(ClassDisplayName(), ClassDisplayName(), ClassDisplayName(), kOutputCount),
      mVisiblePages(1),
      mpInputValue(new TFilterDeviceParameter(TString(u"Input"), TRange<float>{0.0f, 1.0f}, 0.5f,
                                              TFilterDeviceParameter::kContinuousParameter, 0,
                                              TFilterDeviceParameter::kMixerAndDevice)) {
  mpInputValue->SetAppliesImmediately(1);
  VELMORA_ADD_MEMBER(mVisiblePages, kOptionFlags);
  RegisterParameter(mpInputValue.Get(), u"mpInputValue");
  for (int i = 0; i < kOutputCount; ++i) {
    AddOutputLinkMembers(i);
  }
  UpdateShortName();
  UpdateElementName();
}

THydraDevice::~THydraDevice() = default;

void THydraDevice::UpdateShortName() { SetShortName(ClassDisplayName()); }

// ---- audio side

THydraDspDevice::THydraDspDevice(THydraDevice* device)
    : TMetaDspDevice(device, 3), mpModel(device) {
  // All outputs start flagged, so the first tick sends the initial 0.5 without waiting for an
  // input change.
  for (bool& dirty : mDirty) {
    dirty = true;
  }
  if (mpModel) {
    mpModel->mpInputValue->AudioValueObservable().AddObserver(this,
                                                              &THydraDspDevice::OnInputChanged);
  }
}

THydraDspDevice::~THydraDspDevice() = default;

void THydraDspDevice::OnInputChanged(TObservable* sender, TNotificationKind kind) {
  float value = 0.0f;
  if (!DeliveredParameter(sender, kind, value)) {
    return;
  }
  // Stored for each delivered kind, but sent only after a change; otherwise a later flagged send
  // uses it.
  mInput = value;
  if (kind == kNotifyAfterChange) {
    for (int32_t link = 0; link < LinkCount(); ++link) {
      SendOutput(link);
    }
  }
}

void THydraDspDevice::ActiveChanged() {
  // Switching off leaves the flags as they are.
  if (IsEffectivelyActive()) {
    for (bool& dirty : mDirty) {
      dirty = true;
    }
  }
}

void THydraDspDevice::TickStarted() {
  // mDirty has kOutputCount entries, so LinkCount must not exceed nine.
  for (int32_t link = 0; link < LinkCount(); ++link) {
    if (mDirty[link]) {
      // Cleared before sending, so a flag set during the send survives to the next tick.
      mDirty[link] = false;
      SendOutput(link);
    }
  }
}

void THydraDspDevice::SendOutput(int32_t link) { SendLinkValue(mInput, link); }

}  // namespace velmora
