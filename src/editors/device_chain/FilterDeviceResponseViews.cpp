/*
 * Connects filter devices to the response graph: each view observes the values that shape its
 * device's curve, and a finished change invalidates the view so that the curve is worked out again
 * from the device's present settings. Two of the views hand the whole buffer to the device, while
 * the third has a temporary filter designed for the device's current model and reads its
 * magnitudes. Observers added in a constructor are removed in the matching destructor with the
 * same object, method and observables. The graph's range is stored in the device, not in the view.
 */
#include "editors/device_chain/FilterDeviceResponseViews.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "devices/compatibility/Filter3Device.h"
#include "devices/time_dynamics/AnalogFilterDevice.h"
#include "devices/time_dynamics/DigitalFilterDevice.h"
#include "dsp/library/filters/BiquadFilters.h"
#include "dsp/library/filters/ButterworthFilters.h"
#include "dsp/library/filters/FourPoleFilter.h"

namespace velmora {

TOversampledFilterResponseView::TOversampledFilterResponseView(
    TOversampledFilterDevice* device, const std::vector<TObservable*>& observed)
    : TFilterResponseView(std::vector<TFilterParameter>()), mpDevice(device), mObserved(observed) {
  // The range and the oversampling factor matter to every derived view, so they join the list the
  // derived class passed in. The destructor walks the same member list and so removes exactly what
  // was added here.
  mObserved.push_back(&device->mResponseViewMaxGain);
  mObserved.push_back(&device->mOversamplingFactor);
  for (TObservable* observable : mObserved) {
    observable->AddObserver(this, &TOversampledFilterResponseView::OnDeviceChanged, kDeliverDirect);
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
  // No InvalidateAll() is needed: mResponseViewMaxGain is itself observed, so a change of it comes
  // back through OnDeviceChanged.
  mpDevice->mResponseViewMaxGain.SetValue(range);
}

void TOversampledFilterResponseView::ResetParameters() { mpDevice->InitParameters(); }

TAnalogFilterResponseView::TAnalogFilterResponseView(TAnalogFilterDevice* device)
    : TOversampledFilterResponseView(
          device,
          {&device->mModel, &device->mpType->GuiValueObservable(),
           &device->mpCutoff->GuiValueObservable(), &device->mpResonance->GuiValueObservable()}),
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

// ---- TFilter3ResponseView

namespace {

// Works out each second-order section's squared magnitude on the unit circle in real arithmetic,
// from cos w and cos 2w, and multiplies the square roots. A section with mB0 = 1 and its other
// coefficients 0 has numerator and denominator 1 and leaves the gain alone.
template <typename TCascade>
double GraphMagnitude(const TCascade& filter, double frequency) {
  const double rate = filter.SampleRate();
  // The negated comparison also catches a rate that is not a number; the graph is then flat at a
  // gain of 1.
  if (filter.Kind() < 0 || !(rate > 0.0)) return 1.0;
  // At a rate of 48000 this holds the frequency to 4.8 .. 23520, so columns beyond half the rate
  // repeat the last value instead of showing the mirrored spectrum.
  const double held = std::clamp(frequency, rate * 0.0001, rate * 0.49);
  const double w = 2.0 * std::numbers::pi * held / rate;
  const double cosW = std::cos(w);
  const double cos2W = std::cos(2.0 * w);
  double gain = 1.0;
  for (int32_t i = 0; i < TCascade::SectionCount(); ++i) {
    const auto& s = filter.Section(i);
    const double denominator = 1.0 + s.mA1 * s.mA1 + s.mA2 * s.mA2 +
                               2.0 * s.mA1 * (1.0 + s.mA2) * cosW + 2.0 * s.mA2 * cos2W;
    // Guards the division below; a section left out counts as a gain of 1.
    if (denominator <= 0.0) continue;
    const double squared = (s.mB0 * s.mB0 + s.mB1 * s.mB1 + s.mB2 * s.mB2 +
                            2.0 * s.mB1 * (s.mB0 + s.mB2) * cosW + 2.0 * s.mB0 * s.mB2 * cos2W) /
                           denominator;
    if (squared > 0.0) gain *= std::sqrt(squared);
  }
  // A linear mix with 1: factor 0 keeps the cascade's gain, factor 1 gives 1, and a gain of 0.5
  // with factor 0.5 gives 0.75.
  return gain + (1.0 - gain) * filter.ShelfFactor();
}

template <typename TCascade>
void FillCascadeResponse(const TCascade& filter, std::vector<float>& buffer) {
  const int columns = static_cast<int>(buffer.size());
  for (int column = 0; column < columns; ++column) {
    buffer[size_t(column)] =
        float(GraphMagnitude(filter, double(ResponseColumnFrequency(column, columns))));
  }
}

}  // namespace

double CascadeGraphMagnitude(const TButterworth4Filter& filter, double frequency) {
  return GraphMagnitude(filter, frequency);
}

double CascadeGraphMagnitude(const TButterworth8Filter& filter, double frequency) {
  return GraphMagnitude(filter, frequency);
}

TFilter3ResponseView::TFilter3ResponseView(TFilter3Device* device)
    : TFilterResponseView(std::vector<TFilterParameter>()), mpDevice(device) {
  for (TObservable* observable : Observed()) {
    observable->AddObserver(this, &TFilter3ResponseView::OnDeviceChanged, kDeliverDirect);
  }
}

TFilter3ResponseView::~TFilter3ResponseView() {
  for (TObservable* observable : Observed()) {
    observable->RemoveObserver(this, &TFilter3ResponseView::OnDeviceChanged);
  }
}

// Built anew on each call, in the constructor and again in the destructor. Both calls must yield
// the same observables, so the device's parameter objects may not be exchanged while the view
// lives.
std::vector<TObservable*> TFilter3ResponseView::Observed() const {
  TFilter3Device& device = *mpDevice;
  return {&device.mModel, &device.mpType->GuiValueObservable(),
          &device.mpFrequency->GuiValueObservable(), &device.mpQ->GuiValueObservable(),
          &device.mpGain->GuiValueObservable()};
}

void TFilter3ResponseView::OnDeviceChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) InvalidateAll();
}

void TFilter3ResponseView::ComputeResponse(std::vector<float>& buffer) {
  const TFilter3Device& device = *mpDevice;
  switch (device.mModel.Value()) {
    case TFilter3Device::kRbjBiquad: {
      TRbjBiquad filter;
      device.ComputeRbjResponse(filter);
      const int columns = static_cast<int>(buffer.size());
      for (int column = 0; column < columns; ++column) {
        buffer[size_t(column)] =
            float(filter.MagnitudeAt(double(ResponseColumnFrequency(column, columns))));
      }
      break;
    }
    case TFilter3Device::kFourPole: {
      TFourPoleFilter filter;
      device.ComputeFourPoleResponse(filter);
      filter.ComputeResponse(buffer.data(), static_cast<int32_t>(buffer.size()));
      break;
    }
    case TFilter3Device::kButterworth4: {
      TButterworth4Filter filter;
      device.ComputeButterworth4Response(filter);
      FillCascadeResponse(filter, buffer);
      break;
    }
    case TFilter3Device::kButterworth8: {
      TButterworth8Filter filter;
      device.ComputeButterworth8Response(filter);
      FillCascadeResponse(filter, buffer);
      break;
    }
    // For any other model the buffer keeps what the caller put into it.
    default: break;
  }
}

float TFilter3ResponseView::DbRange() const { return mpDevice->ResponseRange(); }

void TFilter3ResponseView::SetDbRange(float range) {
  mpDevice->SetResponseRange(range);
  // The device's graph range is not among the Observed() values, so the view has to invalidate
  // itself.
  InvalidateAll();
}

void TFilter3ResponseView::ResetParameters() {
  mpDevice->InitParameters();
  InvalidateAll();
}

}  // namespace velmora
