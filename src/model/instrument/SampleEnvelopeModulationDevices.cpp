/*
 * Implements three sample modulation sources: an AHDSR built from five parameters, a free envelope
 * with sustain and loop markers, and a stepper that starts from an eight-point ramp. The last two
 * own an envelope that begins empty; assigning a target fills it from presets shared per class,
 * unless it already has points. Reset therefore empties the envelope first and then assigns the
 * current target again. Observers on the bipolar, tempo sync and length values keep converters,
 * polarity and markers in step with the settings. Each of the two preset users must acquire its
 * presets in the constructor and release them in the destructor.
 */
#include <algorithm>
#include <cmath>

#include "foundation/threads/Lock.h"
#include "model/instrument/SampleModulationDevices.h"

namespace velmora {

namespace {

constexpr float kAhdsrMaxMs = 60000.0f;
constexpr float kAhdsrMaxBeatUnits = 30720.0f;
constexpr int kNewEnvelopeLength = 513;

// Length counts positions, so a length of 513 covers times 0 to 512. An empty point list is valid
// and gives the pointless envelope that TargetAssigned later recognises as one to fill.
TPtr<TEnvelope> NewEnvelope(int length, TEnvelope::TPolarity polarity, TEnvelope::TPlayMode mode,
                            std::initializer_list<TEnvelopePoint> points) {
  TPtr<TEnvelope> pEnvelope(new TEnvelope());
  pEnvelope->LengthObservable() = length;
  pEnvelope->PlayModeObservable().SetEnumValue(mode);
  pEnvelope->PolarityObservable().SetEnumValue(polarity);
  for (const TEnvelopePoint& point : points) {
    pEnvelope->AddPoint(point.mTime, point.mValue);
  }
  return pEnvelope;
}

// Preset shapes shared by the live devices of one class: made with the
// first, released with the last.
class TSharedPresets {
 public:
  using TMaker = void (*)(TList<TPtr<TEnvelope>>& presets);
  explicit TSharedPresets(TMaker maker) : mMaker(maker) {}

  void Acquire() {
    // Counting and making happen under one lock, so a device constructed on another thread at the
    // same moment waits until the list is complete.
    TScopedLock lock(mLock);
    if (mUsers++ == 0) {
      mMaker(mPresets);
    }
  }
  void Release() {
    TScopedLock lock(mLock);
    // The list is emptied but this object stays, so the next device made after the last one has
    // gone builds the presets again.
    if (--mUsers == 0) {
      mPresets.ReleaseAll();
    }
  }
  // Only while a device of the class lives.
  const TEnvelope& At(int index) const { return *mPresets[index]; }

 private:
  TMaker mMaker;
  TCriticalSection mLock;
  int mUsers = 0;
  TList<TPtr<TEnvelope>> mPresets;
};

// The order is part of the contract: TargetAssigned uses the target number directly as the index,
// so inserting or moving an entry gives other targets a different shape.
void MakeEnvelopePresets(TList<TPtr<TEnvelope>>& presets) {
  constexpr auto kUni = TEnvelope::kUnipolar;
  constexpr auto kBi = TEnvelope::kBipolar;
  constexpr auto kCurve = TEnvelope::kCurve;
  presets.Append(NewEnvelope(769, kUni, kCurve,
                             {{0, 1.0f}, {128, 1.0f}, {256, 0.4f}, {512, 0.4f}, {768, 0.0f}}));
  presets.Append(NewEnvelope(513, kBi, kCurve, {{0, 0.5f}, {128, 1.0f}, {170, 0.0f}, {512, 0.5f}}));
  presets.Append(NewEnvelope(513, kBi, kCurve, {{0, 1.0f}, {21, 0.2f}, {128, 0.5f}}));
  presets.Append(NewEnvelope(513, kUni, kCurve, {{0, 0.75f}}));
  presets.Append(NewEnvelope(513, kUni, kCurve, {{0, 0.2f}}));
  presets.Append(NewEnvelope(513, kUni, kCurve, {{0, 0.0f}}));
}

void MakeStepperPreset(TList<TPtr<TEnvelope>>& presets) {
  TPtr<TEnvelope> pSteps = NewEnvelope(8, TEnvelope::kUnipolar, TEnvelope::kPoints, {});
  // Eight equal rises from 0 to 1 need a divisor of 7, not 8: step 0 gives 0.0, step 3 about 0.43
  // and step 7 exactly 1.0.
  for (int i = 0; i < 8; ++i) {
    pSteps->AddPoint(i, float(i) / 7.0f);
  }
  presets.Append(pSteps);
}

// The holder is created on first use and lives until the program ends; its envelopes exist only
// between the first Acquire and the last Release.
TSharedPresets& EnvelopePresets() {
  static TSharedPresets presets(&MakeEnvelopePresets);
  return presets;
}

TSharedPresets& StepperPresets() {
  static TSharedPresets presets(&MakeStepperPreset);
  return presets;
}

TPtr<TEnvelope> NewDeviceEnvelope() {
  return NewEnvelope(kNewEnvelopeLength, TEnvelope::kUnipolar, TEnvelope::kCurve, {});
}

// The envelope's polarity follows the device's.
void FollowBipolar(TSampleModulationDevice& device, TEnvelope& envelope) {
  envelope.PolarityObservable().SetEnumValue(device.Bipolar().Value() ? TEnvelope::kBipolar
                                                                      : TEnvelope::kUnipolar);
}

// The inner clamp keeps the value inside the 64-bit range, because llround has no defined result
// beyond it. ClampTime then narrows the result to what an envelope time may be.
int RoundedTime(double value) {
  return TEnvelope::ClampTime(int64_t(std::llround(std::clamp(value, -9.0e18, 9.0e18))));
}

}  // namespace

// Points may lie before 0 or past the length, so the cleared range is stretched to the first and
// last point: with a length of 513 and a last point at 600 it runs to 600, not 512. The check for
// points comes first because Point(0) needs one to exist.
void RemoveAllEnvelopePoints(TEnvelope& envelope) {
  if (envelope.HasPoints()) {
    envelope.ClearRange(
        std::min(0, envelope.Point(0).mTime),
        std::max(envelope.Length() - 1, envelope.Point(envelope.PointCount() - 1).mTime));
  }
}

// Keeps the sustain within the length and the loop end at least one position after the loop start.
// With a length of 8, markers 512, 10 and 71 become 7, 6 and 7. The max calls keep each upper
// bound from falling below its lower one, which std::clamp requires; a length of 1 gives 0, 0 and
// 1.
void ClampEnvelopeMarkers(int length, TObservableBaseType<int>& sustainPos,
                          TObservableBaseType<int>& loopStart, TObservableBaseType<int>& loopEnd) {
  sustainPos = std::clamp(sustainPos.Value(), 0, std::max(length - 1, 0));
  loopStart = std::clamp(loopStart.Value(), 0, std::max(length - 2, 0));
  // Read back after the assignment, so the loop end is measured from the clamped start.
  const int start = loopStart.Value();
  loopEnd = std::clamp(loopEnd.Value(), start + 1, std::max(length - 1, start + 1));
}

// ---- AHDSR

TSampleAhdsrModulationDevice::TSampleAhdsrModulationDevice()
    : TSampleModulationDevice(TString(u"AHDSR"), TString(u"AHDSR")),
      mpMsConverter(new TSampleModulationMsConverter({0.0f, kAhdsrMaxMs})),
      mpBeatsConverter(new TSampleModulationBeatsConverter({0.0f, kAhdsrMaxBeatUnits})) {
  // Parameters store a position from 0 to 1, not a time. Defaults are given in milliseconds and
  // turned into positions by the millisecond converter, which must therefore exist before this
  // lambda runs.
  const TRange<float> unit{0.0f, 1.0f};
  auto time = [&](const char16_t* name, float ms) {
    return new TSampleModulationDeviceParameter(TString(name), unit,
                                                mpMsConverter->FromDisplayValue(ms, unit),
                                                TFilterDeviceParameter::kContinuousParameter, 0);
  };
  mpAttack = time(u"Attack", 100.0f);
  mpHold = time(u"Hold", 0.0f);
  mpDecay = time(u"Decay", 2000.0f);
  mpSustain = new TSampleModulationDeviceParameter(TString(u"Sustain"), unit, 0.5f,
                                                   TFilterDeviceParameter::kContinuousParameter, 0);
  mpRelease = time(u"Release", 1000.0f);
  RegisterParameter(mpAttack.Get(), u"mpAttack");
  RegisterParameter(mpHold.Get(), u"mpHold");
  RegisterParameter(mpDecay.Get(), u"mpDecay");
  RegisterParameter(mpSustain.Get(), u"mpSustain");
  RegisterParameter(mpRelease.Get(), u"mpRelease");
  UpdateElementName();
  // Needed here because OnTempoSyncedChanged reacts only to later changes and would leave the time
  // parameters without their first converter.
  UpdateTimeConverters();
  Bipolar().AddObserver(this, &TSampleAhdsrModulationDevice::OnBipolarChanged);
  TempoSynced().AddObserver(this, &TSampleAhdsrModulationDevice::OnTempoSyncedChanged);
}

// Observers are detached while the members are still alive, so no notification reaches a partly
// destroyed device.
TSampleAhdsrModulationDevice::~TSampleAhdsrModulationDevice() { DetachAll(); }

// The const_cast is there to call the non-const TempoSynced accessor; the value is only read.
const TPtr<TValueConverter<float>>& TSampleAhdsrModulationDevice::TimeConverter() const {
  return const_cast<TSampleAhdsrModulationDevice*>(this)->TempoSynced().Value() ? mpBeatsConverter
                                                                                : mpMsConverter;
}

// The unit of the result follows tempo sync: beat units when it is on, milliseconds when it is
// off. Callers have to check the flag before using the number as a duration.
float TSampleAhdsrModulationDevice::TimeValue(const TFilterDeviceParameter& parameter) const {
  return TimeConverter()->ToDisplayValue(parameter.Value(), parameter.Range());
}

float TSampleAhdsrModulationDevice::AttackTimeValue() const { return TimeValue(*mpAttack); }
float TSampleAhdsrModulationDevice::HoldTimeValue() const { return TimeValue(*mpHold); }
float TSampleAhdsrModulationDevice::DecayTimeValue() const { return TimeValue(*mpDecay); }
float TSampleAhdsrModulationDevice::ReleaseTimeValue() const { return TimeValue(*mpRelease); }

void TSampleAhdsrModulationDevice::UpdateTimeConverters() {
  for (TFilterDeviceParameter* pTime :
       {mpAttack.Get(), mpHold.Get(), mpDecay.Get(), mpRelease.Get()}) {
    pTime->SetValueConverter(TimeConverter());
  }
}

void TSampleAhdsrModulationDevice::OnBipolarChanged(TObservable* /*sender*/,
                                                    TNotificationKind kind) {
  // The attach notification counts too, since the constructor gives Sustain no converter of its
  // own. Only the displayed range changes here; the stored parameter keeps its 0 to 1 range.
  if (kind == kNotifyAttached || kind == kNotifyAfterChange) {
    mpSustain->SetValueConverter(NewModulationPlainConverter(
        Bipolar().Value() ? TRange<float>{-1.0f, 1.0f} : TRange<float>{0.0f, 1.0f}));
  }
}

void TSampleAhdsrModulationDevice::OnTempoSyncedChanged(TObservable* /*sender*/,
                                                        TNotificationKind kind) {
  if (kind == kNotifyAfterChange) {
    UpdateTimeConverters();
  }
}

void TSampleAhdsrModulationDevice::ConvertTimeParameters() {
  ConvertModulationTimes(*this, {mpAttack.Get(), mpHold.Get(), mpDecay.Get(), mpRelease.Get()},
                         *mpMsConverter, *mpBeatsConverter);
}

// ---- envelope

TSampleEnvelopeModulationDevice::TSampleEnvelopeModulationDevice()
    : TSampleModulationDevice(TString(u"Envelope"), TString(u"Env.")),
      mpDecay(new TSampleModulationDeviceParameter(TString(u"Decay"), {0.0f, 765.765f}, 23.936f,
                                                   TFilterDeviceParameter::kContinuousParameter,
                                                   0)),
      mpNodes(NewDeviceEnvelope()) {
  // Paired with the Release in the destructor; TargetAssigned may read the presets only between
  // the two.
  EnvelopePresets().Acquire();
  VELMORA_ADD_MEMBER(mSustainIsActive, kMemberStored);
  VELMORA_ADD_MEMBER(mSustainPos, kMemberStored);
  VELMORA_ADD_MEMBER(mLoopStart, kMemberStored);
  VELMORA_ADD_MEMBER(mLoopEnd, kMemberStored);
  VELMORA_ADD_MEMBER(mLoopMode, kMemberStored);
  RegisterParameter(mpDecay.Get(), u"mpDecay");
  AddChildNode(mpNodes.Get(), MemberElementName(u"mpNodes"), kMemberStored);
  UpdateElementName();
  for (TObservable* pValue : std::initializer_list<TObservable*>{
           &mSustainIsActive, &mSustainPos, &mLoopStart, &mLoopEnd, &mLoopMode}) {
    ObserveParameterValue(*pValue);
  }
  mpNodes->LengthObservable().AddObserver(this, &TSampleEnvelopeModulationDevice::OnLengthChanged);
  Bipolar().AddObserver(this, &TSampleEnvelopeModulationDevice::OnBipolarChanged);
}

TSampleEnvelopeModulationDevice::~TSampleEnvelopeModulationDevice() {
  DetachAll();
  EnvelopePresets().Release();
}

// Fills an envelope only when it has no points, so an edited or loaded curve survives a change of
// target. The range check protects the preset lookup, which uses the target as an index.
void TSampleEnvelopeModulationDevice::TargetAssigned(int target) {
  if (!mpNodes->HasPoints() && target >= TInstrumentTypes::kVolume &&
      target <= TInstrumentTypes::kDrive) {
    mpNodes->Assign(EnvelopePresets().At(target));
    if (target == TInstrumentTypes::kVolume) {
      // Position 512 exists in every envelope preset, as the shortest is 513 long.
      mSustainPos = 512;
      mSustainIsActive = true;
    }
  }
  ApplyBipolarTargetDefaults(target);
}

void TSampleEnvelopeModulationDevice::ResetOptions() {
  TSampleModulationDevice::ResetOptions();
  mSustainIsActive = false;
  mSustainPos = 0;
  mLoopStart = 0;
  mLoopEnd = 71;
  mLoopMode.SetEnumValue(TAudioTypes::TLoopMode::kOff);
  // The points must go before TargetAssigned runs, or it would keep the old curve. The marker
  // defaults are set earlier for a similar reason: for the volume target the call replaces the
  // sustain values just written.
  RemoveAllEnvelopePoints(*mpNodes);
  TargetAssigned(Target());
}

void TSampleEnvelopeModulationDevice::LoadingBegins() {
  TSampleModulationDevice::LoadingBegins();
  // Removes a preset curve that an earlier target assignment may have put in, so loading starts
  // from an empty envelope.
  RemoveAllEnvelopePoints(*mpNodes);
}

void TSampleEnvelopeModulationDevice::OnLengthChanged(TObservable* /*sender*/,
                                                      TNotificationKind kind) {
  // A shorter envelope could leave markers past its end, so they are clamped once the new length
  // is in place.
  if (kind == kNotifyAfterChange) {
    ClampMarkers();
  }
}

void TSampleEnvelopeModulationDevice::ClampMarkers() {
  ClampEnvelopeMarkers(mpNodes->Length(), mSustainPos, mLoopStart, mLoopEnd);
}

void TSampleEnvelopeModulationDevice::OnBipolarChanged(TObservable* /*sender*/,
                                                       TNotificationKind kind) {
  if (kind == kNotifyAfterChange) {
    FollowBipolar(*this, *mpNodes);
  }
}

// Rescales points, markers and length between milliseconds and 1/256 beats. TempoSynced must
// already hold the new state: when it is on, the stored times are still taken as milliseconds. At
// 120 BPM the factor is then 0.512, turning 500 ms into 256, which is one beat; the other
// direction uses 1.953125.
void TSampleEnvelopeModulationDevice::ConvertTimeParameters() {
  const double tempo = SongBeatsPerMinute();
  // Also rejects a tempo that is not a number, which a plain test for zero or less would let
  // through.
  if (!(tempo > 0.0)) {
    return;
  }
  const double factor = TempoSynced().Value() ? 256.0 * tempo / 60000.0 : 60000.0 / (256.0 * tempo);
  TEnvelopePointList points;
  // Works from a copy, because MovePoint changes the envelope while the loop is still going
  // through the old times.
  mpNodes->CopyPointsTo(points);
  if (factor < 1.0) {
    // Earliest first; a point that would land on an earlier one takes the
    // next position.
    for (const TEnvelopePoint& point : points) {
      int time = RoundedTime(std::floor(double(point.mTime) * factor));
      if (time != point.mTime && mpNodes->HasPointAt(time)) {
        ++time;
      }
      mpNodes->MovePoint(point.mTime, time);
    }
  } else if (factor > 1.0) {
    // Growing moves points later, so the last goes first and clears the way. At a factor of
    // 1.953125, points 100 and 195 become 195 and 381; taken from the front, 100 would land on the
    // point still at 195.
    for (int i = points.Count() - 1; i >= 0; --i) {
      mpNodes->MovePoint(points[i].mTime, RoundedTime(double(points[i].mTime) * factor));
    }
  }
  // Markers are scaled before the length, because changing the length clamps them. Shrinking 769
  // by 0.512 gives 394; done first, that would cut a sustain of 512 to 393 and then scale it to
  // 201 instead of 262.
  mSustainPos = RoundedTime(double(mSustainPos.Value()) * factor);
  mLoopStart = RoundedTime(double(mLoopStart.Value()) * factor);
  mLoopEnd = RoundedTime(double(mLoopEnd.Value()) * factor);
  mpNodes->LengthObservable() = RoundedTime(double(mpNodes->Length()) * factor);
}

// ---- stepper

TSampleStepperModulationDevice::TSampleStepperModulationDevice()
    : TSampleModulationDevice(TString(u"Stepper"), TString(u"Stepper")),
      mpReset(new TSampleModulationDeviceNonContinousParameter(TString(u"Reset"))),
      mpNodes(NewDeviceEnvelope()) {
  StepperPresets().Acquire();
  VELMORA_ADD_MEMBER(mStepAmount, kMemberStored);
  RegisterParameter(mpReset.Get(), u"mpReset");
  AddChildNode(mpNodes.Get(), MemberElementName(u"mpNodes"), kMemberStored);
  UpdateElementName();
  ObserveParameterValue(mStepAmount);
  Bipolar().AddObserver(this, &TSampleStepperModulationDevice::OnBipolarChanged);
}

TSampleStepperModulationDevice::~TSampleStepperModulationDevice() {
  DetachAll();
  StepperPresets().Release();
}

void TSampleStepperModulationDevice::TargetAssigned(int target) {
  if (!mpNodes->HasPoints()) {
    // One ramp serves every target, so the index is fixed and the target needs no range check
    // here.
    mpNodes->Assign(StepperPresets().At(0));
  }
  ApplyBipolarTargetDefaults(target);
}

void TSampleStepperModulationDevice::ResetOptions() {
  TSampleModulationDevice::ResetOptions();
  mStepAmount = 1;
  // As in the envelope device, TargetAssigned restores the ramp only if the points have gone
  // first.
  RemoveAllEnvelopePoints(*mpNodes);
  TargetAssigned(Target());
}

void TSampleStepperModulationDevice::LoadingBegins() {
  TSampleModulationDevice::LoadingBegins();
  RemoveAllEnvelopePoints(*mpNodes);
}

void TSampleStepperModulationDevice::OnBipolarChanged(TObservable* /*sender*/,
                                                      TNotificationKind kind) {
  if (kind == kNotifyAfterChange) {
    FollowBipolar(*this, *mpNodes);
  }
}

}  // namespace velmora
