/*
 * Splits the chain's stereo signal into three bands, sends each through its own output and adds
 * the bands that keep their source back into the chain. Model notifications move two split ramps
 * and choose the filter set, and Process runs the chosen set on each block. The ramps hold the
 * split positions, while the LR splitters and FIR banks hold copies refreshed by a split change, a
 * glide or a type change. The lag of the bypass delay lines doubles as the device's latency, so a
 * type change sets it before it announces anything.
 */
#include "devices/registry/routing/CrossoverDspDevice.h"

#include <algorithm>
#include <cmath>

#include "audio_io/BufferOperations.h"
#include "devices/registry/routing/CrossoverDevice.h"

namespace velmora {

namespace {

// The splitters are designed for samples in -1..1; the chain's are in the
// 16-bit range.
constexpr float kToUnit = 3.0518509e-05f;
// Reciprocal of kToUnit, so a sample scaled in and out again keeps its level: 32767 x
// 3.0518509e-05 is 1 within float precision.
constexpr float kFromUnit = 32767.0f;

}  // namespace

// Ramps, buffers and filters are set up before the observers are added, because the handler writes
// to ramps and filters and may be given a value as soon as it subscribes.
TCrossoverDspDevice::TCrossoverDspDevice(TCrossoverDevice* device)
    : TMultiSendDspDevice(device), mpModel(device) {
  mSplitLowRamp.SetCurrentAndTarget(0.0f);
  mSplitHighRamp.SetCurrentAndTarget(0.0f);
  RegisterRamp(&mSplitLowRamp, 3);
  RegisterRamp(&mSplitHighRamp, 3);
  SetInitialAmounts();
  // The buffers need their size before Reset below, which refills them at the size they already
  // have.
  BlockSizeChanged(BlockSize());
  SampleRateChanged(SampleRate());
  Reset();
  // Without a model no observer supplies a type, so one is applied here. mCrossoverType starts at
  // -1, which lets this first call past the same-type check.
  if (!mpModel) {
    ApplyCrossoverType(TCrossoverDevice::kLR8);
    return;
  }
  // The type comes last so that a type delivered on subscribing finds both ramps already placed.
  for (TObservable* pObservable :
       {static_cast<TObservable*>(&mpModel->LowFrequencyParameter().AudioValueObservable()),
        static_cast<TObservable*>(&mpModel->HighFrequencyParameter().AudioValueObservable()),
        static_cast<TObservable*>(&mpModel->CrossoverTypeObservable())}) {
    pObservable->AddObserver(this, &TCrossoverDspDevice::OnModelChanged);
  }
}

TCrossoverDspDevice::~TCrossoverDspDevice() = default;

// (amount - 1) x 96 dB; the bottom of the range is silence.
float TCrossoverDspDevice::AmountGain(float amount) const {
  const float db = (amount - 1.0f) * TCrossoverDevice::kGraphRangeDb;
  // The comparison is negated so that NaN also ends in silence. Amount 0 gives -96 dB and returns
  // 0, while 0.5 gives -48 dB and a gain of about 0.004.
  if (!(db > -TCrossoverDevice::kGraphRangeDb)) return 0.0f;
  if (db == 0.0f) return 1.0f;
  return db < -200.0f ? 0.0f : std::exp(db * float(std::log(10.0) / 20.0));
}

// ---- model

void TCrossoverDspDevice::OnModelChanged(TObservable* sender, TNotificationKind kind) {
  if (!IsValueDelivery(kind)) {
    return;
  }
  // The type is not a filter parameter, so its observable is told apart by address before the
  // sender is looked up as a parameter.
  if (sender == &mpModel->CrossoverTypeObservable()) {
    ApplyCrossoverType(int32_t(mpModel->CrossoverTypeObservable().Value()));
    return;
  }
  float value = 0.0f;
  const TFilterDeviceParameter* pParameter = DeliveredParameter(sender, kind, value);
  if (pParameter) {
    // Only kNotifyAfterChange glides; another kind of value delivery puts the split at its
    // position at once.
    SetSplit(pParameter == &mpModel->HighFrequencyParameter(), value, kind == kNotifyAfterChange);
  }
}

// Moves one split for every filter set, whichever type is running. When a glide starts, the LR
// splitters keep their old position: SplitWithPair then moves the running pair sample by sample,
// and the other pairs catch up in ApplyCrossoverType.
void TCrossoverDspDevice::SetSplit(bool high, float position, bool glide) {
  TRampable<float>& ramp = high ? mSplitHighRamp : mSplitLowRamp;
  if (glide) {
    ramp.SetTarget(position);
  } else {
    ramp.SetCurrentAndTarget(position);
  }
  // A jump, or a step too small to glide, reaches the splitters at once.
  if (!glide || ramp.IsSettled(DspSampleRateFactor())) {
    (high ? mLR2Splitters.mHigh : mLR2Splitters.mLow).SetSplitPosition(ramp.mCurrent);
    (high ? mLR4Splitters.mHigh : mLR4Splitters.mLow).SetSplitPosition(ramp.mCurrent);
    (high ? mLR8Splitters.mHigh : mLR8Splitters.mLow).SetSplitPosition(ramp.mCurrent);
  }
  // The banks do not glide.
  for (TCrossoverFirBank* pBank : {&mFastFirBank, &mSteepFirBank}) {
    // SetSplits takes both positions, so the one that did not move is read back from the bank.
    // With splits 0.3 and 0.7, moving the high one to 0.9 passes 0.3 and 0.9.
    pBank->SetSplits(high ? pBank->FirstSplit() : position, high ? position : pBank->SecondSplit());
  }
}

void TCrossoverDspDevice::ApplyCrossoverType(int32_t type) {
  if (type == mCrossoverType) {
    return;
  }
  mCrossoverType = type;
  const float low = mSplitLowRamp.mCurrent;
  const float high = mSplitHighRamp.mCurrent;
  int32_t latency = 0;
  switch (type) {
    case TCrossoverDevice::kLR4:
      // A pair that was not running has missed any glide steps, so it takes the ramps' current
      // positions before its first block. The remaining glide then continues from there.
      mLR4Splitters.mLow.SetSplitPosition(low);
      mLR4Splitters.mHigh.SetSplitPosition(high);
      break;
    case TCrossoverDevice::kLR8:
      mLR8Splitters.mLow.SetSplitPosition(low);
      mLR8Splitters.mHigh.SetSplitPosition(high);
      break;
    case TCrossoverDevice::kFastFir:
    case TCrossoverDevice::kSteepFir: {
      TCrossoverFirBank& bank = type == TCrossoverDevice::kFastFir ? mFastFirBank : mSteepFirBank;
      bank.SetSplits(low, high);
      latency = bank.Latency();
      break;
    }
    // kLR2 and any unlisted value land here, as they do in SplitBands. The two switches must share
    // this fallback, or the pair positioned here would not be the pair that runs.
    default:
      mLR2Splitters.mLow.SetSplitPosition(low);
      mLR2Splitters.mHigh.SetSplitPosition(high);
      break;
  }
  // Latency, tail length and WantsBypassedProcessing are all read from the left line, so the lags
  // must be set before the tail is updated and the observers are notified. An LR type sets a lag
  // of 0.
  mBypassDelayLeft.SetLag(latency);
  mBypassDelayRight.SetLag(latency);
  UpdateTailLength();
  IoObservable().Notify(kNotifyAfterChange);
}

// ---- sizes and state

void TCrossoverDspDevice::SizeBuffers(int32_t frames) {
  for (TAlignedFloatArray* pBuffer :
       {&mSourceSumLeft, &mSourceSumRight, &mBandLeft[0], &mBandLeft[1], &mBandLeft[2],
        &mBandRight[0], &mBandRight[1], &mBandRight[2]}) {
    pBuffer->SetSize(frames);
    pBuffer->Fill(0.0f);
  }
}

void TCrossoverDspDevice::BlockSizeChanged(int32_t frames) {
  TMultiSendDspDevice::BlockSizeChanged(frames);
  SizeBuffers(frames);
}

// The sets that are not running follow the rate too, so ApplyCrossoverType only has to bring the
// split positions up to date.
void TCrossoverDspDevice::SampleRateChanged(int32_t rate) {
  mLR2Splitters.SetSampleRate(rate);
  mLR4Splitters.SetSampleRate(rate);
  mLR8Splitters.SetSampleRate(rate);
  mFastFirBank.SetSampleRate(float(rate));
  mSteepFirBank.SetSampleRate(float(rate));
}

void TCrossoverDspDevice::Reset() {
  TMultiSendDspDevice::Reset();
  mLR2Splitters.Reset();
  mLR4Splitters.Reset();
  mLR8Splitters.Reset();
  mFastFirBank.ClearHistory();
  mSteepFirBank.ClearHistory();
  mBypassDelayLeft.Clear();
  mBypassDelayRight.Clear();
  // The size stays the same; the call is made for its zero fill.
  SizeBuffers(mSourceSumLeft.Size());
}

// ---- processing

void TCrossoverDspDevice::ProcessBypassed(float* left, float* right, int32_t frames) {
  // Latency is still reported while bypassed, so the dry signal is delayed by the same lag to stay
  // aligned. Both lines share one lag, so the left one answers for both, and without a ring the
  // block passes unchanged.
  if (mBypassDelayLeft.HasRing()) {
    mBypassDelayLeft.Process(left, left, frames);
    mBypassDelayRight.Process(right, right, frames);
  }
}

// Cascades two splits: the first takes off the low band, the second divides the rest into middle
// and high. One moving ramp is enough to send both splits through the sample loop, as the second
// needs the first one's rest for the same sample.
template <typename TSplitter>
void TCrossoverDspDevice::SplitWithPair(TStereoSplitterPair<TSplitter>& pair, const float* left,
                                        const float* right, int32_t frames) {
  const float factor = DspSampleRateFactor();
  float* lowLeft = mBandLeft[0].Data();
  float* lowRight = mBandRight[0].Data();
  float* middleLeft = mBandLeft[1].Data();
  float* middleRight = mBandRight[1].Data();
  float* highLeft = mBandLeft[2].Data();
  float* highRight = mBandRight[2].Data();
  if (mSplitLowRamp.IsSettled(factor) && mSplitHighRamp.IsSettled(factor)) {
    // The rest goes into the high band's buffers, which the second split
    // then overwrites in place.
    pair.mLow.Process(left, right, lowLeft, lowRight, highLeft, highRight, frames);
    pair.mHigh.Process(highLeft, highRight, middleLeft, middleRight, highLeft, highRight, frames);
    return;
  }
  // The steps are scaled by the same factor that IsSettled is given, so the advance and the test
  // for arrival agree.
  const float lowStep = factor * mSplitLowRamp.mStep;
  const float highStep = factor * mSplitHighRamp.mStep;
  for (int32_t i = 0; i < frames; ++i) {
    // A settled ramp skips the position call, so a split that has arrived stays put while the
    // other still moves.
    if (!mSplitLowRamp.IsSettled(factor)) {
      mSplitLowRamp.Advance(lowStep);
      pair.mLow.SetSplitPosition(mSplitLowRamp.mCurrent);
    }
    if (!mSplitHighRamp.IsSettled(factor)) {
      mSplitHighRamp.Advance(highStep);
      pair.mHigh.SetSplitPosition(mSplitHighRamp.mCurrent);
    }
    float restLeft = 0.0f;
    float restRight = 0.0f;
    pair.mLow.ProcessSample(left[i], right[i], &lowLeft[i], &lowRight[i], &restLeft, &restRight);
    pair.mHigh.ProcessSample(restLeft, restRight, &middleLeft[i], &middleRight[i], &highLeft[i],
                             &highRight[i]);
  }
}

void TCrossoverDspDevice::SplitBands(const float* left, const float* right, int32_t frames) {
  switch (mCrossoverType) {
    case TCrossoverDevice::kLR4: SplitWithPair(mLR4Splitters, left, right, frames); return;
    case TCrossoverDevice::kLR8: SplitWithPair(mLR8Splitters, left, right, frames); return;
    case TCrossoverDevice::kFastFir:
    case TCrossoverDevice::kSteepFir: {
      // The ramps go on so that the other types find them where they are.
      const float factor = DspSampleRateFactor();
      for (int32_t i = 0; i < frames; ++i) {
        mSplitLowRamp.Advance(factor * mSplitLowRamp.mStep);
        mSplitHighRamp.Advance(factor * mSplitHighRamp.mStep);
      }
      float* bandLeft[kBands] = {mBandLeft[0].Data(), mBandLeft[1].Data(), mBandLeft[2].Data()};
      float* bandRight[kBands] = {mBandRight[0].Data(), mBandRight[1].Data(), mBandRight[2].Data()};
      (mCrossoverType == TCrossoverDevice::kFastFir ? mFastFirBank : mSteepFirBank)
          .ProcessStereo(left, right, bandLeft, bandRight, frames);
      return;
    }
    default: SplitWithPair(mLR2Splitters, left, right, frames); return;
  }
}

void TCrossoverDspDevice::Process(float* left, float* right, int32_t frames) {
  // The loops below ask for an output per band, so with fewer than three the block leaves the
  // chain as it was.
  if (OutputCount() < kBands) {
    return;
  }
  // The count is held to the smallest of the three lengths so that the band buffers are not
  // overrun: 512 frames with buffers of 256 process 256.
  frames = std::min({frames, SilenceLength(), mSourceSumLeft.Size()});
  // The input can be scaled in place because the chain's buffers are cleared and refilled after
  // the split.
  ScaleStereoFloatBuffersInPlace(left, right, frames, kToUnit);
  SplitBands(left, right, frames);
  for (int32_t band = 0; band < kBands; ++band) {
    ScaleStereoFloatBuffersInPlace(mBandLeft[band].Data(), mBandRight[band].Data(), frames,
                                   kFromUnit);
  }
  // The split has read the input: the chain's buffers take the kept
  // bands' sum. The sources are summed only for the meter of a chain that
  // every band silences.
  std::fill_n(left, frames, 0.0f);
  std::fill_n(right, frames, 0.0f);
  TPlayerDspDeviceChain* pChain = Chain();
  bool allMute = true;
  for (int32_t band = 0; band < kBands; ++band) {
    allMute = allMute && Output(band).mMuteSource;
  }
  const bool reportSource = allMute && pChain && MutesChainSource();
  if (reportSource) {
    std::fill_n(mSourceSumLeft.Data(), frames, 0.0f);
    std::fill_n(mSourceSumRight.Data(), frames, 0.0f);
  }
  for (int32_t band = 0; band < kBands; ++band) {
    const float* pBandLeft = mBandLeft[band].Data();
    const float* pBandRight = mBandRight[band].Data();
    const float* pSourceLeft = pBandLeft;
    const float* pSourceRight = pBandRight;
    if (pChain) {
      SendOutput(band, pChain, pBandLeft, pBandRight, frames, pSourceLeft, pSourceRight);
    }
    if (reportSource) {
      AddStereoFloatBuffers(pSourceLeft, pSourceRight, mSourceSumLeft.Data(),
                            mSourceSumRight.Data(), frames);
    }
    // A band with mMuteSource set is heard only through its send. If bands 0 and 2 are muted, the
    // chain carries on with the middle band alone.
    if (!Output(band).mMuteSource) {
      AddStereoFloatBuffers(pBandLeft, pBandRight, left, right, frames);
    }
  }
  // No band was kept in this case, so the chain's buffers hold only zeros and the meter has to be
  // given the separate sum.
  if (reportSource) {
    ReportMutedSource(pChain, mSourceSumLeft.Data(), mSourceSumRight.Data(), frames);
  }
}

}  // namespace velmora
