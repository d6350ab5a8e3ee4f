/*
 * Steps a waveform's phase once per tick and writes the scaled result into the parameter that link
 * 0 points to. The model half holds the parameters, the custom envelope and the options. The audio
 * half observes them and keeps its own copies, which the tick then reads. A tick first runs any
 * reset that is due, then evaluates the waveform, writes the value and moves the phase on, so a
 * reset shapes the value of the very tick it lands on. The frequency converter applies the same
 * timing rule as the tick, which keeps the shown cycle length equal to the played one.
 */
#include "devices/registry/meta/LfoDevice.h"

#include <algorithm>
#include <cmath>

#include "audio_io/SampleConversion.h"
#include "document/nodes/SerializableProxy.h"
#include "foundation/text/ValueText.h"
#include "model/devices/LegacyChunks.h"
#include "model/devices/ParameterConverters.h"
#include "model/devices/PlaybackEngineVersions.h"
#include "model/song/GlobalSongData.h"
#include "model/song/VelmoraSong.h"
#include "player/engine/PlayerEngine.h"
#include "player/engine/devices/PlayerDspDeviceChain.h"

namespace velmora {

namespace {

constexpr int kLfoOptionFlags = kMemberWritten | kMemberUndoable;
constexpr TRange<float> kLfoFrequencyRange{0.000001f, 60.0f};

// The song's ticks per line and whether the engine counts the phase at 6
// ticks per line (version 3 on); 6 and true without an engine. The song's
// own values first: the engine takes a change a block later, after the
// editors were told of it and redrew their texts.
void LfoEngineTiming(int32_t& ticksPerLine, bool& newTiming) {
  const TVelmoraSong* pSong = CurrentSong();
  if (TGlobalSongData* pData = pSong ? pSong->GlobalSongData() : nullptr) {
    const int32_t ticks = pData->TicksPerLine().Value();
    // Both conversions divide by the tick count, so a zero or negative value is replaced here.
    ticksPerLine = ticks > 0 ? ticks : 6;
    newTiming = pData->PlaybackEngineVersion().Value() >= kEngineVersionNewTiming;
    return;
  }
  const TPlayerEngine* pEngine = TPlayerEngine::Instance();
  ticksPerLine = pEngine && pEngine->TicksPerLine() > 0 ? pEngine->TicksPerLine() : 6;
  newTiming = !pEngine || pEngine->UsesNewTiming();
}

// Builds the three continuous parameters. Offset is the one that passes bipolar as 1, its range
// being centred on 0.
TFilterDeviceParameter* NewLfoParameter(const char16_t* name, const TRange<float>& range,
                                        float defaultValue, int bipolar) {
  auto* pParameter = new TFilterDeviceParameter(TString(name), range, defaultValue,
                                                TFilterDeviceParameter::kContinuousParameter,
                                                bipolar, TFilterDeviceParameter::kDeviceOnly);
  pParameter->SetAppliesImmediately(1);
  return pParameter;
}

// The order must match TWaveform: a name's index is the value of the Type parameter.
TList<TString> LfoWaveformNames() {
  TList<TString> names;
  for (const char16_t* pName : {u"Sin", u"Saw", u"Pulse", u"Random", u"Custom"}) {
    names.Append(TString(pName));
  }
  return names;
}

// The "Points" rendering of the custom shape at a whole position: the last
// point at or before it, the position kept between the first point and the
// last one before the length; false without such points.
bool SteppedEnvelopeValue(const TEnvelopeData& data, int32_t position, float& value) {
  const TEnvelopePointList& points = data.Points();
  if (points.Count() == 0) {
    return false;
  }
  // A lone point holds at every position, even when it lies at or past the length.
  if (points.Count() == 1) {
    value = points[0].mValue;
    return true;
  }
  // Counts the points before the length. With points at 0 and 63 and length 64 that is 2, so
  // positions are clamped to 0 .. 63.
  const int drawn = LowerBoundPointByTime(points, std::max(1, data.Length()));
  if (drawn == 0) {
    return false;
  }
  const int32_t clamped = std::clamp(position, points[0].mTime, points[drawn - 1].mTime);
  value = EnvelopeValueAt(points, data.Length(), TEnvelope::kPoints, clamped, 0.0f);
  return true;
}

}  // namespace

// ---- frequency text

TLfoDeviceTpcConverter::TLfoDeviceTpcConverter()
    : TValueConverter<float>(TRange<float>{0.00036f, 21600.0f}, TString(u"LPC"), TString(),
                             DefaultFloatDisplayFormat(), TString(u"%g")) {
  SetSteps(10.0f, 40.0f);
}

TString TLfoDeviceTpcConverter::ToString(float value, const TRange<float>& range) const {
  // Written as a negated test so that NaN also ends up as INF instead of reaching the division.
  if (!(value > range.mMin)) {
    return mPrefix + TString(u"INF ") + mUnit;
  }
  int32_t ticks = 6;
  bool newTiming = true;
  LfoEngineTiming(ticks, newTiming);
  // Lines per degree of phase. A step of 0.9375 at 6 ticks per line gives 1 / 0.9375 / 6 = 0.1778.
  // Under the new timing the factor below cancels the song's ticks and leaves the fixed 6.
  double cycles = 1.0 / double(value) / ticks;
  if (newTiming) {
    cycles = cycles * ticks / 6.0;
  }
  // Both ends of the display range are 360 times those of the Frequency range, so this linear map
  // amounts to a multiplication by 360: 0.1778 becomes 64 lines.
  const double lines = (cycles - range.mMin) * (double(mDisplayRange.mMax) - mDisplayRange.mMin) /
                           (double(range.mMax) - range.mMin) +
                       mDisplayRange.mMin;
  // Fewer decimals as the number grows, to keep about four digits: 64.00, 128.0, 1000.
  const char16_t* pFormat = lines >= 1000.0  ? u"%.0f"
                            : lines >= 100.0 ? u"%.1f"
                            : lines >= 10.0  ? u"%.2f"
                                             : u"%.3f";
  TString text = mPrefix + FormatDoubleValue(lines, TString(pFormat));
  AppendUnit(text);
  return text;
}

// The inverse of ToString. Text with INF in it gives the slowest step, and text without a finite
// number returns false and leaves value untouched.
bool TLfoDeviceTpcConverter::FromString(float& value, const TString& text,
                                        const TRange<float>& range) const {
  if (text.ContainsNoCase(TString(u"INF"))) {
    value = range.mMin;
    return true;
  }
  TString number = text;
  if (!mPrefix.IsEmpty()) {
    number.RemoveFirstNoCase(mPrefix);
  }
  float lines = 0.0f;
  if (ScanFormatted(number, TString(u"%f"), lines) != 1 || !std::isfinite(lines)) {
    return false;
  }
  const double cycles = (double(range.mMax) - range.mMin) * (double(lines) - mDisplayRange.mMin) /
                            (double(mDisplayRange.mMax) - mDisplayRange.mMin) +
                        range.mMin;
  // No cycle at all would be an endless step: the fastest one stands in.
  if (!(cycles > 0.0)) {
    value = range.mMax;
    return true;
  }
  int32_t ticks = 6;
  bool newTiming = true;
  LfoEngineTiming(ticks, newTiming);
  // For 64 lines cycles is 64 / 360 = 0.1778, and 1 / 0.1778 / 6 gives back the step 0.9375. Under
  // the old timing at 12 ticks it is half that, 0.46875.
  double step = 1.0 / cycles / ticks;
  if (newTiming) {
    step = step * ticks / 6.0;
  }
  value = float(step);
  return true;
}

// ---- model

TString TLfoDevice::ClassDisplayName() { return TString(u"*LFO"); }

TLfoDevice::TLfoDevice()
    : TMetaDevice(ClassDisplayName(), TString(), TString(), 1),
      mpAmplitude(NewLfoParameter(u"Amplitude", TRange<float>{0.0f, 1.0f}, 0.5f, 0)),
      mpOffset(NewLfoParameter(u"Offset", TRange<float>{-0.5f, 0.5f}, 0.0f, 1)),
      mpFrequency(NewLfoParameter(u"Frequency", kLfoFrequencyRange, 1.0f, 0)),
      mpType(new TFilterDeviceParameter(TString(u"Type"), TRange<float>{0.0f, 4.0f}, 0.0f,
                                        TFilterDeviceParameter::kStepped, 0,
                                        TFilterDeviceParameter::kDeviceOnly)),
      mpReset(new TNonContinuesDeviceParameter(TString(u"Reset"))),
      mpCustomEnvelope(new TEnvelope()),
      mCustomEnvelopeOneShot(false),
      mUseAdjustedEnvelopeLength(true) {
  auto* pConverter = new TLfoDeviceTpcConverter();
  mpFrequency->SetValueConverter(pConverter);
  // The default is worked out from 64 lines per cycle rather than written as a step, because the
  // step depends on the timing in force when the device is made.
  float frequency = 1.0f;
  pConverter->FromString(frequency, TString(u"64"), kLfoFrequencyRange);
  mpFrequency->SetDefaultValue(frequency);
  mpFrequency->SetValue(frequency);
  mpType->SetAppliesImmediately(1);
  mpType->SetValueConverter(new TEnumValueConverter<float>(LfoWaveformNames()));
  mpReset->SetAppliesImmediately(1);
  mpCustomEnvelope->PlayModeObservable().SetEnumValue(TEnvelope::kLinear);
  mpCustomEnvelope->LengthObservable() = 64;
  // A ramp from 0 to 1 whose last point sits at length - 1. With the adjusted length of 63 a full
  // cycle ends exactly on that point.
  mpCustomEnvelope->AddPoint(0, 0.0f);
  mpCustomEnvelope->AddPoint(63, 1.0f);

  AddDestTrackParameter();
  AddDestEffectParameter();
  AddDestParameterParameter();
  RegisterParameter(mpAmplitude.Get(), u"mpAmplitude");
  RegisterParameter(mpOffset.Get(), u"mpOffset");
  RegisterParameter(mpFrequency.Get(), u"mpFrequency");
  RegisterParameter(mpType.Get(), u"mpType");
  RegisterParameter(mpReset.Get(), u"mpReset");
  AddChildNode(mpCustomEnvelope.Get(), MemberElementName(u"mpCustomEnvelope"), kLfoOptionFlags);
  VELMORA_ADD_MEMBER(mCustomEnvelopeOneShot, kLfoOptionFlags);
  VELMORA_ADD_MEMBER(mUseAdjustedEnvelopeLength, kMemberWritten);
  UpdateShortName();
  UpdateElementName();
}

TLfoDevice::~TLfoDevice() = default;

void TLfoDevice::UpdateShortName() {
  SetShortName(TString(u"*LFO>") + Link(0).DestinationDescription());
}

// The reads follow the record's byte order, so they must not be rearranged. A record without the
// tag has no active byte and leaves the active state as it is.
void TLfoDevice::ReadLegacyChunk(TFile& file) {
  if (ReadAndMatchChunkTag("LFO01", file)) {
    SetIsActive(ReadLegacyChunkByte(file) != 0);
  }
  const int32_t effect = ReadLegacyChunkInt(file);
  const int32_t parameter = ReadLegacyChunkInt(file);
  const float amplitude = ReadLegacyChunkFloat(file);
  const float offset = ReadLegacyChunkFloat(file);
  const float frequency = ReadLegacyChunkFloat(file);
  const int32_t type = ReadLegacyChunkInt(file);
  Link(0).TrackParameter().SetValue(-1.0f);
  Link(0).EffectParameter().SetValue(float(effect));
  Link(0).ParameterParameter().SetValue(float(parameter));
  SetFromLegacyChunk(*mpAmplitude, amplitude);
  SetFromLegacyChunk(*mpOffset, offset);
  SetFromLegacyChunk(*mpFrequency, frequency);
  SetFromLegacyChunk(*mpType, float(type));
  // Old records play the custom shape over its full length, not length - 1.
  mUseAdjustedEnvelopeLength = false;
}

// ---- audio side

TLfoMetaDspDevice::TLfoMetaDspDevice(TLfoDevice* device)
    : TMetaDspDevice(device, 3), mpModel(device), mpTicks(new TCommandScheduler()) {
  // Half ticks, odd inside a tick: a reset d ticks ahead is due at the
  // even time where that tick starts.
  mpTicks->AdvanceTo(1);
  if (!mpModel) {
    return;
  }
  {
    // Start from a snapshot of the envelope as it is now; later ones come with its change events.
    TEnvelopePointList points;
    mpModel->mpCustomEnvelope->CopyPointsTo(points);
    mpCustom = new TEnvelopeData(mpModel->mpCustomEnvelope->PlayMode(),
                                 mpModel->mpCustomEnvelope->ValueQuantum(),
                                 mpModel->mpCustomEnvelope->Length(), points);
  }
  for (TFilterDeviceParameter* pParameter :
       {mpModel->mpAmplitude.Get(), mpModel->mpOffset.Get(), mpModel->mpFrequency.Get(),
        mpModel->mpType.Get(), mpModel->mpReset.Get()}) {
    pParameter->AudioValueObservable().AddObserver(this, &TLfoMetaDspDevice::OnParameterChanged);
  }
  for (TObservableBaseType<bool>* pOption :
       {&mpModel->mCustomEnvelopeOneShot, &mpModel->mUseAdjustedEnvelopeLength}) {
    pOption->AddObserver(this, &TLfoMetaDspDevice::OnOptionChanged);
  }
  mpModel->mpCustomEnvelope->ContentChangedObservable().AddObserver(
      this, &TLfoMetaDspDevice::OnEnvelopeChanged);
}

// Waiting resets hold a bare pointer to this device, so they are dropped before it goes.
TLfoMetaDspDevice::~TLfoMetaDspDevice() { mpTicks->Clear(); }

void TLfoMetaDspDevice::OnParameterChanged(TObservable* sender, TNotificationKind kind) {
  float value = 0.0f;
  const TFilterDeviceParameter* pParameter = DeliveredParameter(sender, kind, value);
  if (!pParameter) {
    return;
  }
  if (pParameter == mpModel->mpAmplitude.Get()) {
    mAmplitude = value;
  } else if (pParameter == mpModel->mpOffset.Get()) {
    mOffset = value;
  } else if (pParameter == mpModel->mpFrequency.Get()) {
    mFrequency = value;
  } else if (pParameter == mpModel->mpType.Get()) {
    // Rounds to the nearest waveform, as the value arrives as a float.
    mType = int32_t(value + 0.5f);
  } else if (pParameter == mpModel->mpReset.Get()) {
    TakeReset(value);
  }
}

void TLfoMetaDspDevice::OnOptionChanged(TObservable* sender, TNotificationKind kind) {
  if (!IsValueDelivery(kind)) {
    return;
  }
  if (sender == &mpModel->mCustomEnvelopeOneShot) {
    mOneShot = mpModel->mCustomEnvelopeOneShot.Value();
  } else if (sender == &mpModel->mUseAdjustedEnvelopeLength) {
    mUseAdjustedLength = mpModel->mUseAdjustedEnvelopeLength.Value();
  }
}

void TLfoMetaDspDevice::OnEnvelopeChanged(TObservable* sender, TNotificationKind kind) {
  if (kind != kNotifyAfterChange) {
    return;
  }
  // The snapshot never changes: the audio side plays it as it is.
  if (const auto* pEvent = dynamic_cast<TEnvelopeContentChangedObservable*>(sender)) {
    if (pEvent->Data()) {
      mpCustom = pEvent->Data();
    }
  }
}

int32_t TLfoMetaDspDevice::TicksPerLine() const {
  const int32_t ticks = Engine() ? Engine()->TicksPerLine() : 0;
  return ticks > 0 ? ticks : 6;
}

// Turns a Reset value into a phase jump, at once or at the tick where the change is due. A value
// of -1 means no reset, which also covers the -1 written back at the end.
void TLfoMetaDspDevice::TakeReset(float value) {
  if (std::fabs(value + 1.0f) <= 0.0001f) {
    return;
  }
  const int32_t reset = std::clamp(int32_t(value + 0.5f), 0, 255);
  // The chain's change delay, back in 256ths of a line, then in ticks.
  int32_t ticks = 0;
  const double framesPerLine = Engine() ? Engine()->FramesPerLine() : 0.0;
  if (framesPerLine > 0.0) {
    // Rounding matters because the next division truncates. With 6000 frames per line and 6 ticks,
    // a delay of 1000 frames is 42.67, rounded to 43, and 43 * 6 / 256 gives tick 1; 42 would give
    // tick 0.
    const auto lineDelay = int32_t(std::lround(ChainChangeDelay() * 256.0 / framesPerLine));
    ticks = lineDelay * TicksPerLine() / 256;
  }
  if (ticks < 1) {
    ResetPhase(reset);
  } else {
    TPtr<TCommand> pCommand(new TLfoDeviceResetAutomationCommand(this, reset));
    if (pCommand) {
      // The scheduler rests on odd times between ticks. For 1 tick ahead at time 1 the command is
      // due at 2, and the next TickStarted runs it while advancing to 3.
      mpTicks->Schedule(pCommand.Get(), 2 * ticks - 1);
    }
  }
  // Back to none, so that the same value triggers again.
  mpModel->mpReset->SetValue(-1.0f);
}

void TLfoMetaDspDevice::ResetPhase(int32_t value) {
  mPhase = double(value) / 256.0 * 360.0;
  // At least 90, so the next random evaluation draws a new value at once. The part above 90
  // carries the phase over: a reset to 32 is 45 degrees, and the following draw comes that much
  // sooner.
  mRandomAccumulator = mPhase + 90.0;
  mpModel->SetDisplayedPhase(float(mPhase));
}

void TLfoDeviceResetAutomationCommand::Execute() {
  // A device that has left its chain ignores a reset that was still waiting.
  if (mpDspDevice->Chain()) {
    mpDspDevice->ResetPhase(mValue);
  }
}

// Finds the envelope position for the phase and maps its value from 0 .. 1 to -1 .. 1. With length
// 63, phase 180 is position 31.5; the default ramp gives 0.5 there, which becomes 0. False means
// there is nothing to play.
bool TLfoMetaDspDevice::CustomValue(float& value) const {
  if (!mpCustom) {
    return false;
  }
  const TEnvelopeData& data = *mpCustom;
  int32_t length = data.Length();
  if (mUseAdjustedLength &&
      (data.PlayMode() == TEnvelope::kLinear || data.PlayMode() == TEnvelope::kCurve)) {
    length -= 1;
  }
  int32_t index = 0;
  float fraction = 0.0f;
  if (length >= 1) {
    const double position = mPhase / (360.0 / length);
    const auto whole = int64_t(position);
    // A one-shot holds at phase 360, where the index equals the length; the modulo would throw it
    // back to the start.
    index = int32_t(mOneShot ? whole : whole % length);
    fraction = float(std::fmod(position, 1.0));
    // A fraction just below 1 can round up to 1 as a float, so it is carried into the index.
    if (fraction == 1.0f) {
      index += 1;
      fraction = 0.0f;
    }
  }
  float v = -1.0f;
  // An adjusted length of 0, from an envelope of length 1, has no span to interpolate and takes
  // the stepped path. The length + 1 passed here keeps the end position, index == length, inside
  // the envelope.
  if (data.PlayMode() != TEnvelope::kPoints && length != 0) {
    v = EnvelopeValueAt(data.Points(), length + 1, data.PlayMode(), index, fraction);
    if (v == -1.0f) {
      return false;
    }
  } else if (!SteppedEnvelopeValue(data, index, v)) {
    return false;
  }
  value = (v - 0.5f) * 2.0f;
  return true;
}

// Call it once per tick: the random waveform moves its accumulator on with each call. Saw runs
// from -1 at 0 degrees through 0 at 180, and pulse is low in the first half. Custom reads the
// unwrapped phase, so that a one-shot can rest at 360.
bool TLfoMetaDspDevice::Evaluate(float& value) {
  const double p = std::fmod(mPhase, 360.0);
  switch (mType) {
    case TLfoDevice::kSin: value = float(std::sin(2.0 * M_PI * p / 360.0)); return true;
    case TLfoDevice::kSaw: value = float(p / 180.0 - 1.0); return true;
    case TLfoDevice::kPulse: value = p >= 180.0 ? 1.0f : -1.0f; return true;
    case TLfoDevice::kRandom:
      mRandomAccumulator += mFrequency;
      if (mRandomAccumulator >= 90.0) {
        mRandomValue = float(SharedRandomDraw() * 2.0 - 1.0);
        mRandomAccumulator = std::fmod(mRandomAccumulator, 90.0);
      }
      value = mRandomValue;
      return true;
    case TLfoDevice::kCustom: return CustomValue(value);
    default: return false;
  }
}

void TLfoMetaDspDevice::TickStarted() {
  // Runs even while the device is inactive, so that waiting resets keep their time. It must come
  // before Evaluate for a reset to count in this tick.
  mpTicks->AdvanceTo(mpTicks->CurrentTime() + 2);
  if (!mpModel || !IsEffectivelyActive()) {
    if (mpModel) {
      mpModel->SetDisplayedPhase(0.0f);
    }
    return;
  }
  float wave = 0.0f;
  if (Evaluate(wave)) {
    const float meter = std::clamp((wave + 1.0f) * 0.5f, 0.0f, 1.0f);
    // Amplitude scales around the middle and the offset then shifts. With amplitude 0.5 and offset
    // 0 a full wave covers 0.25 .. 0.75. The meter above shows the wave before both.
    float out = (wave * mAmplitude + 1.0f) * 0.5f + mOffset;
    out = std::isfinite(out) ? std::clamp(out, 0.0f, 1.0f) : 0.0f;
    SetDestinationValue(out, ChainChangeDelay(), 0);
    mpModel->Link(0).SetInputLevel(meter);
    mpModel->Link(0).SetOutputLevel(out);
  }
  if (Engine() && !Engine()->UsesNewTiming()) {
    mPhase += mFrequency;
  } else {
    // At 12 ticks per line a step of 0.9375 moves 0.46875 per tick, or 5.625 degrees per line,
    // which is 64 lines per cycle just as at 6 ticks.
    mPhase += double(mFrequency) * 6.0 / TicksPerLine();
  }
  // A custom one-shot stops at the end of its cycle until a reset moves the phase back; everything
  // else wraps and keeps the overshoot, so the cycle length does not drift.
  if (mOneShot && mType == TLfoDevice::kCustom) {
    if (mPhase > 360.0) {
      mPhase = 360.0;
    }
  } else if (mPhase >= 360.0) {
    mPhase = std::fmod(mPhase, 360.0);
  }
  mpModel->SetDisplayedPhase(float(mPhase));
}

}  // namespace velmora
