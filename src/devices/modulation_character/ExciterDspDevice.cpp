/*
 * Splits the input into three bands, excites each and sums them again. ProcessPiece scales the
 * samples down, runs both splitters in series sample by sample into the band buffers, clears the
 * channels, lets each band add itself through MixInto and scales back up. Parameter changes arrive
 * in OnParameterChanged: the crossovers go to ramps that ProcessPiece advances, the other settings
 * straight into the band states. BlockSizeChanged has to size the band buffers before Process can
 * do anything.
 */
#include "devices/modulation_character/ExciterDspDevice.h"

#include <algorithm>
#include <cmath>

#include "audio_io/BufferOperations.h"
#include "devices/modulation_character/CharacterMath.h"

namespace velmora {

namespace {

// Drive, level and the soft clip of a sharpness value.
struct TExciterDrive {
  // Sharpness 0.3 with band factor 0.25 gives a drive of 0.75 to the power 2.5, about 0.49, and a
  // level of 1 minus 0.075 to the power 0.2, about 0.40. Sharpness 0 gives drive 0 and level 1,
  // which leaves the signal as it is. The level falls as the drive rises.
  TExciterDrive(float sharpness, float bandFactor)
      : mDrive(powf(sharpness * bandFactor * 10.0f, 2.5f)),
        mLevel(1.0f - powf(sharpness * 0.25f, 0.2f)) {}
  // Keeps 0, 1 and -1 in place and lifts what lies between: with drive 0.49, 0.5 becomes about
  // 0.60. Larger inputs approach (mDrive + 1) / mDrive without reaching it.
  float Clip(float x) const { return x * (mDrive + 1.0f) / (std::fabs(x) * mDrive + 1.0f); }

  float mDrive;
  float mLevel;
};

}  // namespace

TExciterBandState::TExciterBandState(int32_t band)
    : mBand(band), mBandFactor(band == TExciterDevice::kHigh ? 0.35f : 0.25f) {
  // Odd harmonics of a square wave's series with alternating signs.
  float harmonics[THarmonicShaper::kHarmonicCount] = {};
  for (int32_t k = 1; k <= THarmonicShaper::kHarmonicCount; k += 2) {
    // Harmonic k sits at index k - 1: 2 for the first, -2/3 for the third, 2/5 for the fifth. The
    // even ones keep their zero.
    harmonics[k - 1] = ((k - 1) / 2 % 2 == 0 ? 2.0f : -2.0f) / float(k);
  }
  mShaper.SetHarmonics(harmonics, THarmonicShaper::kHarmonicCount);
}

// The size set here is also the longest piece Process hands to MixInto. A negative count is taken
// as 0.
void TExciterBandState::Resize(int32_t frames) {
  for (TAlignedFloatArray* pBuffer : {&mBandLeft, &mBandRight, &mWetLeft, &mWetRight}) {
    pBuffer->SetSize(frames > 0 ? frames : 0);
  }
  Clear();
}

void TExciterBandState::Clear() {
  for (TAlignedFloatArray* pBuffer : {&mBandLeft, &mBandRight, &mWetLeft, &mWetRight}) {
    std::fill(pBuffer->begin(), pBuffer->end(), 0.0f);
  }
}

// Adds to what the channels already hold, so the caller clears them before the first band. The
// frame count must not exceed the size given to Resize.
void TExciterBandState::MixInto(float* left, float* right, int32_t frames) {
  const float* pBandLeft = mBandLeft.Data();
  const float* pBandRight = mBandRight.Data();
  float* pWetLeft = mWetLeft.Data();
  float* pWetRight = mWetRight.Data();
  float dryGain = 1.0f;
  if (mMode == 0) {
    const TExciterDrive drive(mSharpness[0], mBandFactor);
    const float amount = mAmount[0];
    for (int32_t i = 0; i < frames; ++i) {
      pWetLeft[i] = drive.Clip(pBandLeft[i]) * drive.mLevel * amount;
      pWetRight[i] = drive.Clip(pBandRight[i]) * drive.mLevel * amount;
    }
    // The dry band gives way as the wet one comes in: a parameter at 1 arrives as amount 0.4 and
    // leaves 0.6 of the band.
    dryGain = 1.0f - amount;
  } else {
    const TExciterDrive mid(mSharpness[1], mBandFactor);
    const TExciterDrive side(mSharpness[2], mBandFactor);
    for (int32_t i = 0; i < frames; ++i) {
      // Halving here lets the plain sum and difference below restore left and right at their old
      // level: 0.8 and 0.2 give m 0.5 and s 0.3.
      const float m = (pBandLeft[i] + pBandRight[i]) * 0.5f;
      const float s = (pBandLeft[i] - pBandRight[i]) * 0.5f;
      const float midWet = mid.Clip(m) * mid.mLevel * mAmount[1];
      const float sideWet = side.Clip(s) * side.mLevel * mAmount[2];
      pWetLeft[i] = midWet + sideWet;
      pWetRight[i] = midWet - sideWet;
    }
    // Left and right share one dry gain, so it follows the mean of both amounts: 0.4 for mid and 0
    // for side leave 0.8.
    dryGain = 1.0f - (mAmount[2] + mAmount[1]) * 0.5f;
  }
  // The shaper works in place on the wet buffers; the dry band is added only afterwards and so
  // never passes through it.
  mShaper.ProcessStereo(pWetLeft, pWetRight, pWetLeft, pWetRight, frames);
  for (int32_t i = 0; i < frames; ++i) {
    left[i] = dryGain * pBandLeft[i] + pWetLeft[i] + left[i];
    right[i] = dryGain * pBandRight[i] + pWetRight[i] + right[i];
  }
}

TExciterDspDevice::TExciterDspDevice(TExciterDevice* device)
    : TDspDevice(device, 2), mpModel(device) {
  for (int32_t band = 0; band < TExciterDevice::kBandCount; ++band) {
    mBands[band] = std::make_unique<TExciterBandState>(band);
  }
  mLowSplitter.SetSplitPosition(0.0f);
  mHighSplitter.SetSplitPosition(0.0f);
  RegisterRamp(&mLowFrequency, 3);
  RegisterRamp(&mHighFrequency, 3);
  // These calls reach into the band states, so they come after the loop that creates them.
  BlockSizeChanged(BlockSize());
  SampleRateChanged(SampleRate());
  Reset();
  TExciterDevice& model = *mpModel;
  auto subscribe = [this](TFilterDeviceParameter* parameter) {
    parameter->AudioValueObservable().AddObserver(this, &TExciterDspDevice::OnParameterChanged);
  };
  subscribe(model.mpLowFrequency.Get());
  subscribe(model.mpHighFrequency.Get());
  for (int32_t band = 0; band < TExciterDevice::kBandCount; ++band) {
    subscribe(model.mpBandModes[band].Get());
    for (int32_t signal = 0; signal < TExciterDevice::kSignalCount; ++signal) {
      subscribe(model.mpSharpness[band][signal].Get());
      subscribe(model.mpAmounts[band][signal].Get());
    }
  }
  SetTailLength(16);
}

TExciterDspDevice::~TExciterDspDevice() = default;

void TExciterDspDevice::OnParameterChanged(TObservable* sender, TNotificationKind kind) {
  float value = 0.0f;
  const TFilterDeviceParameter* pParameter = DeliveredParameter(sender, kind, value);
  if (!pParameter) {
    return;
  }
  const TExciterDevice& model = *mpModel;
  for (auto [pCrossover, pRamp, pSplitter] :
       {std::tuple{model.mpLowFrequency.Get(), &mLowFrequency, &mLowSplitter},
        std::tuple{model.mpHighFrequency.Get(), &mHighFrequency, &mHighSplitter}}) {
    if (pParameter != pCrossover) continue;
    // On attachment, ramp and splitter jump to the value together. A later change moves only the
    // target, and ProcessPiece carries the splitter along sample by sample.
    if (kind == kNotifyAttached) {
      pRamp->SetCurrentAndTarget(value);
      pSplitter->SetSplitPosition(value);
    } else {
      pRamp->SetTarget(value);
    }
    return;
  }
  for (int32_t band = 0; band < TExciterDevice::kBandCount; ++band) {
    TExciterBandState& state = *mBands[band];
    if (pParameter == model.mpBandModes[band].Get()) {
      // The value is rounded first, so 0.4 selects stereo and 0.7 mid/side.
      state.mMode = SaturatedRound(value) >= 1 ? 1 : 0;
      return;
    }
    for (int32_t signal = 0; signal < TExciterDevice::kSignalCount; ++signal) {
      if (pParameter == model.mpSharpness[band][signal].Get()) {
        state.mSharpness[signal] = value;
        return;
      }
      if (pParameter == model.mpAmounts[band][signal].Get()) {
        // The factor keeps the dry gain in MixInto at 0.6 or more for parameters from 0 to 1.
        state.mAmount[signal] = 0.4f * value;
        return;
      }
    }
  }
}

void TExciterDspDevice::BlockSizeChanged(int32_t frames) {
  for (const std::unique_ptr<TExciterBandState>& pBand : mBands) pBand->Resize(frames);
}

void TExciterDspDevice::SampleRateChanged(int32_t rate) {
  mLowSplitter.SetSampleRate(float(rate));
  mHighSplitter.SetSampleRate(float(rate));
  for (const std::unique_ptr<TExciterBandState>& pBand : mBands) {
    pBand->mShaper.DcBlocker().SetSampleRate(double(rate));
  }
}

void TExciterDspDevice::Reset() {
  mLowSplitter.Reset();
  mHighSplitter.Reset();
  for (const std::unique_ptr<TExciterBandState>& pBand : mBands) {
    pBand->mShaper.DcBlocker().Reset();
    pBand->Clear();
  }
}

// ProcessPiece moves a splitter only while its ramp is under way, so a ramp that has settled by
// another path needs its position copied over here.
void TExciterDspDevice::Waking() {
  mLowSplitter.SetSplitPosition(mLowFrequency.mCurrent);
  mHighSplitter.SetSplitPosition(mHighFrequency.mCurrent);
}

void TExciterDspDevice::PlaybackStarted(double position) { Waking(); }

void TExciterDspDevice::Process(float* left, float* right, int32_t frames) {
  // All bands are resized together, so the first one's size holds for each. With empty buffers the
  // input stays as it came.
  const int32_t piece = mBands[0]->mBandLeft.Size();
  if (piece <= 0) {
    return;
  }
  // With buffers of 512 frames, a call for 1200 goes out as 512, 512 and 176.
  for (int32_t start = 0; start < frames; start += piece) {
    ProcessPiece(left + start, right + start, std::min(frames - start, piece));
  }
}

void TExciterDspDevice::ProcessPiece(float* left, float* right, int32_t frames) {
  ScaleStereoFloatBuffersInPlace(left, right, frames, kToNormal);
  const float factor = DspSampleRateFactor();
  const bool lowMoves = !mLowFrequency.IsSettled(factor);
  const bool highMoves = !mHighFrequency.IsSettled(factor);
  TExciterBandState& low = *mBands[TExciterDevice::kLow];
  TExciterBandState& mid = *mBands[TExciterDevice::kMid];
  TExciterBandState& high = *mBands[TExciterDevice::kHigh];
  float* const inputs[2] = {left, right};
  float* const lows[2] = {low.mBandLeft.Data(), low.mBandRight.Data()};
  float* const mids[2] = {mid.mBandLeft.Data(), mid.mBandRight.Data()};
  float* const highs[2] = {high.mBandLeft.Data(), high.mBandRight.Data()};
  for (int32_t i = 0; i < frames; ++i) {
    if (lowMoves) {
      mLowFrequency.Advance(factor * mLowFrequency.mStep);
      mLowSplitter.SetSplitPosition(mLowFrequency.mCurrent);
    }
    if (highMoves) {
      mHighFrequency.Advance(factor * mHighFrequency.mStep);
      mHighSplitter.SetSplitPosition(mHighFrequency.mCurrent);
    }
    for (int32_t channel = 0; channel < 2; ++channel) {
      float rest = 0.0f;
      // The low splitter keeps the low band and passes on the rest, which the high splitter
      // divides into mid and high.
      mLowSplitter.ProcessSample(channel, inputs[channel][i], lows[channel][i], rest);
      mHighSplitter.ProcessSample(channel, rest, mids[channel][i], highs[channel][i]);
    }
  }
  // The channels were the splitters' input until here, so they can be cleared only once the whole
  // piece has been split.
  ZeroFloatBuffer(left, frames);
  ZeroFloatBuffer(right, frames);
  for (const std::unique_ptr<TExciterBandState>& pBand : mBands) {
    pBand->MixInto(left, right, frames);
  }
  ScaleStereoFloatBuffersInPlace(left, right, frames, 32767.0f);
}

}  // namespace velmora
