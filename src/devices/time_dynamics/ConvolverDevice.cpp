/*
 * Holds a convolution reverb's settings and its impulse response, and loads that impulse from an
 * audio file or from the document. The samples live in two forms: byte bags that are written with
 * the document, and an immediate float buffer that is handed to observers. Loading a file fills
 * both, while opening a document fills the bags first and LoadingEnds builds the buffer from them.
 * Each new buffer goes out through Publish, so the bags and the sample rate must be set before
 * that call.
 */
#include "devices/time_dynamics/ConvolverDevice.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "document/nodes/SerializableProxy.h"
#include "files/audio/AudioFile.h"
#include "foundation/files/Directory.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/system/Log.h"
#include "foundation/system/Messages.h"
#include "foundation/text/AudioValueConverters.h"
#include "foundation/text/Exceptions.h"
#include "foundation/text/ValueText.h"

namespace velmora {

namespace {

// 3 dB and -6 dB.
constexpr float kConvolverMaxGain = 1.4125375f;
constexpr float kConvolverDefaultGain = 0.5011872f;
// A full-scale sample becomes 0.5.
constexpr float kImpulseScale = 1.0f / 65536.0f;

// ln(0.5) / ln(1/3): the exponent that puts a factor of 1 at the middle.
double ResampleCurve() { return std::log(0.5) / std::log(1.0 / 3.0); }

TString NoImpulseName() { return ExpandProductMacros(TString(u"No impulse loaded")); }

TFilterDeviceParameter* NewConvolverParameter(const char16_t* name, float min, float max,
                                              float defaultValue, int centred = 0) {
  return new TFilterDeviceParameter(TString(name), TRange<float>{min, max}, defaultValue,
                                    TFilterDeviceParameter::kContinuousParameter, centred,
                                    TFilterDeviceParameter::kDeviceOnly);
}

TValueConverter<float>* NewPercentConverter(float min, float max) {
  return new TValueConverter<float>(TRange<float>{min, max}, TString(u"%"), TString(),
                                    DefaultFloatDisplayFormat(), FloatFormatString());
}

}  // namespace

// ---- resample converter

TConvolverResampleValueConverter::TConvolverResampleValueConverter()
    : TValueConverter<float>(TRange<float>{0.5f, 2.0f}, TString(u"x"), TString(),
                             DefaultFloatDisplayFormat(), FloatFormatString()) {
  SetSteps(0.001f, 0.01f);
}

TString TConvolverResampleValueConverter::ToString(float value,
                                                   const TRange<float>& /*range*/) const {
  // Undoes the curve used in FromString: value is raised to 1 / k, with k about 0.631. The middle
  // value 0.5 becomes 1/3 and reads 0.5 + 1.5 / 3 = 1.000x, while 0 and 1 read 0.500x and 2.000x.
  const double k = ResampleCurve();
  double x = value;
  // Zero skips the logarithm, which would be minus infinity, and reads as the lowest factor.
  if (x > 0.0 && k != 1.0) {
    x = std::exp(std::log(x) / k);
  }
  return FloatToString(float(0.5 + 1.5 * x), TString(u"%.3f")) + mUnit;
}

bool TConvolverResampleValueConverter::FromString(float& value, const TString& text,
                                                  const TRange<float>& /*range*/) const {
  float factor = 0.0f;
  if (!StringToFloat(factor, text, TString(u"%f"))) {
    return false;
  }
  // Written as a negated comparison so that NaN also lands here and gives 0.
  if (!(factor >= 0.5f)) {
    value = 0.0f;
  } else if (factor > 2.0f) {
    value = 1.0f;
  } else {
    const double k = ResampleCurve();
    // The factor is first spread over 0 .. 1 and then bent: 1 gives 1/3, which the exponent turns
    // into 0.5. Without the curve, an unchanged length would sit a third of the way up.
    double e = (double(factor) - 0.5) * 2.0 / 3.0;
    if (k != 1.0) e = std::pow(e, k);
    value = float(e);
  }
  return true;
}

// ---- impulse

TConvolverDevice::TImpulseBuffer::TImpulseBuffer(const float* left, const float* right,
                                                 int32_t frames, int32_t sampleRate)
    : mSampleRate(sampleRate) {
  // This is how an empty impulse is made: with no left channel or no frames nothing is allocated
  // or copied.
  if (!left || frames <= 0) {
    return;
  }
  try {
    mLeft.SetSize(frames);
    // The samples are copied, so a caller may pass temporary arrays and free them afterwards.
    std::memcpy(mLeft.Data(), left, size_t(frames) * sizeof(float));
    mChannelCount = 1;
    if (right) {
      mRight.SetSize(frames);
      std::memcpy(mRight.Data(), right, size_t(frames) * sizeof(float));
      mChannelCount = 2;
    }
  } catch (const TOutOfMemoryException&) {
    // Both channels are dropped, even if the left one had been filled, so a failed allocation
    // leaves an empty impulse and not half of a stereo one. The exception ends here and the caller
    // gets a usable object.
    mLeft.Empty();
    mRight.Empty();
    mChannelCount = 0;
    TLog::Log("Convolver", "Out of memory while allocating a temp impulse buffer!");
  }
}

// ---- device

TString TConvolverDevice::ClassDisplayName() { return TString(u"Convolver"); }

TConvolverDevice::TConvolverDevice()
    : TEffectDevice(ClassDisplayName(), ClassDisplayName(), ClassDisplayName()),
      mpGain(NewConvolverParameter(u"Gain", 0.0f, kConvolverMaxGain, kConvolverDefaultGain)),
      mpStart(NewConvolverParameter(u"Start", 0.0f, 1.0f, 0.0f)),
      mpLength(NewConvolverParameter(u"Length", 0.01f, 1.0f, 1.0f)),
      mpResample(NewConvolverParameter(u"Resample", 0.0f, 1.0f, 0.5f, 1)),
      mpPreDelay(NewConvolverParameter(u"Predelay", 0.0f, 500.0f, 0.0f)),
      mpColor(NewConvolverParameter(u"Color", 0.0f, 1.0f, 0.5f, 1)),
      mpDry(NewConvolverParameter(u"Dry Mix", 0.0f, 1.0f, 1.0f)),
      mpWet(NewConvolverParameter(u"Wet Mix", 0.0f, 1.0f, 0.25f)),
      mStereo(true),
      mpImpulseDataLeft(new TDocumentByteBag()),
      mpImpulseDataRight(new TDocumentByteBag()),
      mImpulseDataSampleRate(0),
      mSampleName(NoImpulseName()),
      mSampleDirectoryPath(ExpandProductMacros(TString())),
      mpImpulse(new TImpulseBuffer(nullptr, nullptr, 0, 0)) {
  mpGain->SetValueConverter(new TVolumeValueConverter(0.0f, kConvolverMaxGain));
  // The text's range differs from the parameter's: the full 0 .. 1 of Start reads as 0 .. 50 %,
  // and below, Color's default of 0.5 reads as 0 % on a scale of -100 .. 100.
  mpStart->SetValueConverter(NewPercentConverter(0.0f, 50.0f));
  mpLength->SetValueConverter(NewPercentConverter(0.0f, 100.0f));
  mpResample->SetValueConverter(new TConvolverResampleValueConverter());
  TValueConverter<float>* pPreDelay =
      new TValueConverter<float>(TRange<float>{0.0f, 500.0f}, TString(u"ms"), TString(),
                                 TString(u"%.0f"), FloatFormatString());
  pPreDelay->SetSteps(1.0f, 10.0f);
  mpPreDelay->SetValueConverter(pPreDelay);
  mpColor->SetValueConverter(NewPercentConverter(-100.0f, 100.0f));
  // A change of these rebuilds the impulse: no pattern commands, links,
  // MIDI mappings or automation while playing.
  for (TFilterDeviceParameter* pParameter :
       {mpGain.Get(), mpStart.Get(), mpLength.Get(), mpResample.Get()}) {
    pParameter->SetFlags(0);
  }
  RegisterParameter(mpGain.Get(), u"mpGain");
  RegisterParameter(mpStart.Get(), u"mpStart");
  RegisterParameter(mpLength.Get(), u"mpLength");
  RegisterParameter(mpResample.Get(), u"mpResample");
  RegisterParameter(mpPreDelay.Get(), u"mpPreDelay");
  RegisterParameter(mpColor.Get(), u"mpColor");
  RegisterParameter(mpDry.Get(), u"mpDry");
  RegisterParameter(mpWet.Get(), u"mpWet");
  constexpr int kFlags = kMemberWritten | kMemberUndoable;
  VELMORA_ADD_MEMBER(mStereo, kFlags);
  // The sample data itself is stored and undoable, so reopening a document rebuilds the impulse
  // without the original audio file.
  AddChildNode(mpImpulseDataLeft.Get(), MemberElementName(u"mImpulseDataLeft"), kFlags);
  AddChildNode(mpImpulseDataRight.Get(), MemberElementName(u"mImpulseDataRight"), kFlags);
  VELMORA_ADD_MEMBER(mImpulseDataSampleRate, kFlags);
  VELMORA_ADD_MEMBER(mSampleName, kFlags);
  VELMORA_ADD_MEMBER(mSampleDirectoryPath, kFlags);
  ObserveParameterValue(mStereo);
  ObserveParameterValue(mSampleName);
  ObserveParameterValue(mSampleDirectoryPath);
  UpdateElementName();
}

TConvolverDevice::~TConvolverDevice() = default;

// A counter rather than a flag, so overlapping loads can nest: each call with true needs one with
// false. It is atomic, so calls from different threads do not lose a count.
void TConvolverDevice::SetImpulseLoading(bool loading) {
  if (loading) {
    mLoadingCount.fetch_add(1);
  } else {
    mLoadingCount.fetch_sub(1);
  }
}

void TConvolverDevice::Publish(TImpulseBuffer* impulse) {
  // The new buffer is in place before observers hear of it, so one that looks at the device finds
  // the same buffer as the one in the notification. The device takes hold of the pointer here,
  // which lets callers pass a newly made object.
  mpImpulse = impulse;
  if (mImpulseChanged.HasObservers()) {
    TPtr<TImpulseBufferChangedObservable> pShot(new TImpulseBufferChangedObservable(impulse));
    pShot->FireAfter(mImpulseChanged);
  }
}

bool TConvolverDevice::LoadImpulseFromFile(const TString& path) {
  // Shows the message and returns false, so each failing check below can leave with a single
  // return.
  const auto refuse = [&path] {
    ShowMessage(
        TString::Format(TString(u"The given file is either not a valid audio sample file or "
                                u"failed to load: '%s'"),
                        path),
        kErrorMessage);
    return false;
  };
  TString error;
  // An impulse of more channels (surround, B-format) plays its first two.
  TPtr<TAudioFile> pFile = OpenAudioFile(path, error, TExtraChannels::kDropBeyondTwo);
  if (!pFile || !pFile->InnermostStream()) {
    return refuse();
  }
  const int64_t fileFrames = pFile->InnermostNumFrames();
  // Caps the count at two; a count of 0 passes through and is refused by the check below.
  const int32_t channels = pFile->InnermostNumChannels() < 3 ? pFile->InnermostNumChannels() : 2;
  // The limit keeps the byte count within 32 bits: 536870911 frames of 4 bytes are 2147483644,
  // just under the largest int32_t.
  if (fileFrames < 0 || fileFrames > int64_t(INT32_MAX / 4) || channels < 1) {
    return refuse();
  }
  const int32_t frames = int32_t(fileFrames);
  // Read whole before anything is replaced, so a failed read keeps the
  // impulse and the document together.
  std::vector<float> samples[2];
  TAudioChannels targets(channels);
  // The spare element keeps the arrays non-empty, so a file with no frames still has valid
  // pointers to read into.
  for (int32_t c = 0; c < channels; ++c) samples[c].assign(size_t(frames) + 1, 0.0f);
  int32_t read = 0;
  try {
    while (read < frames) {
      // A read may return fewer frames than asked for, so the targets move on to the first
      // unfilled frame each time.
      for (int32_t c = 0; c < channels; ++c) targets[c] = samples[c].data() + read;
      const int got = pFile->InnermostStream()->ReadFramesConverted(targets, frames - read);
      if (got <= 0) break;
      read += got;
    }
  } catch (const TReadableException&) {
    // Since frames is never negative, -1 cannot equal it, and an exception takes the same refusal
    // below as a file that ends early.
    read = -1;
  }
  if (read != frames) {
    return refuse();
  }
  // Scaled once, before the samples go to both the bags and the buffer. ImpulseFromBags therefore
  // must not scale again, or a reopened document would sound quieter than the loaded file.
  for (int32_t c = 0; c < channels; ++c) {
    for (int32_t i = 0; i < frames; ++i) samples[c][size_t(i)] *= kImpulseScale;
  }
  const int32_t bytes = frames * int32_t(sizeof(float));
  mpImpulseDataLeft->SetData(frames > 0 ? samples[0].data() : nullptr, bytes);
  // A mono file empties the right bag. Otherwise the right channel of an earlier stereo impulse
  // would stay in the document and could be paired with the new left one.
  mpImpulseDataRight->SetData(channels == 2 && frames > 0 ? samples[1].data() : nullptr,
                              channels == 2 ? bytes : 0);
  mImpulseDataSampleRate = pFile->InnermostSampleRate();
  Publish(new TImpulseBuffer(frames > 0 ? samples[0].data() : nullptr,
                             channels == 2 ? samples[1].data() : nullptr, frames,
                             pFile->InnermostSampleRate()));
  mSampleName = ExtractFileName(path);
  mSampleDirectoryPath = ExtractDirectory(path).Path();
  pFile->Close();
  return true;
}

// The empty buffer goes in first, so code that reacts to the member changes below no longer finds
// the old samples. Publish comes last, when the document's values are cleared as well.
void TConvolverDevice::ClearImpulse() {
  TPtr<TImpulseBuffer> pEmpty(new TImpulseBuffer(nullptr, nullptr, 0, 0));
  mpImpulse = pEmpty;
  mImpulseDataSampleRate = 0;
  mpImpulseDataLeft->SetData(nullptr, 0);
  mpImpulseDataRight->SetData(nullptr, 0);
  mSampleName = NoImpulseName();
  mSampleDirectoryPath = ExpandProductMacros(TString());
  Publish(pEmpty.Get());
}

void TConvolverDevice::ResetOptions() {
  mStereo = true;
  ClearImpulse();
}

TConvolverDevice::TImpulseBuffer* TConvolverDevice::ImpulseFromBags() const {
  const int32_t frames = mpImpulseDataLeft->Size() / int32_t(sizeof(float));
  // Equal sizes mean stereo, as a mono impulse leaves the right bag empty. Two empty bags are also
  // equal, but then frames is 0 and null pointers are passed on.
  const bool stereo = mpImpulseDataRight->Size() == mpImpulseDataLeft->Size();
  // The bags' bytes need not be aligned for floats: copied through memcpy.
  std::vector<float> left(size_t(frames) + 1);
  std::vector<float> right(stereo ? size_t(frames) + 1 : 0);
  if (frames > 0) {
    std::memcpy(left.data(), mpImpulseDataLeft->Data(), size_t(frames) * sizeof(float));
    if (stereo) {
      std::memcpy(right.data(), mpImpulseDataRight->Data(), size_t(frames) * sizeof(float));
    }
  }
  // The constructor copies from the vectors, which end with this call. The caller receives a new
  // object and has to take hold of it, as Publish does.
  return new TImpulseBuffer(frames > 0 ? left.data() : nullptr,
                            stereo && frames > 0 ? right.data() : nullptr, frames,
                            mImpulseDataSampleRate.Value());
}

void TConvolverDevice::LoadingEnds(bool success) {
  // The base class finishes first; the buffer is then built from the bags and the rate that
  // loading has filled in.
  TEffectDevice::LoadingEnds(success);
  // Fewer than four bytes do not hold one sample and count as no impulse.
  if (mpImpulseDataLeft->Size() >= int(sizeof(float))) {
    // This covers a document without samples opened over a device that still holds some. If the
    // device is already empty, observers are not notified.
    Publish(ImpulseFromBags());
  } else if (mpImpulse->Frames() > 0) {
    Publish(new TImpulseBuffer(nullptr, nullptr, 0, 0));
  }
}

}  // namespace velmora
