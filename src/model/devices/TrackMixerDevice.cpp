/*
 * Builds the mixer devices that head the track chains, converts volumes to and from pattern
 * values, reads legacy chunks into the parameters, and keeps the master's meters. The base
 * constructor sets up the parameters shared by all mixers, and the master adds its switches and
 * the tempo parameters. While attached to a song, the master observes the playback engine version
 * and renames two tempo parameters to suit it. The peak and clip state is shared between the audio
 * and GUI roles through relaxed atomics, without a lock.
 */
#include "model/devices/TrackMixerDevice.h"

#include <algorithm>
#include <cmath>

#include "document/nodes/SerializableProxy.h"
#include "foundation/files/File.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/text/ValueText.h"
#include "model/devices/LegacyChunks.h"
#include "model/devices/PlaybackEngineVersions.h"
#include "model/devices/SampleMixerDevice.h"
#include "model/devices/Timeline.h"
#include "model/devices/TrackFilterDeviceChain.h"

namespace velmora {

namespace {

// The pattern value of unity gain, 0xC0.
constexpr int kUnityPatternValue = 192;
constexpr int kMaximumPatternValue = 255;
// Full scale of the engine's samples.
constexpr float kFullScale = 32768.0f;

// The upper end of this range is what the pattern conversions read back as their maximum, so range
// and conversion cannot drift apart.
TTrackVolumeDeviceParameter* NewTrackVolume(const TString& name, int flags) {
  auto* pVolume = new TTrackVolumeDeviceParameter(name, TRange<float>{0.0f, MixerMaximumVolume()});
  SetUpMixerVolume(pVolume, flags);
  return pVolume;
}

// A tempo parameter of the master: offered to meta devices and automation
// only, applied at once, with envelopes of 256 steps.
TFilterDeviceParameter* NewTempoParameter(const char16_t* name, const TRange<float>& range,
                                          float defaultValue, int valueKind,
                                          const TString& displayFormat) {
  auto* pParameter = new TFilterDeviceParameter(TString(name), range, defaultValue, valueKind, 0,
                                                TFilterDeviceParameter::kDeviceOnly);
  pParameter->SetFlags(TFilterDeviceParameter::kMetaDeviceTarget |
                       TFilterDeviceParameter::kAutomatable);
  pParameter->SetAppliesImmediately(1);
  pParameter->SetEnvelopeResolution256();
  pParameter->SetValueConverter(
      new TValueConverter<float>(range, TString(), TString(), displayFormat, FloatFormatString()));
  return pParameter;
}

// Hands the same parameter back so that it can wrap a creation inside an initialiser list. The
// parameter must already have its value converter, as NewTempoParameter gives it.
TFilterDeviceParameter* WithSteps(TFilterDeviceParameter* parameter, float small, float large) {
  parameter->ValueConverter()->SetSteps(small, large);
  return parameter;
}

}  // namespace

// ---- volume

TTrackVolumeDeviceParameter::TTrackVolumeDeviceParameter(const TString& name,
                                                         const TRange<float>& range)
    : TFilterDeviceParameter(name, range, 1.0f, kContinuousParameter, 0, kDeviceOnly) {
  UpdateElementName();
}

// The scale has two linear parts that meet at unity gain: 0 to 1.0 covers 0 to 192, and 1.0 to the
// maximum covers the remaining 63 steps. Fractions are cut off, not rounded. A volume of 0.5 gives
// 96; with a maximum of 1.5, 1.25 lies half way up the second part, 31.5 becomes 31, and the
// result is 223.
int TTrackVolumeDeviceParameter::ToPatternValue(float value) const {
  // Computed from the same float the range ends in, so that +3 dB gives 255.
  const double maximum = Range().mMax;
  const double x = value;
  int patternValue = 0;
  // The lower bound keeps zero and negative volumes away from the logarithm; they fall through and
  // give 0.
  if (x == 1.0 || (x > 1e-12 && 20.0 * std::log10(x) >= 0.0)) {
    // The ratio is capped at 1.0, so a volume above the range still gives 255 and not a value
    // beyond the pattern's limit.
    patternValue = kUnityPatternValue + int(std::min((x - 1.0) / (maximum - 1.0), 1.0) *
                                            (kMaximumPatternValue - kUnityPatternValue));
  } else if (x > 0.0) {
    patternValue = int(x * kUnityPatternValue);
  }
  return patternValue;
}

// Values outside 0 to 255 are clamped first. 96 gives 0.5, 192 gives exactly 1.0 and 255 gives the
// maximum of the range.
float TTrackVolumeDeviceParameter::FromPatternValue(int patternValue) const {
  const int p = std::clamp(patternValue, 0, kMaximumPatternValue);
  if (p < kUnityPatternValue) {
    return float(double(p) / kUnityPatternValue);
  }
  const double maximum = Range().mMax;
  return float(1.0 + double(p - kUnityPatternValue) / (kMaximumPatternValue - kUnityPatternValue) *
                         (maximum - 1.0));
}

// ---- mixer

TTrackMixerDevice::TTrackMixerDevice() : TTrackMixerDevice(TString(u"TrackVolPan")) {}

// The variants come through here with their own type name. The two post parameters are made with
// flags of 0, unlike the panning and volume before them, and only panning, volume and width
// receive a command index below.
TTrackMixerDevice::TTrackMixerDevice(const TString& typeName)
    : TEffectDevice(typeName, TString(), TString()),
      mpPanning(NewMixerPanning(TString(u"Panning"), TFilterDeviceParameter::kDefaultFlags)),
      mpVolume(NewTrackVolume(TString(u"Volume"), TFilterDeviceParameter::kDefaultFlags)),
      mpSurround(new TFilterDeviceParameter(TString(u"Width"), TRange<float>{0.0f, 126.0f}, 0.0f,
                                            TFilterDeviceParameter::kContinuousParameter, 0,
                                            TFilterDeviceParameter::kDeviceOnly)),
      mpPostPanning(NewMixerPanning(TString(u"Post Panning"), 0)),
      mpPostVolume(NewTrackVolume(TString(u"Post Volume"), 0)),
      mSmoothParameterChanges(true) {
  SetCustomName(ExpandProductMacros(TString(u"Mixer")));
  // The on/off switch is not the user's to address, map or automate.
  IsActiveParameter()->SetFlags(0);
  IsActiveParameter()->SetCommandIndex(-1);
  RegisterParameter(mpPanning.Get(), u"mpPanning");
  RegisterParameter(mpVolume.Get(), u"mpVolume");
  RegisterParameter(mpSurround.Get(), u"mpSurround");
  RegisterParameter(mpPostPanning.Get(), u"mpPostPanning");
  RegisterParameter(mpPostVolume.Get(), u"mpPostVolume");
  // The effect commands 0P, 0L and 0W.
  mpPanning->SetCommandIndex(25);
  mpVolume->SetCommandIndex(21);
  mpSurround->SetCommandIndex(32);
  VELMORA_ADD_MEMBER(mSmoothParameterChanges, kMemberStored);
  UpdateElementName();
}

TTrackMixerDevice::~TTrackMixerDevice() = default;

// Does nothing when the mixer sits in no chain or in a chain that is not a track's: the failed
// cast gives null, and the owner lookup accepts null.
void TTrackMixerDevice::SetOwnerTrackState(int state) {
  const auto* pChain = dynamic_cast<const TTrackFilterDeviceChain*>(
      TFilterDeviceContainer::FindOwnerDeviceContainer(this));
  if (TTrack* pTrack = TTrackFilterDeviceChain::FindOwnerSequencerTrack(pChain)) {
    // A state the track does not know is refused there.
    pTrack->SetTrackState(state);
  }
}

// Two layouts are read. The tagged one holds panning, volume, width and state in a fixed order;
// the other starts directly with panning and volume and may add a tagged width and a tagged mute
// state. The second begins right after a failed tag match, so that match must leave the read
// position where it was.
void TTrackMixerDevice::ReadLegacyChunk(TFile& file) {
  // Each value is applied as soon as it was read, so that a stream ending
  // early keeps what came before.
  if (ReadAndMatchChunkTag("TrackDevice00", file)) {
    SetFromLegacyChunk(*mpPanning, ReadLegacyChunkFloat(file));
    SetFromLegacyChunk(*mpVolume, ReadLegacyChunkFloat(file));
    int32_t width = 0;
    file.ReadInt32(width);
    SetFromLegacyChunk(*mpSurround, float(width));
    int32_t state = 0;
    file.ReadInt32(state);
    // This layout stores the track's state number itself, so it is passed on unchanged.
    SetOwnerTrackState(state);
    return;
  }
  SetFromLegacyChunk(*mpPanning, ReadLegacyChunkFloat(file));
  SetFromLegacyChunk(*mpVolume, ReadLegacyChunkFloat(file));
  if (ReadAndMatchChunkTag("SurroundWidth", file)) {
    int32_t width = 0;
    file.ReadInt32(width);
    SetFromLegacyChunk(*mpSurround, float(width));
  }
  if (ReadAndMatchChunkTag("MuteState", file)) {
    // Here the byte is only a yes or no: any nonzero value sets state 1, "Off", and zero sets
    // state 0, "Active". State 2 does not come from this layout.
    SetOwnerTrackState(ReadLegacyChunkByte(file) != 0 ? 1 : 0);
  }
}

// ---- variants

TSendTrackMixerDevice::TSendTrackMixerDevice() : TTrackMixerDevice(TString(u"SendTrackVolPan")) {}

TGroupTrackMixerDevice::TGroupTrackMixerDevice()
    : TSendTrackMixerDevice(TString(u"GroupTrackVolPan")) {
  UpdateElementName();
}

TMasterTrackMixerDevice::TMasterTrackMixerDevice()
    : TTrackMixerDevice(TString(u"MasterTrackVolPan")),
      mAutoDcCorrection(false),
      mSoftClipping(false),
      mAutoGain(false),
      mpBpmAutomator(NewTempoParameter(u"BPM", TRange<float>{32.0f, 999.0f}, 120.0f,
                                       TFilterDeviceParameter::kContinuousParameter,
                                       DefaultFloatDisplayFormat())),
      mpLpbAutomator(
          WithSteps(NewTempoParameter(u"LPB", TRange<float>{1.0f, 256.0f}, 4.0f,
                                      TFilterDeviceParameter::kStepped, TString(u"%.0f")),
                    1.0f, 10.0f)),
      mpTplAutomator(
          WithSteps(NewTempoParameter(u"TPL", TRange<float>{1.0f, 16.0f}, 12.0f,
                                      TFilterDeviceParameter::kStepped, TString(u"%.0f")),
                    1.0f, 1.0f)) {
  SetCustomName(ExpandProductMacros(TString(u"Mixer & Transport")));
  VELMORA_ADD_MEMBER(mAutoDcCorrection, kMemberStored);
  VELMORA_ADD_MEMBER(mSoftClipping, kMemberStored);
  VELMORA_ADD_MEMBER(mAutoGain, kMemberStored);
  RegisterParameter(mpBpmAutomator.Get(), u"mpBpmAutomator");
  RegisterParameter(mpLpbAutomator.Get(), u"mpLpbAutomator");
  RegisterParameter(mpTplAutomator.Get(), u"mpTplAutomator");
  // Repeated although the base constructor made the same call: at that time the object was not yet
  // a TMasterTrackMixerDevice.
  UpdateElementName();
  // Added last, when the parameters and switches above are all in place.
  mAutoGain.AddObserver(this, &TMasterTrackMixerDevice::AutoGainChanged);
}

// The body runs before the members are destroyed, so the call comes while the switches and the
// observed version pointer still exist.
TMasterTrackMixerDevice::~TMasterTrackMixerDevice() { DetachAll(); }

// Compares addresses, not names, so the BPM parameter of another master mixer does not count.
bool TMasterTrackMixerDevice::IsTempoParameter(const TFilterDeviceParameter* parameter) const {
  return parameter && (parameter == mpBpmAutomator.Get() || parameter == mpLpbAutomator.Get() ||
                       parameter == mpTplAutomator.Get());
}

void TMasterTrackMixerDevice::AttachedToDocumentRoot(TDocumentRoot* root) {
  TTrackMixerDevice::AttachedToDocumentRoot(root);
  // Any earlier observation ends first, so that a move to another document does not leave the
  // handler on the old song's version. A root that is no song, or a song without a version, leaves
  // nothing observed.
  StopObservingEngineVersion();
  TTimelineSong* pSong = dynamic_cast<TTimelineSong*>(root);
  TObservableBaseType<int>* pVersion = pSong ? pSong->PlaybackEngineVersionObservable() : nullptr;
  if (pVersion) {
    pVersion->AddObserver(this, &TMasterTrackMixerDevice::EngineVersionChanged);
    mObservedEngineVersion = pVersion;
  }
}

void TMasterTrackMixerDevice::DetachedFromDocumentRoot(TDocumentRoot* formerRoot) {
  TTrackMixerDevice::DetachedFromDocumentRoot(formerRoot);
  StopObservingEngineVersion();
}

// Can be called again without effect: the pointer is cleared at the end, and the observer is
// removed only if it is still registered.
void TMasterTrackMixerDevice::StopObservingEngineVersion() {
  const TObserverDelegate handler(this, &TMasterTrackMixerDevice::EngineVersionChanged);
  TObservable* pVersion = mObservedEngineVersion.Get();
  if (pVersion && pVersion->HasObserver(handler)) {
    pVersion->RemoveObserver(handler);
  }
  mObservedEngineVersion = nullptr;
}

void TMasterTrackMixerDevice::EngineVersionChanged(TObservable* sender, TNotificationKind kind) {
  const auto* pVersion = dynamic_cast<const TObservableBaseType<int>*>(sender);
  // Notifications of other kinds, such as those sent before a change, are ignored, since the names
  // must follow the new value.
  if (kind != kNotifyAfterChange || !pVersion) {
    return;
  }
  // Older engines had a speed instead of lines per beat, and no ticks per
  // line.
  const bool older = pVersion->Value() < kEngineVersionNewTiming;
  // Only the displayed names change; the values and ranges of both parameters stay as they are.
  mpLpbAutomator->DisplayNameObservable().SetValue(TString(older ? u"Speed" : u"LPB"));
  mpTplAutomator->DisplayNameObservable().SetValue(TString(older ? u"(void)" : u"TPL"));
}

void TMasterTrackMixerDevice::AutoGainChanged(TObservable* /*sender*/, TNotificationKind kind) {
  // Only switching the gain on clears the meters, so that they show what happens from then on.
  // Switching it off leaves them alone.
  if (kind == kNotifyAfterChange && mAutoGain.Value()) {
    ResetClipIndicator();
    ResetPeaks();
  }
}

// ---- meters

void TMasterTrackMixerDevice::TrackPeaks(float leftPeak, float rightPeak, int sampleRate,
                                         int frames) {
  // The Audio role is the only writer of the growing peaks; a reset from
  // the GUI role in between may be overtaken by one block's peak.
  if (leftPeak > mLeftPeak.load(std::memory_order_relaxed)) {
    mLeftPeak.store(leftPeak, std::memory_order_relaxed);
  }
  if (rightPeak > mRightPeak.load(std::memory_order_relaxed)) {
    mRightPeak.store(rightPeak, std::memory_order_relaxed);
  }
  // A peak of exactly full scale does not count as clipping. Each clipped block restarts the hold
  // at half a second's worth of frames and returns before the countdown. At 44100 Hz the hold is
  // 22050 frames; with blocks of 512, 43 quiet blocks leave 34 frames and the 44th clears the
  // indicator.
  if (leftPeak > kFullScale || rightPeak > kFullScale) {
    mClipped.store(true, std::memory_order_relaxed);
    mClipHoldCounter.store(sampleRate / 2, std::memory_order_relaxed);
    return;
  }
  // The subtraction is done in 64 bits so that it cannot overflow. With no hold running the
  // counter is 0, and an ordinary block simply stores the cleared state again.
  const int64_t left = int64_t(mClipHoldCounter.load(std::memory_order_relaxed)) - frames;
  if (left <= 0) {
    mClipHoldCounter.store(0, std::memory_order_relaxed);
    mClipped.store(false, std::memory_order_relaxed);
  } else {
    mClipHoldCounter.store(int32_t(left), std::memory_order_relaxed);
  }
}

// Clears the flag as well as the counter, so the indicator goes out even when no further block
// arrives to count the hold down.
void TMasterTrackMixerDevice::ResetClipIndicator() {
  mClipHoldCounter.store(0, std::memory_order_relaxed);
  mClipped.store(false, std::memory_order_relaxed);
}

// From zero, the next block with a positive peak sets the new maximum; between resets the peaks
// only grow.
void TMasterTrackMixerDevice::ResetPeaks() {
  mLeftPeak.store(0.0f, std::memory_order_relaxed);
  mRightPeak.store(0.0f, std::memory_order_relaxed);
}

}  // namespace velmora
