/*
 * Builds the editable side of a stereo delay. The constructor creates one parameter per setting,
 * mostly in left and right pairs, gives several of them converters for their display text and then
 * registers them all. ReadLegacyChunk fills the active flag, delays, feedbacks and send from an
 * older binary layout and leaves sync, pan and mute settings alone. No audio is processed here;
 * the parameters only hold the values.
 */
#include "devices/time_dynamics/DelayDevice.h"

#include "devices/time_dynamics/LineSyncedTime.h"
#include "document/nodes/SerializableProxy.h"
#include "foundation/text/AudioValueConverters.h"
#include "foundation/text/ValueText.h"
#include "model/devices/LegacyChunks.h"

namespace velmora {

namespace {

using TParameter = TFilterDeviceParameter;

// Returns a bare pointer, which each caller stores in a TPtr member straight away.
TParameter* NewDelayParameter(const char16_t* name, float min, float max, float defaultValue,
                              int kind, int centred) {
  return new TParameter(TString(name), TRange<float>{min, max}, defaultValue, kind, centred,
                        TParameter::kDeviceOnly);
}

}  // namespace

TString TDelayDevice::ClassDisplayName() { return TString(u"Delay"); }

TDelayDevice::TDelayDevice() : TEffectDevice(ClassDisplayName(), ClassDisplayName(), TString()) {
  // Computed once so both sides start with the same delay. The argument equals the upper end of
  // the range given to the two delay parameters below.
  const float line = LineLengthMilliseconds(2000.0f);
  constexpr int kContinuous = TParameter::kContinuousParameter;
  mpLDelay = NewDelayParameter(u"L Delay", 1.0f, 2000.0f, line, kContinuous, 0);
  mpRDelay = NewDelayParameter(u"R Delay", 1.0f, 2000.0f, line, kContinuous, 0);
  mpLFeedback = NewDelayParameter(u"L Feedb.", 0.0f, 1.0f, 0.15f, kContinuous, 0);
  mpRFeedback = NewDelayParameter(u"R Feedb.", 0.0f, 1.0f, 0.3f, kContinuous, 0);
  mpTrackSend = NewDelayParameter(u"Send", 0.0f, 127.0f, 127.0f, kContinuous, 0);
  mpLineSync = NewDelayParameter(u"Line Sync", 0.0f, 1.0f, 0.0f, TParameter::kSwitch, 0);
  mpLSetSyncedDelay = new TNonContinuesDeviceParameter(TString(u"Sync L DelayTime"));
  mpRSetSyncedDelay = new TNonContinuesDeviceParameter(TString(u"Sync R DelayTime"));
  mpLTapPan = NewDelayParameter(u"L Output Pan", 0.0f, 1.0f, 0.0f, kContinuous, 1);
  mpRTapPan = NewDelayParameter(u"R Output Pan", 0.0f, 1.0f, 1.0f, kContinuous, 1);
  mpMuteDrySignal = NewDelayParameter(u"Mute Dry", 0.0f, 1.0f, 0.0f, TParameter::kSwitch, 0);
  // With sync on and both offsets at zero, these defaults place the left echo one line and the
  // right echo three lines after the input.
  mpLSyncTime = NewDelayParameter(u"L Sync Time", 0.0f, 255.0f, 1.0f, TParameter::kStepped, 0);
  mpRSyncTime = NewDelayParameter(u"R Sync Time", 0.0f, 255.0f, 3.0f, TParameter::kStepped, 0);
  mpLSyncOffset = NewDelayParameter(u"L Offset", -1.0f, 1.0f, 0.0f, kContinuous, 1);
  mpRSyncOffset = NewDelayParameter(u"R Offset", -1.0f, 1.0f, 0.0f, kContinuous, 1);

  // One converter object serves both sides, so a TPtr holds it until both parameters have been
  // given it.
  TPtr<TValueConverter<float>> pTime(
      new TValueConverter<float>(TRange<float>{1.0f, 2000.0f}, TString(u"ms"), TString(),
                                 TString(u"%.0f"), FloatFormatString()));
  pTime->SetSteps(1.0f, 10.0f);
  // The offset parameters run from -1 to 1 while this converter spans -100 to 100, so a quarter of
  // a line, 0.25, reads as 25 %.
  TPtr<TValueConverter<float>> pOffset(
      new TValueConverter<float>(TRange<float>{-100.0f, 100.0f}, TString(u"%"), TString(),
                                 TString(u"%.0f"), FloatFormatString()));
  pOffset->SetSteps(1.0f, 10.0f);
  mpLDelay->SetValueConverter(pTime.Get());
  mpRDelay->SetValueConverter(pTime.Get());
  mpTrackSend->SetValueConverter(new TVolumeValueConverter(0.0f, 1.0f));
  mpLTapPan->SetValueConverter(new TPanValueConverter());
  mpRTapPan->SetValueConverter(new TPanValueConverter());
  mpLSyncOffset->SetValueConverter(pOffset.Get());
  mpRSyncOffset->SetValueConverter(pOffset.Get());

  // The registered name is separate from the display name: the parameter shown as "L Feedb." is
  // registered as mpLFeedback.
  RegisterParameter(mpLDelay.Get(), u"mpLDelay");
  RegisterParameter(mpRDelay.Get(), u"mpRDelay");
  RegisterParameter(mpLFeedback.Get(), u"mpLFeedback");
  RegisterParameter(mpRFeedback.Get(), u"mpRFeedback");
  RegisterParameter(mpTrackSend.Get(), u"mpTrackSend");
  RegisterParameter(mpLineSync.Get(), u"mpLineSync");
  RegisterParameter(mpLSetSyncedDelay.Get(), u"mpLSetSyncedDelay");
  RegisterParameter(mpRSetSyncedDelay.Get(), u"mpRSetSyncedDelay");
  RegisterParameter(mpLTapPan.Get(), u"mpLTapPan");
  RegisterParameter(mpRTapPan.Get(), u"mpRTapPan");
  RegisterParameter(mpMuteDrySignal.Get(), u"mpMuteDrySignal");
  RegisterParameter(mpLSyncTime.Get(), u"mpLSyncTime");
  RegisterParameter(mpRSyncTime.Get(), u"mpRSyncTime");
  RegisterParameter(mpLSyncOffset.Get(), u"mpLSyncOffset");
  RegisterParameter(mpRSyncOffset.Get(), u"mpRSyncOffset");
  UpdateElementName();
}

TDelayDevice::~TDelayDevice() = default;

// The reads are sequential, so their order is the format and must not change. Everything goes into
// locals first, and the device is touched only after the last read.
void TDelayDevice::ReadLegacyChunk(TFile& file) {
  const bool tagged = ReadAndMatchChunkTag("Delay01", file);
  const uint8_t active = ReadLegacyChunkByte(file);
  const float leftFeedback = ReadLegacyChunkFloat(file);
  const float rightFeedback = ReadLegacyChunkFloat(file);
  float leftDelay = float(ReadLegacyChunkInt(file));
  float rightDelay = float(ReadLegacyChunkInt(file));
  // Without this skip the send would be taken from the bytes of the unused field.
  SkipLegacyChunkBytes(file, 4);
  const float send = float(ReadLegacyChunkInt(file));
  if (!tagged) {
    // Frames at 44100 Hz.
    constexpr float kMsPerFrame = 1000.0f / 44100.0f;
    // For example, 22050 frames become 22050 * 1000 / 44100 = 500 ms. Tagged chunks skip this
    // because their delays are in milliseconds already.
    leftDelay *= kMsPerFrame;
    rightDelay *= kMsPerFrame;
  }
  // Any nonzero byte counts as active.
  SetIsActive(active != 0);
  SetFromLegacyChunk(*mpLDelay, leftDelay);
  SetFromLegacyChunk(*mpRDelay, rightDelay);
  SetFromLegacyChunk(*mpLFeedback, leftFeedback);
  SetFromLegacyChunk(*mpRFeedback, rightFeedback);
  SetFromLegacyChunk(*mpTrackSend, send);
}

}  // namespace velmora
