/*
 * Builds the LFO and the fader of a modulation set. Except for the LFO's dephase, their parameters
 * store a position from 0 to 1, which the attached converter turns into a frequency, a time or a
 * level. Switching the tempo sync takes two steps in a fixed order: the observer attaches the
 * other converters, then ConvertTimeParameters rewrites the stored positions so that they stand
 * for the same time as before, within the limits.
 */
#include <algorithm>

#include "foundation/text/ValueText.h"
#include "model/instrument/SampleModulationDevices.h"

namespace velmora {

namespace {

const TRange<float> kUnitRange{0.0f, 1.0f};
constexpr float kLfoMinHz = 1.0f / 512.0f;
constexpr float kLfoMaxHz = 20.0f;
// Hz * 21600 / (256 * BPM) at 120 BPM.
constexpr float kSyncedPerHzAt120 = 21600.0f / 30720.0f;

TSampleModulationDeviceParameter* NewUnitParameter(const char16_t* name, float defaultValue) {
  return new TSampleModulationDeviceParameter(TString(name), kUnitRange, defaultValue,
                                              TFilterDeviceParameter::kContinuousParameter, 0);
}

TPtr<TValueConverter<float>> NewHzConverter() {
  return new TLogarithmicValueConverter<float>({kLfoMinHz, kLfoMaxHz}, TString(u"Hz"), TString(),
                                               TString(u"%.3g"), FloatFormatString());
}

}  // namespace

// ---- LFO

const char* const TSampleLfoModulationDevice::kModeNames[4] = {"Sin", "Saw", "Pulse", "Random"};

float TSampleLfoModulationDevice::HzToBeatFrequency(float hz, float beatsPerMinute) {
  // At 120 BPM, 2 Hz becomes 2 * 21600 / 30720 = 1.40625, and BeatFrequencyToHz turns that back
  // into 2. Without a tempo the number passes unchanged, which also avoids a division by zero.
  return beatsPerMinute > 0.0f ? hz * 21600.0f / (beatsPerMinute * 256.0f) : hz;
}

float TSampleLfoModulationDevice::BeatFrequencyToHz(float frequency, float beatsPerMinute) {
  return beatsPerMinute > 0.0f ? frequency * 256.0f * beatsPerMinute / 21600.0f : frequency;
}

float TSampleLfoModulationDevice::DefaultFrequency() {
  // Worked out from 2 Hz rather than written as a position, so the default stays at 2 Hz if the Hz
  // limits change.
  return NewHzConverter()->FromDisplayValue(2.0f, kUnitRange);
}

// The synced limits match the unsynced ones at 120 BPM: 4096 / 256 is 16 beats, or 8000 ms, and
// the frequency limits are scaled by 0.703125. At another tempo the two spans differ.
TSampleLfoModulationDevice::TSampleLfoModulationDevice()
    : TSampleModulationDeviceWithState(TString(u"LFO"), TString(u"LFO")),
      mpHzConverter(NewHzConverter()),
      mpSyncedFrequencyConverter(new TSampleModulationFrequencyBeatsConverter(
          {kLfoMinHz * kSyncedPerHzAt120, kLfoMaxHz * kSyncedPerHzAt120})),
      mpMsConverter(new TSampleModulationMsConverter({0.0f, 8000.0f})),
      mpBeatsConverter(new TSampleModulationBeatsConverter({0.0f, 4096.0f})),
      mpFrequency(NewUnitParameter(u"Frequency", DefaultFrequency())),
      mpAmplitude(NewUnitParameter(u"Amplitude", 0.5f)),
      mpDephase(new TSampleModulationDeviceParameter(
          TString(u"Dephase"), {0.0f, 360.0f}, 0.0f, TFilterDeviceParameter::kContinuousParameter,
          0, NewModulationPlainConverter({0.0f, 360.0f}, TString(u"\u00B0")))),
      mpDelay(NewUnitParameter(u"Delay", 0.0f)) {
  mpAmplitude->SetValueConverter(NewModulationPlainConverter(kUnitRange));
  VELMORA_ADD_MEMBER(mMode, kMemberStored);
  RegisterParameter(mpFrequency.Get(), u"mpFrequency");
  RegisterParameter(mpAmplitude.Get(), u"mpAmplitude");
  RegisterParameter(mpDephase.Get(), u"mpDephase");
  RegisterParameter(mpDelay.Get(), u"mpDelay");
  ObserveParameterValue(mMode);
  UpdateElementName();
  // OnTempoSyncedChanged acts on kNotifyAfterChange alone, so the first converters have to be
  // attached by hand.
  UpdateConverters();
  TempoSynced().AddObserver(this, &TSampleLfoModulationDevice::OnTempoSyncedChanged);
}

// The observed flag belongs to the base class and outlives the converters, so the observer has to
// go before the members do.
TSampleLfoModulationDevice::~TSampleLfoModulationDevice() { DetachAll(); }

void TSampleLfoModulationDevice::UpdateConverters() {
  const bool synced = TempoSynced().Value();
  mpFrequency->SetValueConverter(synced ? mpSyncedFrequencyConverter : mpHzConverter);
  mpDelay->SetValueConverter(synced ? mpBeatsConverter : mpMsConverter);
}

void TSampleLfoModulationDevice::OnTempoSyncedChanged(TObservable* /*sender*/,
                                                      TNotificationKind kind) {
  if (kind == kNotifyAfterChange) {
    UpdateConverters();
  }
}

float TSampleLfoModulationDevice::FrequencyValue() const {
  // In Hz, or in the synced converter's unit when synced, so a caller has to look at TempoSynced()
  // as well.
  return mpFrequency->ValueConverter()->ToDisplayValue(mpFrequency->Value(), mpFrequency->Range());
}

float TSampleLfoModulationDevice::DelayTimeValue() const {
  return mpDelay->ValueConverter()->ToDisplayValue(mpDelay->Value(), mpDelay->Range());
}

// The flag already has its new value while the position is still on the old scale, so the old
// converter reads and the new one writes. Both are named outright because the one attached to the
// parameter has changed by now. Running this without a switch would misread the position.
void TSampleLfoModulationDevice::ConvertTimeParameters() {
  const float tempo = SongBeatsPerMinute();
  const TRange<float>& range = mpFrequency->Range();
  float frequency;
  if (TempoSynced().Value()) {
    const float hz = mpHzConverter->ToDisplayValue(mpFrequency->Value(), range);
    frequency = mpSyncedFrequencyConverter->FromDisplayValue(HzToBeatFrequency(hz, tempo), range);
  } else {
    const float synced = mpSyncedFrequencyConverter->ToDisplayValue(mpFrequency->Value(), range);
    frequency = mpHzConverter->FromDisplayValue(BeatFrequencyToHz(synced, tempo), range);
  }
  // At 60 BPM, 20 Hz becomes 28.125, twice the synced limit of 14.0625, so a fast LFO can be cut
  // to the end of the range here.
  mpFrequency->SetValue(std::clamp(frequency, range.mMin, range.mMax));
  ConvertModulationTimes(*this, {mpDelay.Get()}, *mpMsConverter, *mpBeatsConverter);
}

void TSampleLfoModulationDevice::TargetAssigned(int /*target*/) {
  // Applies to whatever target is given. TSampleModulationDevice::ResetOptions calls this last, so
  // these values replace the multiply and unipolar it has just set.
  Operator().SetEnumValue(TInstrumentTypes::TModulationOperator::kAdd);
  Bipolar() = true;
}

void TSampleLfoModulationDevice::ResetOptions() {
  TSampleModulationDeviceWithState::ResetOptions();
  mMode.SetEnumValue(TMode::kSin);
}

// ---- fader

const char* const TSampleFaderModulationDevice::kScalingNames[5] = {
    "Log Fast", "Log Slow", "Linear", "Exp Slow", "Exp Fast"};

// The start value of mpDuration is taken from mpMsConverter, so the converter must be declared
// before it in the class: members are initialised in declaration order, whatever this list says.
// The time limits again meet at 120 BPM, where 16384 / 256 = 64 beats last 32000 ms.
TSampleFaderModulationDevice::TSampleFaderModulationDevice()
    : TSampleModulationDevice(TString(u"Fader"), TString(u"Fader")),
      mpMsConverter(new TSampleModulationMsConverter({0.0f, 32000.0f})),
      mpBeatsConverter(new TSampleModulationBeatsConverter({0.0f, 16384.0f})),
      mpFrom(NewUnitParameter(u"From", 1.0f)),
      mpTo(NewUnitParameter(u"To", 0.0f)),
      mpDuration(
          NewUnitParameter(u"Duration", mpMsConverter->FromDisplayValue(1000.0f, kUnitRange))),
      mpDelay(NewUnitParameter(u"Delay", 0.0f)) {
  VELMORA_ADD_MEMBER(mScaling, kMemberStored);
  RegisterParameter(mpFrom.Get(), u"mpFrom");
  RegisterParameter(mpTo.Get(), u"mpTo");
  RegisterParameter(mpDuration.Get(), u"mpDuration");
  RegisterParameter(mpDelay.Get(), u"mpDelay");
  ObserveParameterValue(mScaling);
  UpdateElementName();
  UpdateTimeConverters();
  Bipolar().AddObserver(this, &TSampleFaderModulationDevice::OnBipolarChanged);
  TempoSynced().AddObserver(this, &TSampleFaderModulationDevice::OnTempoSyncedChanged);
}

TSampleFaderModulationDevice::~TSampleFaderModulationDevice() { DetachAll(); }

const TPtr<TValueConverter<float>>& TSampleFaderModulationDevice::TimeConverter() const {
  return const_cast<TSampleFaderModulationDevice*>(this)->TempoSynced().Value() ? mpBeatsConverter
                                                                                : mpMsConverter;
}

void TSampleFaderModulationDevice::UpdateTimeConverters() {
  mpDuration->SetValueConverter(TimeConverter());
  mpDelay->SetValueConverter(TimeConverter());
}

void TSampleFaderModulationDevice::OnBipolarChanged(TObservable* /*sender*/,
                                                    TNotificationKind kind) {
  // Handles kNotifyAttached too, unlike the tempo handler. The stored From and To keep their
  // positions, so a change of polarity alters the levels they show.
  if (kind == kNotifyAttached || kind == kNotifyAfterChange) {
    const TRange<float> shown = Bipolar().Value() ? TRange<float>{-1.0f, 1.0f} : kUnitRange;
    mpFrom->SetValueConverter(NewModulationPlainConverter(shown));
    mpTo->SetValueConverter(NewModulationPlainConverter(shown));
  }
}

void TSampleFaderModulationDevice::OnTempoSyncedChanged(TObservable* /*sender*/,
                                                        TNotificationKind kind) {
  if (kind == kNotifyAfterChange) {
    UpdateTimeConverters();
  }
}

float TSampleFaderModulationDevice::DurationTimeValue() const {
  return TimeConverter()->ToDisplayValue(mpDuration->Value(), mpDuration->Range());
}

float TSampleFaderModulationDevice::DelayTimeValue() const {
  return TimeConverter()->ToDisplayValue(mpDelay->Value(), mpDelay->Range());
}

void TSampleFaderModulationDevice::ConvertTimeParameters() {
  ConvertModulationTimes(*this, {mpDuration.Get(), mpDelay.Get()}, *mpMsConverter,
                         *mpBeatsConverter);
}

void TSampleFaderModulationDevice::ResetOptions() {
  // The base switches the sync off through SetTempoSynced, so a synced fader has its times
  // converted, not just shown in another unit.
  TSampleModulationDevice::ResetOptions();
  mScaling.SetEnumValue(TScaling::kLinear);
}

}  // namespace velmora
