/*
 * Distorts both channels in integer steps on rounded samples, either by clipping at a threshold or
 * by a strong drive with an optional band-pass. Parameter changes are written into the shared
 * settings, and each block derives its thresholds, gain and filter index from them before its
 * sample loops. Each channel has its own filter, since the filter carries history from sample to
 * sample. The filter tables depend on the sample rate and must be built before the first block.
 */
#include "devices/compatibility/DistortionDspDevice.h"

#include <algorithm>
#include <cmath>

#include "devices/compatibility/CompatibilityFrame.h"
#include "devices/compatibility/DistortionDevice.h"

namespace velmora {

namespace {

constexpr int64_t kDistortionLimit = 32767;

// The limit is symmetric, so -32768 becomes -32767.
int64_t DistortionClamp15(int64_t value) {
  return std::clamp(value, -kDistortionLimit, kDistortionLimit);
}

// A factor truncated toward zero and held to the 32-bit range; NaN gives 0.
int64_t DistortionFactor(float value) { return std::isnan(value) ? 0 : TruncateToInt(value); }

}  // namespace

int64_t DistortionRound(float value) {
  return std::isnan(value) ? 0 : RoundHalfAwayFromZero(value);
}

// At index 127 the base of the power is 132/132, which gives 13000 + 30 = 13030 Hz.
float TDistortionFilter::IndexFrequency(int32_t index) {
  return std::pow(float(index + 5) * 0.0075757578f, 1.7f) * 13000.0f + 30.0f;
}

// Rebuilds the coefficients for every index, so that a block only has to pick one. The filter
// history is left as it is.
void TDistortionFilter::BuildTables(double sampleRate) {
  // sinh of the bandwidth constant.
  const double bandwidth = std::sinh(2.0498661958119184);
  for (int32_t i = kFirstIndex; i <= kLastIndex; ++i) {
    const float w = float(double(IndexFrequency(i)) * 2.0 * 3.141592653589793 / sampleRate);
    const float s = std::sin(w);
    const float c = std::cos(w);
    // The sines cancel, leaving alpha as the bandwidth factor times w; the test avoids a division
    // by a sine near zero. With alpha 0 both input gains become 0.
    const float alpha =
        std::fabs(s) <= 0.0001f ? 0.0f : float(bandwidth * double(s) * double(w) / double(s));
    const float norm = 1.0f + alpha;
    mB0[i] = alpha / norm;
    mB1[i] = 0.0f;
    mB2[i] = -alpha / norm;
    mA1[i] = 2.0f * c / norm;
    mA2[i] = -(1.0f - alpha) / norm;
  }
}

void TDistortionFilter::Reset() {
  mLastOutput = 0.0f;
  mX1 = mX2 = mY1 = mY2 = 0.0f;
}

// At the default threshold of 5000 the root is 26.53, its square 703.9, and the gain 703 * 4 + 1 =
// 2813, about 22 times once the drive has shifted it by 7 bits.
int64_t TDistortionSettings::DriveGain() const {
  const float root = mThreshold * (1.0f / 256.0f) + 7.0f;
  // Held where the gain still fits 32 bits; the documents' range ends far below.
  const float squared = std::min(root * root, 536870911.0f);
  // A square is never negative, so only NaN fails this test; the gain is then 1.
  const int64_t whole = squared >= 0.0f ? int64_t(squared) : 0;
  return whole * 4 + 1;
}

int32_t TDistortionSettings::FilterIndex() const {
  const float scaled = mLpOrClamp * (1.0f / 256.0f);
  // Negated so that NaN also lands on the first index. Both limits are tested before the cast,
  // which keeps the conversion in range: 16000 / 256 = 62.5 gives index 62.
  if (!(scaled >= 1.0f)) {
    return TDistortionFilter::kFirstIndex;
  }
  return scaled >= float(TDistortionFilter::kLastIndex) ? TDistortionFilter::kLastIndex
                                                        : int32_t(scaled);
}

TDistortionDspDevice::TDistortionDspDevice(TDistortionDevice* device)
    : TDspDevice(device, CompatibilityDeviceRow(u"TDistortionDevice").mGateMode),
      mpLeftFilter(new TDistortionFilter()),
      mpRightFilter(new TDistortionFilter()),
      mpModel(device) {
  // Tables and history are ready before the observers are attached.
  SampleRateChanged(SampleRate());
  Reset();
  for (TFilterDeviceParameter* pParameter :
       {mpModel->mpThreshold.Get(), mpModel->mpLpOrClamp.Get(), mpModel->mpWetOut.Get(),
        mpModel->mpDryOut.Get(), mpModel->mpGateOrFilter.Get(), mpModel->mpType.Get()}) {
    pParameter->AudioValueObservable().AddObserver(this, &TDistortionDspDevice::OnParameterChanged);
  }
}

TDistortionDspDevice::~TDistortionDspDevice() = default;

// Mixes are truncated to whole numbers, so 12.9 counts as 12. The switches need more than 0.5 to
// be on.
void TDistortionDspDevice::OnParameterChanged(TObservable* sender, TNotificationKind kind) {
  float value = 0.0f;
  const TFilterDeviceParameter* pParameter = DeliveredParameter(sender, kind, value);
  if (!pParameter) {
    return;
  }
  if (pParameter == mpModel->mpThreshold.Get()) {
    mSettings.mThreshold = value;
  } else if (pParameter == mpModel->mpLpOrClamp.Get()) {
    mSettings.mLpOrClamp = value;
  } else if (pParameter == mpModel->mpWetOut.Get()) {
    mSettings.mWet = DistortionFactor(value);
  } else if (pParameter == mpModel->mpDryOut.Get()) {
    mSettings.mDry = DistortionFactor(value);
  } else if (pParameter == mpModel->mpGateOrFilter.Get()) {
    mSettings.mGateOrFilter = value > 0.5f;
  } else if (pParameter == mpModel->mpType.Get()) {
    mSettings.mType = value > 0.5f ? 1 : 0;
  }
}

void TDistortionDspDevice::SampleRateChanged(int32_t rate) {
  mpLeftFilter->BuildTables(double(rate));
  mpRightFilter->BuildTables(double(rate));
}

void TDistortionDspDevice::Reset() {
  mpLeftFilter->Reset();
  mpRightFilter->Reset();
}

void TDistortionDspDevice::Process(float* left, float* right, int32_t frames) {
  if (mSettings.mType == 0) {
    ProcessClip(left, right, frames);
  } else {
    ProcessDrive(left, right, frames);
  }
}

void TDistortionDspDevice::ProcessClip(float* left, float* right, int32_t frames) {
  const int64_t threshold = DistortionRound(mSettings.mThreshold);
  const int64_t clamp = DistortionRound(mSettings.mLpOrClamp);
  const int64_t wet = mSettings.mWet;
  const float dryFactor = float(mSettings.mDry) * 0.0078125f;
  if (mSettings.mGateOrFilter) {
    // Here samples beyond the threshold pass unchanged and those within it are replaced by the
    // clamp level.
    for (float* pChannel : {left, right}) {
      for (int32_t i = 0; i < frames; ++i) {
        int64_t s = DistortionRound(pChannel[i]);
        const int64_t d = DistortionRound(pChannel[i] * dryFactor);
        if (s >= -threshold && s <= threshold) {
          s = d < 0 ? -clamp : clamp;
        }
        // The shift rounds down, so -1 >> 7 is -1 while 1 >> 7 is 0.
        pChannel[i] = float(DistortionClamp15(d + wet * (s >> 7)));
      }
    }
    return;
  }
  for (int32_t i = 0; i < frames; ++i) {
    int64_t s = DistortionRound(left[i]);
    const int64_t d = DistortionRound(left[i] * dryFactor);
    // With threshold 5000, clamp 16000, wet 13 and no dry, a sample of 6000 becomes 16000 >> 7 =
    // 125, times 13 = 1625.
    if (s >= threshold) {
      s = clamp;
    } else if (s <= -threshold) {
      s = -clamp;
    }
    left[i] = float(d + wet * (s >> 7));
  }
  // The right channel tests the lower side first.
  for (int32_t i = 0; i < frames; ++i) {
    int64_t s = DistortionRound(right[i]);
    const int64_t d = DistortionRound(right[i] * dryFactor);
    // The order matters only when both tests hold: at threshold 0 a zero sample turns into -clamp
    // here but +clamp on the left.
    if (s <= -threshold) {
      s = -clamp;
    } else if (s >= threshold) {
      s = clamp;
    }
    right[i] = float(d + wet * (s >> 7));
  }
}

void TDistortionDspDevice::ProcessDrive(float* left, float* right, int32_t frames) {
  const int64_t gain = mSettings.DriveGain();
  const int32_t index = mSettings.FilterIndex();
  const int64_t wet = mSettings.mWet;
  const int64_t dry = mSettings.mDry;
  const bool filter = mSettings.mGateOrFilter;
  TDistortionFilter* filters[2] = {mpLeftFilter.Get(), mpRightFilter.Get()};
  float* channels[2] = {left, right};
  for (int channel = 0; channel < 2; ++channel) {
    float* pSamples = channels[channel];
    TDistortionFilter& bandPass = *filters[channel];
    for (int32_t i = 0; i < frames; ++i) {
      const int64_t s = DistortionRound(pSamples[i]);
      // The product needs 64 bits, as a sample may fill 32 bits by itself. At gain 2813 a sample
      // of 2000 gives 43953 and is held to 32767.
      const int64_t c = DistortionClamp15((s * gain) >> 7);
      const int64_t d = (s * dry) / 128;
      if (filter) {
        // The filter advances only while the switch is on, so its history stands still in between.
        const float y = bandPass.Step(index, float(c));
        // Dividing by 256 gives the driven signal half its usual weight and the band-pass its full
        // weight. A tone the filter passes unchanged therefore comes out at 1.5 times the
        // unfiltered level.
        pSamples[i] = float(d + (wet * (c + 2 * DistortionRound(y))) / 256);
      } else {
        pSamples[i] = float(d + (c * wet) / 128);
      }
    }
  }
}

}  // namespace velmora
