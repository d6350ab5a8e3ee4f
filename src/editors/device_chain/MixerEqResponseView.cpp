/*
 * Draws the response curve of the mixer EQ device and redraws it when the device changes. The view
 * keeps no filter state between draws: each ComputeResponse builds a fresh core from the
 * parameters' current values and lets it fill the buffer. Observers on the five parameters and on
 * the display range all lead to one handler, which only invalidates. The base class gets an empty
 * handle list.
 */
#include "editors/device_chain/MixerEqResponseView.h"

#include <cmath>

#include "devices/time_dynamics/MixerEqDevice.h"
#include "dsp/library/filters/MixerEqCore.h"

namespace velmora {

namespace {

// The audio side skips values that are not finite; so does the graph.
template <typename TSetter>
void SetFinite(TMixerEqCore& core, TSetter setter, const TFilterDeviceParameter* parameter) {
  // A skipped value leaves the core at its own initial setting, not at the last one drawn, because
  // the core is new on each call.
  if (!parameter) return;
  const float value = parameter->Value();
  if (std::isfinite(value)) (core.*setter)(value);
}

}  // namespace

TMixerEqResponseView::TMixerEqResponseView(TMixerEqDevice* device)
    : TFilterResponseView(std::vector<TFilterParameter>()), mpDevice(device) {
  Observe(true);
}

TMixerEqResponseView::~TMixerEqResponseView() { Observe(false); }

// Runs once with true and once with false. Both runs rebuild the same list, so each registration
// made in the constructor is taken back before the view goes away.
void TMixerEqResponseView::Observe(bool on) {
  if (!mpDevice) return;
  std::vector<TObservable*> observed = {&mpDevice->mMaxVisualizedGain};
  for (TFilterDeviceParameter* parameter :
       {mpDevice->mpHiGain.Get(), mpDevice->mpMidGain.Get(), mpDevice->mpMidFreq.Get(),
        mpDevice->mpMidQ.Get(), mpDevice->mpLowGain.Get()})
    if (parameter) observed.push_back(&parameter->GuiValueObservable());
  for (TObservable* observable : observed) {
    if (on) {
      observable->AddObserver(this, &TMixerEqResponseView::OnDeviceChanged, kDeliverDirect);
    } else {
      observable->RemoveObserver(this, &TMixerEqResponseView::OnDeviceChanged);
    }
  }
}

void TMixerEqResponseView::OnDeviceChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) InvalidateAll();
}

void TMixerEqResponseView::ComputeResponse(std::vector<float>& buffer) {
  if (!mpDevice || buffer.empty()) return;
  TMixerEqCore core;
  core.SetSampleRate(static_cast<float>(SampleRate()));
  SetFinite(core, &TMixerEqCore::SetHighGain, mpDevice->mpHiGain.Get());
  SetFinite(core, &TMixerEqCore::SetMidFrequency, mpDevice->mpMidFreq.Get());
  SetFinite(core, &TMixerEqCore::SetMidGain, mpDevice->mpMidGain.Get());
  SetFinite(core, &TMixerEqCore::SetMidQ, mpDevice->mpMidQ.Get());
  SetFinite(core, &TMixerEqCore::SetLowGain, mpDevice->mpLowGain.Get());
  core.ComputeResponse(buffer.data(), static_cast<int32_t>(buffer.size()));
}

float TMixerEqResponseView::DbRange() const {
  return mpDevice ? mpDevice->mMaxVisualizedGain.Value() : 18.0f;
}

void TMixerEqResponseView::SetDbRange(float range) {
  // Nothing is invalidated here; redrawing is left to the observer on this value.
  if (mpDevice) mpDevice->mMaxVisualizedGain.SetValue(range);
}

void TMixerEqResponseView::ResetParameters() {
  if (mpDevice) mpDevice->InitParameters();
}

}  // namespace velmora
