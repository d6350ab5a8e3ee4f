/*
 * Draws the combined response of a multi-band EQ as the product of one biquad section per band,
 * and gives the base class one handle per band. Sections are created once in the constructor, but
 * their coefficients are set again from the device on every ComputeResponse. Band changes
 * invalidate only the response, while a change of the display range invalidates everything.
 */
#include "editors/device_chain/MultiBandFilterResponseView.h"

#include <algorithm>

#include "devices/time_dynamics/MultiBandEqDevice.h"

namespace velmora {

namespace {

// A band of width 0 would design a degenerate section.
constexpr float kSmallestDrawnBandwidth = 0.075f;

// Handles are in band order and hold plain pointers into the device's parameters, so they stay
// valid only while the device lives. A null device gives an empty list.
std::vector<TFilterResponseView::TFilterParameter> BandHandles(TMultiBandEqDevice* device) {
  std::vector<TFilterResponseView::TFilterParameter> handles;
  if (!device) return handles;
  for (int band = 0; band < device->BandCount(); ++band) {
    TFilterResponseView::TFilterParameter handle;
    handle.mGain = &device->Gain(band)->GuiValueObservable();
    handle.mFrequency = &device->Frequency(band)->GuiValueObservable();
    handle.mBandwidth = &device->BandWidth(band)->GuiValueObservable();
    const TRange<float> range = device->BandWidthRange(band);
    handle.mBandwidthMin = range.mMin;
    handle.mBandwidthMax = range.mMax;
    handles.push_back(handle);
  }
  return handles;
}

}  // namespace

// The base is built before mpDevice is set, so the handles come from the argument. The first band
// is a low shelf, the last a high shelf and those between are bell-type bands: four bands give
// shelf, band, band, shelf. With a single band the first test wins and it becomes a low shelf.
TMultiBandFilterResponseView::TMultiBandFilterResponseView(TMultiBandEqDevice* device)
    : TFilterResponseView(BandHandles(device)), mpDevice(device) {
  const int bands = device ? device->BandCount() : 0;
  for (int band = 0; band < bands; ++band) {
    if (band == 0) {
      mSections.emplace_back(new TLowShelfBiquad());
    } else if (band == bands - 1) {
      mSections.emplace_back(new THighShelfBiquad());
    } else {
      mSections.emplace_back(new TBandBiquad());
    }
  }
  Observe(true);
}

TMultiBandFilterResponseView::~TMultiBandFilterResponseView() { Observe(false); }

void TMultiBandFilterResponseView::Observe(bool on) {
  if (!mpDevice) return;
  if (on) {
    mpDevice->mMaxVisualizedGain.AddObserver(this, &TMultiBandFilterResponseView::OnRangeChanged,
                                             kDeliverDirect);
  } else {
    mpDevice->mMaxVisualizedGain.RemoveObserver(this,
                                                &TMultiBandFilterResponseView::OnRangeChanged);
  }
  // Registers the same handler on three parameters per band; removal walks the same bands, so it
  // relies on the band count staying as it was.
  for (int band = 0; band < mpDevice->BandCount(); ++band) {
    for (TFilterDeviceParameter* parameter :
         {mpDevice->Gain(band), mpDevice->Frequency(band), mpDevice->BandWidth(band)}) {
      if (on) {
        parameter->GuiValueObservable().AddObserver(
            this, &TMultiBandFilterResponseView::OnBandChanged, kDeliverDirect);
      } else {
        parameter->GuiValueObservable().RemoveObserver(
            this, &TMultiBandFilterResponseView::OnBandChanged);
      }
    }
  }
}

void TMultiBandFilterResponseView::OnBandChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) InvalidateResponse();
}

void TMultiBandFilterResponseView::OnRangeChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) InvalidateAll();
}

void TMultiBandFilterResponseView::UpdateSection(int band) {
  // Only the drawn width is raised: a parameter at 0.02 is drawn as 0.075, one at 0.5 is used as
  // it is, and the device's value stays untouched.
  mSections[static_cast<std::size_t>(band)]->SetParameters(
      mpDevice->Frequency(band)->Value(), mpDevice->Gain(band)->Value(),
      std::max(mpDevice->BandWidth(band)->Value(), kSmallestDrawnBandwidth),
      static_cast<float>(SampleRate()));
}

void TMultiBandFilterResponseView::ComputeResponse(std::vector<float>& buffer) {
  const int columns = static_cast<int>(buffer.size());
  for (int band = 0; band < static_cast<int>(mSections.size()); ++band) {
    UpdateSection(band);
    const TBiquad& section = *mSections[static_cast<std::size_t>(band)];
    for (int column = 0; column < columns; ++column)
      buffer[static_cast<std::size_t>(column)] *=
          section.MagnitudeAt(ResponseColumnFrequency(column, columns));
  }
}

float TMultiBandFilterResponseView::DbRange() const {
  return mpDevice ? mpDevice->mMaxVisualizedGain.Value() : 18.0f;
}

void TMultiBandFilterResponseView::SetDbRange(float range) {
  if (mpDevice) mpDevice->mMaxVisualizedGain.SetValue(range);
}

void TMultiBandFilterResponseView::ResetParameters() {
  if (mpDevice) mpDevice->InitParameters();
}

}  // namespace velmora
