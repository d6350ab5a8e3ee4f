/*
 * Runs a preamp, an equaliser and a cabinet convolution on scaled copies of the input and mixes
 * the result with the input itself. Process cuts a block into pieces that fit the work buffers,
 * and ProcessPiece runs the three stages in the order the routing selects. Convolvers and
 * equalisers depend on the sample rate, so SampleRateChanged prepares them anew; it has to run
 * before any band handler, which calls the equalisers. Model changes arrive through observers that
 * store values, set ramp targets or update the filters.
 */
#include "devices/modulation_character/CabinetSimulatorDspDevice.h"

#include <cmath>

#include "audio_io/BufferOperations.h"
#include "devices/modulation_character/CharacterMath.h"
#include "dsp/library/BufferRoutines.h"
#include "dsp/library/SimpleResampler.h"

namespace velmora {

namespace {

using TCabinetModel = TCabinetSimulatorDevice;

constexpr int32_t kConvolverBlock = 64;
// The stages of each routing, in processing order.
constexpr int32_t kRoutingStages[TCabinetModel::kRoutingCount][3] = {
    {0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};

// The curve at a scaled input: the ends beyond the table (and for no
// number, the first entry), linear between entries.
double PreampCurveAt(double v) {
  if (!(v > 0.0)) return kPreampCurve[0];
  if (v >= double(kPreampCurveLength - 1)) return kPreampCurve[kPreampCurveLength - 1];
  // v is below the last index here, so k + 1 stays inside the table. For v = 2.25 the result is
  // 0.75 of entry 2 plus 0.25 of entry 3.
  const int32_t k = int32_t(v);
  const double f = v - double(k);
  return (1.0 - f) * kPreampCurve[k] + f * kPreampCurve[k + 1];
}

}  // namespace

TCabinetSimulatorDspDevice::TCabinetSimulatorDspDevice(TCabinetSimulatorDevice* device)
    : TDspDevice(device, 2), mpModel(device) {
  SetTailLength(64);
  // Creates the equalisers and loads the convolvers before the observers below are attached. The
  // call after it sizes the work buffers, without which Process returns at once.
  SampleRateChanged(SampleRate());
  BlockSizeChanged(BlockSize());
  RegisterRamp(&mGain, 3);
  RegisterRamp(&mDry, 3);
  RegisterRamp(&mWet, 3);
  TCabinetModel& model = *mpModel;
  for (TFilterDeviceParameter* pParameter :
       {model.mpCabinet.Get(), model.mpDistortion.Get(), model.mpRouting.Get(), model.mpDry.Get(),
        model.mpWet.Get()}) {
    pParameter->AudioValueObservable().AddObserver(this,
                                                   &TCabinetSimulatorDspDevice::OnParameterChanged);
  }
  model.mStereo.AddObserver(this, &TCabinetSimulatorDspDevice::OnOptionChanged);
  for (int band = 0; band < TCabinetModel::kBandCount; ++band) {
    model.mGains[band]->AudioValueObservable().AddObserver(
        this, &TCabinetSimulatorDspDevice::OnParameterChanged);
    model.mFrequencies[band].AddObserver(this, &TCabinetSimulatorDspDevice::OnOptionChanged);
    model.mBandWidths[band].AddObserver(this, &TCabinetSimulatorDspDevice::OnOptionChanged);
  }
  ApplyBands();
}

TCabinetSimulatorDspDevice::~TCabinetSimulatorDspDevice() = default;

void TCabinetSimulatorDspDevice::OnParameterChanged(TObservable* sender, TNotificationKind kind) {
  float value = 0.0f;
  const TFilterDeviceParameter* pParameter = DeliveredParameter(sender, kind, value);
  if (!pParameter) {
    return;
  }
  const TCabinetModel& model = *mpModel;
  if (pParameter == model.mpCabinet.Get()) {
    SelectCabinet(CabinetIndexOf(value));
  } else if (pParameter == model.mpDistortion.Get()) {
    mGain.SetTarget(value);
  } else if (pParameter == model.mpDry.Get()) {
    mDry.SetTarget(value);
  } else if (pParameter == model.mpWet.Get()) {
    mWet.SetTarget(value);
  } else if (pParameter == model.mpRouting.Get()) {
    const int32_t routing = SaturatedRound(value);
    // A routing outside the six orders falls back to row 0, so it cannot index past the stage
    // table.
    mRouting = routing < 0 || routing >= TCabinetModel::kRoutingCount ? 0 : routing;
  } else {
    for (int band = 0; band < TCabinetModel::kBandCount; ++band) {
      if (pParameter == model.mGains[band].Get()) {
        mBandGains[band] = value;
        mpEqualizerLeft->SetGains(mBandGains);
        mpEqualizerRight->SetGains(mBandGains);
      }
    }
  }
}

void TCabinetSimulatorDspDevice::OnOptionChanged(TObservable* sender, TNotificationKind kind) {
  if (!IsValueDelivery(kind)) {
    return;
  }
  TCabinetModel& model = *mpModel;
  if (sender == &model.mStereo) {
    mStereo = model.mStereo.Value();
    return;
  }
  for (int band = 0; band < TCabinetModel::kBandCount; ++band) {
    if (sender == &model.mFrequencies[band]) {
      const float frequency = model.mFrequencies[band].Value();
      // A NaN or infinite value is ignored and the band keeps its last finite frequency; the
      // widths are treated the same way. The setters take the whole array, so the other bands are
      // passed again unchanged.
      if (std::isfinite(frequency)) mBandFrequencies[band] = frequency;
      mpEqualizerLeft->SetFrequencies(mBandFrequencies);
      mpEqualizerRight->SetFrequencies(mBandFrequencies);
    } else if (sender == &model.mBandWidths[band]) {
      const float width = model.mBandWidths[band].Value();
      if (std::isfinite(width)) mBandWidths[band] = width;
      mpEqualizerLeft->SetBandwidths(mBandWidths);
      mpEqualizerRight->SetBandwidths(mBandWidths);
    }
  }
}

void TCabinetSimulatorDspDevice::SelectCabinet(int32_t cabinet) {
  if (cabinet == mCabinet) {
    return;
  }
  mCabinet = cabinet;
  // Only the selected cabinet's pair is run, so this one may still hold sound from its last use.
  // The reset keeps that from being heard after the switch.
  mConvolvers[cabinet][0].Reset();
  mConvolvers[cabinet][1].Reset();
  SetTailLength(mImpulseLengths[cabinet] + kConvolverBlock);
}

void TCabinetSimulatorDspDevice::PrepareImpulses() {
  const float rate = float(SampleRate());
  for (int32_t cabinet = 0; cabinet < kCabinetCount; ++cabinet) {
    const TCabinetRecord& record = kCabinetRecords[cabinet];
    const float ratio = rate / float(record.mSampleRate);
    // At a higher rate the convolution sums over more samples, so the gain falls in proportion: an
    // impulse stored at 44100 and used at 88200 has ratio 2, about twice the samples and half the
    // gain.
    const float gain = record.mGain * 44100.0f / rate;
    auto prepare = [&](const float* samples, int32_t frames) {
      if (frames == 0) {
        return;
      }
      for (int32_t channel = 0; channel < 2; ++channel) {
        mConvolvers[cabinet][channel].SetImpulse(kConvolverBlock, kConvolverBlock, kConvolverBlock,
                                                 samples, frames, channel, gain);
      }
      mImpulseLengths[cabinet] = frames;
      mImpulseGains[cabinet] = gain;
    };
    if (ratio == 1.0f) {
      prepare(record.mpSamples, record.mFrames);
    } else {
      TSimpleResampler resampler(ratio);
      resampler.Process(record.mpSamples, record.mFrames);
      prepare(resampler.Output(), resampler.OutputLength());
    }
  }
  SetTailLength(mImpulseLengths[mCabinet] + kConvolverBlock);
}

// The filters are made for one rate, so a new rate replaces them. Their constructor receives
// frequencies and widths but no gains, which is why ApplyBands has to follow.
void TCabinetSimulatorDspDevice::BuildEqualizers() {
  const float rate = float(SampleRate());
  mpEqualizerLeft =
      new TMultiBandFilter(mBandFrequencies, mBandWidths, TCabinetModel::kBandCount, rate);
  mpEqualizerRight =
      new TMultiBandFilter(mBandFrequencies, mBandWidths, TCabinetModel::kBandCount, rate);
}

void TCabinetSimulatorDspDevice::ApplyBands() {
  for (TMultiBandFilter* pEqualizer : {mpEqualizerLeft.Get(), mpEqualizerRight.Get()}) {
    pEqualizer->SetGains(mBandGains);
    pEqualizer->SetFrequencies(mBandFrequencies);
    pEqualizer->SetBandwidths(mBandWidths);
  }
}

// The helpers read SampleRate() and not the argument, so the base class must already report the
// new rate when this is called.
void TCabinetSimulatorDspDevice::SampleRateChanged(int32_t rate) {
  PrepareImpulses();
  BuildEqualizers();
  ApplyBands();
}

void TCabinetSimulatorDspDevice::BlockSizeChanged(int32_t frames) {
  for (TFloats* pBuffer : {&mWorkLeft, &mWorkRight, &mCabinetLeft, &mCabinetRight}) {
    pBuffer->SetSize(frames > 0 ? frames : 0);
  }
}

void TCabinetSimulatorDspDevice::Reset() {
  for (TPartitionedConvolver(&pair)[2] : mConvolvers) {
    pair[0].Reset();
    pair[1].Reset();
  }
  mpEqualizerLeft->Reset();
  mpEqualizerRight->Reset();
}

// Snaps the equalisers' ramps so that bands changed while the device slept do not glide in. The
// convolvers are left alone; clearing them is the work of Reset.
void TCabinetSimulatorDspDevice::Waking() {
  mpEqualizerLeft->SnapRamps();
  mpEqualizerRight->SnapRamps();
}

void TCabinetSimulatorDspDevice::PlaybackStarted(double position) { Waking(); }

void TCabinetSimulatorDspDevice::Process(float* left, float* right, int32_t frames) {
  const int32_t piece = mWorkLeft.Size();
  if (piece <= 0) {
    return;
  }
  // With work buffers of 512, a call for 1200 frames runs as 512, 512 and 176. Filters, convolvers
  // and ramps carry their state from piece to piece.
  for (int32_t start = 0; start < frames; start += piece) {
    ProcessPiece(left + start, right + start, frames - start < piece ? frames - start : piece);
  }
}

void TCabinetSimulatorDspDevice::ProcessPiece(float* left, float* right, int32_t frames) {
  // A sample of 32767 becomes 1.25 in the work buffers. The mix below multiplies by 32767 alone,
  // so the factor 1.25 stays in the wet signal. The stages touch only the copies, which leaves
  // left and right intact for the dry part.
  ScaleStereoFloatBuffers(left, right, mWorkLeft.Data(), mWorkRight.Data(), frames,
                          float(1.25 / 32767.0));
  for (const int32_t stage : kRoutingStages[mRouting]) {
    if (stage == kPreamp) {
      RunPreamp(frames);
    } else if (stage == kEqualizer) {
      RunEqualizer(frames);
    } else {
      RunCabinet(frames);
    }
  }
  const float factor = DspSampleRateFactor();
  const bool mixMoves = !mWet.IsSettled(factor) || !mDry.IsSettled(factor);
  float wet = mWet.mTarget;
  float dry = mDry.mTarget;
  const float* pWorkLeft = mWorkLeft.Data();
  const float* pWorkRight = mWorkRight.Data();
  for (int32_t i = 0; i < frames; ++i) {
    if (mixMoves) {
      mWet.Advance(factor * mWet.mStep);
      mDry.Advance(factor * mDry.mStep);
      wet = mWet.mCurrent;
      dry = mDry.mCurrent;
    }
    left[i] = wet * 32767.0f * pWorkLeft[i] + dry * left[i];
    right[i] = wet * 32767.0f * pWorkRight[i] + dry * right[i];
  }
}

void TCabinetSimulatorDspDevice::RunPreamp(int32_t frames) {
  const float factor = DspSampleRateFactor();
  const bool moving = !mGain.IsSettled(factor);
  // u drives the signal into the curve and t lowers the result as the drive grows: gain 0 gives u
  // = 1 and t = 1, gain 0.5 gives 16 and about 0.39, gain 1 gives 81 and about 0.27.
  auto drive = [](float gain, float& u, float& t) {
    u = powf(2.0f * gain + 1.0f, 4.0f);
    t = 0.85f / powf(u, 0.45f) + 0.15f;
  };
  float u = 1.0f;
  float t = 1.0f;
  drive(mGain.mTarget, u, t);
  float* const channels[2] = {mWorkLeft.Data(), mWorkRight.Data()};
  for (int32_t i = 0; i < frames; ++i) {
    if (moving) {
      mGain.Advance(factor * mGain.mStep);
      drive(mGain.mCurrent, u, t);
    }
    for (float* pChannel : channels) {
      // Silence lands on the curve's centre entry. At u = 1 an input of 1.25 lies 1377.5 entries
      // away from it; more drive pushes further out, until PreampCurveAt holds the end value.
      const double v = double(float(u * pChannel[i])) * 1102.0 + double(kPreampCurveCentre);
      pChannel[i] = float(PreampCurveAt(v)) * t;
    }
  }
}

// Works in place, with one filter for each channel because a filter keeps the history of the
// signal it has processed.
void TCabinetSimulatorDspDevice::RunEqualizer(int32_t frames) {
  mpEqualizerLeft->Process(mWorkLeft.Data(), frames);
  mpEqualizerRight->Process(mWorkRight.Data(), frames);
}

void TCabinetSimulatorDspDevice::RunCabinet(int32_t frames) {
  TPartitionedConvolver(&pair)[2] = mConvolvers[mCabinet];
  pair[0].Process(mWorkLeft.Data(), mCabinetLeft.Data(), frames);
  // The convolvers write to buffers of their own, and the result is copied back because the next
  // stage and the mix read the work buffers. With stereo off, the left result goes to both
  // channels and the right input is dropped.
  if (mStereo) {
    pair[1].Process(mWorkRight.Data(), mCabinetRight.Data(), frames);
    CopyStereoFloatBuffers(mCabinetLeft.Data(), mCabinetRight.Data(), mWorkLeft.Data(),
                           mWorkRight.Data(), frames);
  } else {
    CopyFloatBuffer(mCabinetLeft.Data(), mWorkLeft.Data(), frames);
    CopyFloatBuffer(mCabinetLeft.Data(), mWorkRight.Data(), frames);
  }
}

}  // namespace velmora
