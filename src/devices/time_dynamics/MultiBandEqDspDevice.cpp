/*
 * Filters the left and right channels of an equaliser through two multi-band filters and keeps
 * both in step with the model's parameters. A delivered value lands in the array of gains,
 * frequencies or bandwidths, and the matching Apply method passes that whole array to both
 * filters. Process then runs the filters in place, leaving out the channel the input mode
 * excludes. The arrays outlive the filters, so a change of sample rate can build new filters and
 * fill them again from the arrays.
 */
#include "devices/time_dynamics/MultiBandEqDspDevice.h"

#include <algorithm>

#include "devices/time_dynamics/MultiBandEqDevice.h"

namespace velmora {

TMultiBandEqDspDevice::TMultiBandEqDspDevice(TMultiBandEqDevice* device)
    : TDspDevice(device, 0),
      mpModel(device),
      mBandCount(std::min<int32_t>(device->BandCount(), kMaxBands)) {
  // The default frequencies and widths must be in place before BuildFilters, which hands both
  // arrays to the filter constructors.
  for (int32_t band = 0; band < mBandCount; ++band) {
    mFrequencies[band] = device->BandDefaults()[band].mFrequency;
    mBandWidths[band] = device->BandDefaults()[band].mBandwidth;
  }
  BuildFilters();
  // Observers are added only once the filters exist, since a delivery to OnChanged ends in an
  // Apply method that uses both of them.
  mpModel->mInputMode.AddObserver(this, &TMultiBandEqDspDevice::OnChanged);
  for (int32_t band = 0; band < mBandCount; ++band) {
    for (TFilterDeviceParameter* pParameter :
         {mpModel->Gain(band), mpModel->Frequency(band), mpModel->BandWidth(band)}) {
      pParameter->AudioValueObservable().AddObserver(this, &TMultiBandEqDspDevice::OnChanged);
    }
  }
  ApplyGains();
  ApplyFrequencies();
  ApplyBandWidths();
}

TMultiBandEqDspDevice::~TMultiBandEqDspDevice() = default;

void TMultiBandEqDspDevice::BuildFilters() {
  const float rate = float(SampleRate());
  mpFilterA = new TMultiBandFilter(mFrequencies, mBandWidths, mBandCount, rate);
  mpFilterB = new TMultiBandFilter(mFrequencies, mBandWidths, mBandCount, rate);
}

void TMultiBandEqDspDevice::OnChanged(TObservable* sender, TNotificationKind kind) {
  if (!IsValueDelivery(kind)) {
    return;
  }
  if (sender == &mpModel->mInputMode) {
    mInputMode = std::clamp(mpModel->mInputMode.Value(), int(TMultiBandEqDevice::kLeft),
                            int(TMultiBandEqDevice::kLeftPlusRight));
    // The sign of B's gains depends on the mode, so a new mode sends the gains again.
    ApplyGains();
    return;
  }
  float value = 0.0f;
  const TFilterDeviceParameter* pParameter = DeliveredParameter(sender, kind, value);
  if (!pParameter) {
    return;
  }
  for (int32_t band = 0; band < mBandCount; ++band) {
    if (pParameter == mpModel->Gain(band)) {
      mGains[band] = value;
      ApplyGains();
    } else if (pParameter == mpModel->Frequency(band)) {
      mFrequencies[band] = value;
      ApplyFrequencies();
    } else if (pParameter == mpModel->BandWidth(band)) {
      mBandWidths[band] = value;
      ApplyBandWidths();
    }
  }
}

void TMultiBandEqDspDevice::ApplyGains() {
  mpFilterA->SetGains(mGains);
  if (mInputMode == TMultiBandEqDevice::kLeftMinusRight) {
    // A band at 6 on filter A goes to filter B as -6; mGains itself keeps the model's sign.
    for (int32_t band = 0; band < mBandCount; ++band) mInvertedGains[band] = -mGains[band];
    mpFilterB->SetGains(mInvertedGains);
  } else {
    mpFilterB->SetGains(mGains);
  }
}

void TMultiBandEqDspDevice::ApplyFrequencies() {
  mpFilterA->SetFrequencies(mFrequencies);
  mpFilterB->SetFrequencies(mFrequencies);
}

void TMultiBandEqDspDevice::ApplyBandWidths() {
  mpFilterA->SetBandwidths(mBandWidths);
  mpFilterB->SetBandwidths(mBandWidths);
}

void TMultiBandEqDspDevice::Process(float* left, float* right, int32_t frames) {
  // The channel left out keeps its input unchanged, because the filters work directly on the
  // buffers.
  if (mInputMode != TMultiBandEqDevice::kRight) {
    mpFilterA->Process(left, frames);
  }
  if (mInputMode != TMultiBandEqDevice::kLeft) {
    mpFilterB->Process(right, frames);
  }
}

void TMultiBandEqDspDevice::SampleRateChanged(int32_t /*rate*/) {
  BuildFilters();
  ApplyGains();
  ApplyFrequencies();
  ApplyBandWidths();
}

void TMultiBandEqDspDevice::Reset() {
  mpFilterA->Reset();
  mpFilterB->Reset();
}

void TMultiBandEqDspDevice::Waking() {
  mpFilterA->SnapRamps();
  mpFilterB->SnapRamps();
}

void TMultiBandEqDspDevice::PlaybackStarted(double /*position*/) {
  mpFilterA->SnapRamps();
  mpFilterB->SnapRamps();
}

TEq5DspDevice::TEq5DspDevice(TEq5Device* device) : TMultiBandEqDspDevice(device) {}

TEq10DspDevice::TEq10DspDevice(TEq10Device* device) : TMultiBandEqDspDevice(device) {}

}  // namespace velmora
