/*
 * Applies volume, panning and stereo width for track, send and master mixers. Parameter changes
 * from the model set the targets of ramps, which then move sample by sample while audio is
 * processed. Send mixers also collect signals from other tracks in one buffer set per audio
 * worker, so that workers can add without a lock, and TakeInput later sums the sets into the
 * block. The master mixer adds a final stage per output pair, with DC correction, post gain,
 * automatic gain reduction and clipping. Several functions return whether zero samples stayed
 * +0.0, and answer false where they have not checked.
 */
#include "player/engine/devices/TrackMixerDspDevice.h"

#include <algorithm>
#include <cmath>

#include "audio_io/AudioIO.h"
#include "dsp/library/Ramps.h"
#include "foundation/threads/AudioThreadLocal.h"
#include "foundation/threads/ProcessorInfo.h"
#include "model/devices/TrackMixerDevice.h"
#include "player/engine/PlayerEngine.h"
#include "player/engine/devices/PlayerDspDeviceChain.h"

namespace velmora {

namespace {

// Within a millionth of 1.0 the multiplication is skipped. NaN fails the comparison and so does
// not count as unity.
bool NearUnity(float gain) { return std::fabs(gain - 1.0f) <= 1e-6f; }

// +0.0 times the gain stays +0.0.
bool KeepsPositiveZero(float gain) { return std::isfinite(gain) && !std::signbit(gain); }

// Belongs to each thread separately. A thread that never called SetCurrentAudioWorker keeps -1,
// which AddInput maps to the first buffer set.
VELMORA_AUDIO_THREAD_LOCAL int32_t tCurrentAudioWorker = -1;

}  // namespace

// ---- the gain stage

bool ApplyMixerGainParameter(const TMixerGainTargets& targets,
                             const TFilterDeviceParameter* parameter, bool smooth) {
  // Looks the parameter up among the volumes first and then the pannings, which need different
  // setters. With smooth the ramp glides to the value, without it it jumps. False means the
  // parameter is none of the four, and the caller has to handle it.
  const float value = parameter->Value();
  for (const auto& [pSource, pRamp] : {std::pair{targets.mpVolume, targets.mpVolumeRamp},
                                       std::pair{targets.mpPostVolume, targets.mpPostVolumeRamp}}) {
    if (parameter == pSource) {
      smooth ? pRamp->SetTarget(value) : pRamp->SetCurrentAndTarget(value);
      return true;
    }
  }
  for (const auto& [pSource, pRamp] :
       {std::pair{targets.mpPanning, targets.mpPanningRamp},
        std::pair{targets.mpPostPanning, targets.mpPostPanningRamp}}) {
    if (parameter == pSource) {
      smooth ? pRamp->SetPanning(value) : pRamp->SetPanningImmediately(value);
      return true;
    }
  }
  return false;
}

void SetUpMixerRamps(TDspDevice& device, TRampable<float>& volume, TPanRampable<float>& panning,
                     TRampable<float>& postVolume, TPanRampable<float>& postPanning) {
  // Both volumes start settled at 1.0, so a mixer without a model device passes its signal at full
  // volume.
  volume.SetCurrentAndTarget(1.0f);
  postVolume.SetCurrentAndTarget(1.0f);
  for (TRampableBase* pRamp :
       {static_cast<TRampableBase*>(&volume), static_cast<TRampableBase*>(&panning),
        static_cast<TRampableBase*>(&postVolume), static_cast<TRampableBase*>(&postPanning)}) {
    device.RegisterRamp(pRamp, 3);
  }
}

// True as long as the volume or either side of the panning still has a way to go.
// ProcessOutputStage asks this once per block to choose between ramp positions and targets.
bool MixerGainsMove(const TRampable<float>& volume, const TPanRampable<float>& panning) {
  const float factor = DspSampleRateFactor();
  return !volume.IsSettled(factor) || !panning.mLeft.IsSettled(factor) ||
         !panning.mRight.IsSettled(factor);
}

// Multiplies the block by volume, panning and headroom and advances only the ramps that still
// move. True promises that samples of +0.0 are still +0.0 afterwards, false promises nothing.
bool ScaleByMixerGains(TRampable<float>& volume, TPanRampable<float>& panning, float headroom,
                       float* left, float* right, int32_t frames) {
  const float factor = DspSampleRateFactor();
  const bool volumeMoves = !volume.IsSettled(factor);
  const bool panMoves = !panning.mLeft.IsSettled(factor) || !panning.mRight.IsSettled(factor);
  TRampable<float>& panLeft = panning.mLeft;
  TRampable<float>& panRight = panning.mRight;
  if (!volumeMoves && !panMoves) {
    // With all ramps settled one gain per side serves the whole block: volume 0.5, panning 1.0 and
    // headroom 0.5 give 0.25.
    const float gainLeft = volume.mTarget * panLeft.mTarget * headroom;
    const float gainRight = volume.mTarget * panRight.mTarget * headroom;
    // A negative gain would turn +0.0 into -0.0, and an infinite or NaN gain would turn it into
    // NaN.
    const bool keepsZeros = KeepsPositiveZero(gainLeft) && KeepsPositiveZero(gainRight);
    // The samples are left alone only if both sides are near unity. If just one is, the loop below
    // still scales both.
    if (NearUnity(gainLeft) && NearUnity(gainRight)) {
      return keepsZeros;
    }
    for (int32_t i = 0; i < frames; ++i) {
      left[i] *= gainLeft;
      right[i] *= gainRight;
    }
    return keepsZeros;
  }
  // The steps are scaled once for the block. Each loop advances a ramp before it uses it, so the
  // first sample already gets the first step.
  const float volumeStep = factor * volume.mStep;
  const float leftStep = factor * panLeft.mStep;
  const float rightStep = factor * panRight.mStep;
  if (!volumeMoves) {
    for (int32_t i = 0; i < frames; ++i) {
      panLeft.Advance(leftStep);
      panRight.Advance(rightStep);
      left[i] *= headroom * volume.mCurrent * panLeft.mCurrent;
      right[i] *= headroom * volume.mCurrent * panRight.mCurrent;
    }
  } else if (!panMoves) {
    for (int32_t i = 0; i < frames; ++i) {
      volume.Advance(volumeStep);
      left[i] *= headroom * panLeft.mTarget * volume.mCurrent;
      right[i] *= headroom * panRight.mTarget * volume.mCurrent;
    }
  } else {
    for (int32_t i = 0; i < frames; ++i) {
      panLeft.Advance(leftStep);
      panRight.Advance(rightStep);
      volume.Advance(volumeStep);
      left[i] *= headroom * volume.mCurrent * panLeft.mCurrent;
      right[i] *= headroom * volume.mCurrent * panRight.mCurrent;
    }
  }
  // Per-sample gains are not looked at.
  return false;
}

// ---- track mixer

TPlayerTrackMixerDspDevice::TPlayerTrackMixerDspDevice(TTrackMixerDevice* device,
                                                       bool applyHeadroom)
    : TDspDevice(device, 0),
      mWidthFilterLeft(new TFilterBank2()),
      mWidthFilterRight(new TFilterBank2()),
      mApplyHeadroom(applyHeadroom),
      mpMixer(device) {
  // Registers the ramps before any parameter is applied to them below.
  SetUpMixerRamps(*this, mVolume, mPanning, mPostVolume, mPostPanning);
  mWidthFilterLeft->SetType(TFilterBank2::kLowPass2x2Pole);
  mWidthFilterRight->SetType(TFilterBank2::kLowPass2x2Pole);
  // Gives the width filters their sample rate before the first block.
  TPlayerTrackMixerDspDevice::SampleRateChanged(SampleRate());
  // Without a model device nothing is observed, and the ramps keep the values from
  // SetUpMixerRamps.
  if (!mpMixer) {
    return;
  }
  mGainTargets = {
      mpMixer->mpVolume.Get(),     &mVolume,     mpMixer->mpPanning.Get(),     &mPanning,
      mpMixer->mpPostVolume.Get(), &mPostVolume, mpMixer->mpPostPanning.Get(), &mPostPanning};
  mSmoothParameterChanges = mpMixer->mSmoothParameterChanges.Value();
  mpMixer->mSmoothParameterChanges.AddObserver(this,
                                               &TPlayerTrackMixerDspDevice::OnSmoothingChanged);
  for (TFilterDeviceParameter* pParameter :
       {static_cast<TFilterDeviceParameter*>(mpMixer->mpVolume.Get()), mpMixer->mpPanning.Get(),
        static_cast<TFilterDeviceParameter*>(mpMixer->mpPostVolume.Get()),
        mpMixer->mpPostPanning.Get(), mpMixer->mpSurround.Get()}) {
    // Applied without smoothing, so that a new mixer starts at the model's values and does not
    // glide there from its defaults.
    ApplyParameter(pParameter, false);
    pParameter->AudioValueObservable().AddObserver(this,
                                                   &TPlayerTrackMixerDspDevice::OnParameterChanged);
  }
}

TPlayerTrackMixerDspDevice::~TPlayerTrackMixerDspDevice() = default;

float TPlayerTrackMixerDspDevice::SongHeadroom() const {
  const TPlayerDspDeviceChain* pChain = Chain();
  // A mixer outside a chain, or in a chain without a song, works with a headroom of 1.0.
  return pChain && pChain->Song() ? pChain->Song()->GlobalTrackHeadroom() : 1.0f;
}

void TPlayerTrackMixerDspDevice::ApplyParameter(TFilterDeviceParameter* parameter, bool smooth) {
  if (ApplyMixerGainParameter(mGainTargets, parameter, smooth)) {
    return;
  }
  const float value = parameter->Value();
  if (parameter == mpMixer->mpSurround.Get()) {
    // NaN has to be caught first, since std::clamp would pass it on and converting it to an
    // integer is undefined. Infinite values become 0 as well, 200 becomes 127 and 0.9 is cut to 0.
    mWidth = std::isfinite(value) ? int32_t(std::clamp(value, 0.0f, 127.0f)) : 0;
  }
}

void TPlayerTrackMixerDspDevice::OnParameterChanged(TObservable* sender, TNotificationKind kind) {
  if (kind != kNotifyAfterChange) {
    return;
  }
  if (auto* pValue =
          dynamic_cast<TFilterDeviceParameter::TParameterAudioFloatObservable*>(sender)) {
    ApplyParameter(pValue->Parameter(), mSmoothParameterChanges);
  }
}

void TPlayerTrackMixerDspDevice::OnSmoothingChanged(TObservable* sender, TNotificationKind kind) {
  if (kind != kNotifyAfterChange) {
    return;
  }
  mSmoothParameterChanges = mpMixer->mSmoothParameterChanges.Value();
  if (!mSmoothParameterChanges) {
    // Ramps still under way when smoothing is switched off are ended here. The 3 is the number
    // they were registered with in SetUpMixerRamps.
    SnapRamps(3);
  }
}

void TPlayerTrackMixerDspDevice::Process(float* left, float* right, int32_t frames) {
  // The master mixer is constructed without headroom and uses 1.0 here.
  const float headroom = mApplyHeadroom ? SongHeadroom() : 1.0f;
  ApplyMixerGains(mVolume, mPanning, headroom, left, right, frames);
  // Width 0 leaves the signal as the gains made it, and the filters do not run.
  if (mWidth < 1) {
    return;
  }
  // More width lowers the cutoff value, so more of the left side is inverted: width 1 gives 126,
  // width 127 gives 0.
  const float cutoff = float(127 - mWidth);
  for (int32_t i = 0; i < frames; ++i) {
    float lowLeft = left[i];
    float lowRight = right[i];
    mWidthFilterLeft->ProcessSample(cutoff, 0.0f, &lowLeft);
    mWidthFilterRight->ProcessSample(cutoff, 0.0f, &lowRight);
    // The left side's part above the cutoff changes sign.
    left[i] = 2.0f * lowLeft - left[i];
    // For the left side above, a sample of 10 with a low part of 7 gives 14 - 10 = 4, which is the
    // low part 7 minus the upper part 3.
    right[i] = (right[i] - lowRight) + lowRight;
  }
}

void TPlayerTrackMixerDspDevice::Reset() {
  mWidthFilterLeft->Reset();
  mWidthFilterRight->Reset();
}

// ---- send and group mixers

void SetCurrentAudioWorker(int32_t worker) { tCurrentAudioWorker = worker; }
int32_t CurrentAudioWorker() { return tCurrentAudioWorker; }

TPlayerSendTrackMixerDspDevice::TPlayerSendTrackMixerDspDevice(TTrackMixerDevice* device)
    : TPlayerTrackMixerDspDevice(device, true) {
  // One set for threads that are no worker, plus one per logical processor: 8 processors give 9
  // sets. A single processor needs just one.
  const int32_t processors = LogicalProcessorCount();
  const int32_t sets = processors < 2 ? 1 : processors + 1;
  mThreadInputsLeft.SetSize(sets);
  mThreadInputsRight.SetSize(sets);
  mThreadHasInput.SetSize(sets);
  SizeInputSets(BlockSize());
}

void TPlayerSendTrackMixerDspDevice::SizeInputSets(int32_t frames) {
  for (int32_t i = 0; i < mThreadInputsLeft.Size(); ++i) {
    mThreadInputsLeft[i].SetSize(frames);
    mThreadInputsRight[i].SetSize(frames);
  }
  // Clears the resized buffers and their flags, so input that was added but not yet taken is
  // dropped with the old size.
  Reset();
}

void TPlayerSendTrackMixerDspDevice::AddInput(const float* left, const float* right, int32_t frames,
                                              int32_t offset, float gain, float leftFactor,
                                              float rightFactor) {
  // Thread number -1 uses set 0, worker 0 uses set 1, and numbers beyond the last set share that
  // one. No lock is taken here, so two threads must not add to the same set at the same time.
  const int32_t set = std::clamp(CurrentAudioWorker() + 1, 0, mThreadInputsLeft.Size() - 1);
  TAlignedFloatArray& inputLeft = mThreadInputsLeft[set];
  TAlignedFloatArray& inputRight = mThreadInputsRight[set];
  // Only the first input after TakeInput clears the buffers, so a set that nobody uses costs
  // nothing.
  if (!mThreadHasInput[set]) {
    inputLeft.Fill(0.0f);
    inputRight.Fill(0.0f);
    mThreadHasInput[set] = 1;
  }
  mHasAnyInput.store(true, std::memory_order_relaxed);
  offset = std::max(offset, 0);
  // Keeps the input inside the buffer: 64 frames at offset 480 of 512 add only 32. An offset
  // beyond the end makes the count negative and the loop does not run.
  frames = std::min(frames, inputLeft.Size() - offset);
  // This mixer applies the headroom to everything it processes, so it is divided out of the input
  // first. With a headroom of 0.5 a gain of 1.0 is added as 2.0 and leaves the mixer at 1.0 again.
  const float scaled = gain / SongHeadroom();
  const float gainLeft = scaled * leftFactor;
  const float gainRight = scaled * rightFactor;
  for (int32_t i = 0; i < frames; ++i) {
    inputLeft[offset + i] += left[i] * gainLeft;
    inputRight[offset + i] += right[i] * gainRight;
  }
}

// Adds to what the buffers already hold and does not replace it. It reads the sets without a lock,
// so no worker may still be adding to this mixer.
void TPlayerSendTrackMixerDspDevice::TakeInput(float* left, float* right, int32_t frames) {
  for (int32_t set = 0; set < mThreadHasInput.Size(); ++set) {
    if (!mThreadHasInput[set]) {
      continue;
    }
    const int32_t n = std::min(frames, mThreadInputsLeft[set].Size());
    for (int32_t i = 0; i < n; ++i) {
      left[i] += mThreadInputsLeft[set][i];
      right[i] += mThreadInputsRight[set][i];
    }
    // Lowering the flag is enough, since the next AddInput clears the old samples before it adds.
    mThreadHasInput[set] = 0;
  }
  mHasAnyInput = false;
}

void TPlayerSendTrackMixerDspDevice::BlockSizeChanged(int32_t frames) { SizeInputSets(frames); }

void TPlayerSendTrackMixerDspDevice::Reset() {
  TPlayerTrackMixerDspDevice::Reset();
  for (int32_t i = 0; i < mThreadInputsLeft.Size(); ++i) {
    mThreadInputsLeft[i].Fill(0.0f);
    mThreadInputsRight[i].Fill(0.0f);
    mThreadHasInput[i] = 0;
  }
  mHasAnyInput = false;
}

// ---- master mixer

TPlayerMasterTrackMixerDspDevice::TPlayerMasterTrackMixerDspDevice(TMasterTrackMixerDevice* device)
    : TPlayerTrackMixerDspDevice(device, false),
      mAutoDcCorrection(this, device ? &device->mAutoDcCorrection : nullptr, false),
      mAutoGain(this, device ? &device->mAutoGain : nullptr, false),
      mSoftClipping(this, device ? &device->mSoftClipping : nullptr, false),
      mpMaster(device) {
  if (TAudioIO* pAudioIo = TAudioIO::Instance()) {
    pAudioIo->DeviceChangeObservable().AddObserver(
        this, &TPlayerMasterTrackMixerDspDevice::OnAudioDeviceChanged);
  }
  if (mpMaster) {
    for (TFilterDeviceParameter* parameter :
         {mpMaster->BpmParameter(), mpMaster->LpbParameter(), mpMaster->TplParameter()}) {
      parameter->AudioValueObservable().AddObserver(
          this, &TPlayerMasterTrackMixerDspDevice::OnTimingParameterChanged);
    }
  }
  // Creates the stages for the present outputs, so that pairs do not all fall back to the spare
  // stage until the next device change.
  UpdateOutputStages();
}

void TPlayerMasterTrackMixerDspDevice::OnTimingParameterChanged(TObservable* sender,
                                                                TNotificationKind kind) {
  const auto* value = dynamic_cast<TFilterDeviceParameter::TParameterAudioFloatObservable*>(sender);
  TPlayerEngine* engine = Engine();
  // Only the mixer of the instance's engine may pass timing on. Changes in a mixer of another
  // engine end here.
  if (kind != kNotifyAfterChange || !value || !engine || engine != TPlayerEngine::Instance()) {
    return;
  }
  const TFilterDeviceParameter* parameter = value->Parameter();
  // Only these three parameters are observed with this method, so one that is neither the first
  // nor the second must be the third.
  const int32_t which = parameter == mpMaster->BpmParameter()   ? TPlayerEngine::kBpmParameter
                        : parameter == mpMaster->LpbParameter() ? TPlayerEngine::kLpbParameter
                                                                : TPlayerEngine::kTplParameter;
  engine->OnMasterTimingParameter(which, parameter->Value());
}

TPlayerMasterTrackMixerDspDevice::~TPlayerMasterTrackMixerDspDevice() = default;

bool TPlayerMasterTrackMixerDspDevice::IsTempoParameter(
    const TFilterDeviceParameter* parameter) const {
  return mpMaster && mpMaster->IsTempoParameter(parameter);
}

void TPlayerMasterTrackMixerDspDevice::OnAudioDeviceChanged(TObservable* sender,
                                                            TNotificationKind kind) {
  if (kind == kNotifyAfterChange) {
    UpdateOutputStages();
  }
}

void TPlayerMasterTrackMixerDspDevice::UpdateOutputStages() {
  TAudioIO* pAudioIo = TAudioIO::Instance();
  TAudioIOArchitecture* pDriver = pAudioIo ? pAudioIo->CurrentDriver() : nullptr;
  TPlayerEngine* pEngine = TPlayerEngine::Instance();
  int32_t pairs = 0;
  // While the engine is being configured its pair count is not used and a running driver is asked
  // instead. With neither there are no stages, and every pair goes through the spare one.
  if (pEngine && !TPlayerEngine::IsBusyConfiguring()) {
    pairs = pEngine->NumOutputPairs();
  } else if (pDriver && pDriver->IsRunning()) {
    pairs = pDriver->NumOutputPairs();
  }
  mOutputStages.SetSize(std::max(pairs, 0));
  for (TMasterOutputStage& stage : mOutputStages) {
    // Resizing can add new stages, so all of them are given the current sample rate.
    stage.mDcBlocker.SetSampleRate(SampleRate());
  }
  mSpareStage.mDcBlocker.SetSampleRate(SampleRate());
  // The host-slave driver's host limits the output itself.
  mLimitOutput =
      !pDriver || pDriver->ArchitectureType() != TAudioIOArchitecture::kPluginHostSlaveType;
}

void TPlayerTrackMixerDspDevice::SampleRateChanged(int32_t rate) {
  mWidthFilterLeft->SetSampleRate(rate);
  mWidthFilterRight->SetSampleRate(rate);
}

void TPlayerMasterTrackMixerDspDevice::SampleRateChanged(int32_t rate) {
  TPlayerTrackMixerDspDevice::SampleRateChanged(rate);
  for (TMasterOutputStage& stage : mOutputStages) {
    stage.mDcBlocker.SetSampleRate(rate);
  }
  // The spare stage is not part of mOutputStages and needs its own call, here as in Reset.
  mSpareStage.mDcBlocker.SetSampleRate(rate);
}

void TPlayerMasterTrackMixerDspDevice::Reset() {
  TPlayerTrackMixerDspDevice::Reset();
  for (TMasterOutputStage& stage : mOutputStages) {
    stage.mDcBlocker.Reset();
  }
  mSpareStage.mDcBlocker.Reset();
}

// Finishes the block for one output pair in place. A pair number without a stage of its own uses
// the spare stage and gets neither DC correction, automatic gain nor peak tracking, but its output
// is still limited.
bool TPlayerMasterTrackMixerDspDevice::ProcessOutputStage(float* left, float* right,
                                                          int32_t frames, int32_t pair) {
  const bool realPair = pair >= 0 && pair < mOutputStages.Size();
  TMasterOutputStage& stage = realPair ? mOutputStages[pair] : mSpareStage;
  const bool autoGain = mAutoGain && realPair;
  if (mAutoDcCorrection && realPair) {
    stage.mDcBlocker.ProcessStereo(left, right, frames);
  }
  // Without limiting only the post gains are applied, and samples may leave beyond full scale.
  if (!mLimitOutput) {
    const bool keepsZeros = ApplyMixerGains(mPostVolume, mPostPanning, 1.0f, left, right, frames);
    // The DC blocker's state is not looked at.
    return keepsZeros && !(mAutoDcCorrection && realPair);
  }
  // Decided once for the block. A gain reduction inside the loop still takes effect on the next
  // sample, because it sets both the ramp's current value and its target.
  const bool moving = MixerGainsMove(mPostVolume, mPostPanning);
  const float factor = DspSampleRateFactor();
  TRampable<float>& panLeft = mPostPanning.mLeft;
  TRampable<float>& panRight = mPostPanning.mRight;
  const bool softClipping = mSoftClipping;
  bool reduced = false;
  float peakLeft = 0.0f;
  float peakRight = 0.0f;
  for (int32_t i = 0; i < frames; ++i) {
    if (moving) {
      mPostVolume.Advance(factor * mPostVolume.mStep);
      panLeft.Advance(factor * panLeft.mStep);
      panRight.Advance(factor * panRight.mStep);
    }
    const float volume = moving ? mPostVolume.mCurrent : mPostVolume.mTarget;
    const float gainLeft = moving ? panLeft.mCurrent : panLeft.mTarget;
    const float gainRight = moving ? panRight.mCurrent : panRight.mTarget;
    const float inLeft = left[i];
    const float inRight = right[i];
    float outLeft = inLeft * volume * gainLeft;
    float outRight = inRight * volume * gainRight;
    // The gain that brings this sample just to full scale holds for the
    // samples after it.
    if (autoGain && (outLeft > 32767.0f || outLeft < -32768.0f)) {
      // An input of 40000 with a panning of 1.0 sets the volume to 32767 / 40000, about 0.819. A
      // negative peak is divided by a negative input, so the volume stays positive. The sample
      // that caused it is still too loud and is caught by the clipping below.
      mPostVolume.SetCurrentAndTarget((outLeft > 0.0f ? 32767.0f : -32768.0f) /
                                      (inLeft * gainLeft));
      reduced = true;
    }
    if (autoGain && (outRight > 32767.0f || outRight < -32768.0f)) {
      mPostVolume.SetCurrentAndTarget((outRight > 0.0f ? 32767.0f : -32768.0f) /
                                      (inRight * gainRight));
      reduced = true;
    }
    // Measured after the gains but before clipping, so that the peaks show by how much the signal
    // went over.
    peakLeft = std::max(peakLeft, std::fabs(outLeft));
    peakRight = std::max(peakRight, std::fabs(outRight));
    if (softClipping) {
      outLeft = float(stage.mSoftClipper.Clip(outLeft));
      outRight = float(stage.mSoftClipper.Clip(outRight));
    } else {
      outLeft = std::clamp(outLeft, -32768.0f, 32767.0f);
      outRight = std::clamp(outRight, -32768.0f, 32767.0f);
    }
    left[i] = outLeft;
    right[i] = outRight;
  }
  if (reduced && mpMaster) {
    // Written back once after the loop, not per sample, so that the model's post volume matches
    // the reduced gain.
    mpMaster->mpPostVolume->SetValue(mPostVolume.mTarget);
  }
  if (realPair && mpMaster) {
    // With automatic gain the overshoot of the sample that triggered the reduction is not reported
    // as a peak above full scale.
    if (autoGain) {
      peakLeft = std::min(peakLeft, 32767.0f);
      peakRight = std::min(peakRight, 32767.0f);
    }
    mpMaster->TrackPeaks(peakLeft, peakRight, SampleRate(), frames);
  }
  return false;
}

}  // namespace velmora
