#include "editors/device_chain/FilterDeviceResponseViews.h"

#include "devices/time_dynamics/AnalogFilterDevice.h"
#include "devices/time_dynamics/DigitalFilterDevice.h"

namespace velmora {

TOversampledFilterResponseView::TOversampledFilterResponseView(
    TOversampledFilterDevice* device, const std::vector<TObservable*>& observed)
    : TFilterResponseView(std::vector<TFilterParameter>()), mpDevice(device), mObserved(observed) {
  mObserved.push_back(&device->mResponseViewMaxGain);
  mObserved.push_back(&device->mOversamplingFactor);
  for (TObservable* observable : mObserved) {
    observable->AddObserver(this, &TOversampledFilterResponseView::OnDeviceChanged,
                            kDeliverDirect);
  }
}

TOversampledFilterResponseView::~TOversampledFilterResponseView() {
  for (TObservable* observable : mObserved) {
    observable->RemoveObserver(this, &TOversampledFilterResponseView::OnDeviceChanged);
  }
}

void TOversampledFilterResponseView::OnDeviceChanged(TObservable* /*sender*/,
                                                     TNotificationKind kind) {
  if (kind == kNotifyAfterChange) InvalidateAll();
}

float TOversampledFilterResponseView::DbRange() const {
  return mpDevice->mResponseViewMaxGain.Value();
}

void TOversampledFilterResponseView::SetDbRange(float range) {
  mpDevice->mResponseViewMaxGain.SetValue(range);
}

void TOversampledFilterResponseView::ResetParameters() { mpDevice->InitParameters(); }

TAnalogFilterResponseView::TAnalogFilterResponseView(TAnalogFilterDevice* device)
    : TOversampledFilterResponseView(
          device, {&device->mModel, &device->mpType->GuiValueObservable(),
                   &device->mpCutoff->GuiValueObservable(),
                   &device->mpResonance->GuiValueObservable()}),
      mpFilter(device) {}

void TAnalogFilterResponseView::ComputeResponse(std::vector<float>& buffer) {
  mpFilter->ComputeResponse(buffer.data(), static_cast<int32_t>(buffer.size()));
}

TDigitalFilterResponseView::TDigitalFilterResponseView(TDigitalFilterDevice* device)
    : TOversampledFilterResponseView(
          device, {&device->mModel, &device->mpType->GuiValueObservable(),
                   &device->mpCutoff->GuiValueObservable(), &device->mpQ->GuiValueObservable(),
                   &device->mpRipple->GuiValueObservable()}),
      mpFilter(device) {}

void TDigitalFilterResponseView::ComputeResponse(std::vector<float>& buffer) {
  mpFilter->ComputeResponse(buffer.data(), static_cast<int32_t>(buffer.size()));
}

}  // namespace velmora
