/*
 * Keeps a device control as two linked floats: mValue, which is stored with the document, and
 * mAudioValue, which is accessed atomically. SetValue, typed text and the MIDI handlers write
 * mAudioValue, and AudioValueChanged copies it to mValue; loading writes mValue, and
 * GuiValueChanged copies it the other way. A depth counter for each direction stops a copy from
 * echoing back. A write from the Audio role is only stored there, and a posted command notifies in
 * the parameter's home role. The remaining code converts between real, normalized, pattern, text
 * and MIDI values from the range, value kind and step.
 */
#include "model/devices/FilterDeviceParameter.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

#include "document/nodes/DocumentRoot.h"
#include "document/observables/ElementNames.h"
#include "document/undo/ActionRecord.h"
#include "foundation/memory/ScopeExit.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/ThreadManager.h"
#include "model/devices/FilterDevice.h"

namespace velmora {

namespace {

// The marker for "no value" is -1, matched with a small tolerance so that a value that has been
// through text still counts. NaN is not a match.
bool IsNoneValue(float value) { return std::fabs(-1.0f - value) <= 0.0001f; }

// Without a thread manager, no thread counts as the Audio role.
bool IsAudioRoleThread() {
  TThreadManager* pManager = TThreadManager::Instance();
  return pManager && pManager->CurrentThreadInfo().mRole == kThreadRoleAudio;
}

constexpr float kOneOver127 = 1.0f / 127.0f;
constexpr float kOneOver128 = 1.0f / 128.0f;

// Halves away from zero, computed in double precision.
float Quantized(float value, float step) {
  // The step must not be zero; callers check that first. The grid is counted from zero: with a
  // step of 0.25, 0.375 becomes trunc(0.5 / 0.25) * 0.25 = 0.5, and -0.375 becomes -0.5.
  const double s = step;
  const double x = value;
  return float(x > 0.0 ? std::trunc((x + s / 2.0) / s) * s : std::trunc((x - s / 2.0) / s) * s);
}

}  // namespace

// ---- the two values

TFilterDeviceParameter::TParameterGuiFloatObservable::TParameterGuiFloatObservable(
    TFilterDeviceParameter* parameter, float value)
    : TObservableBaseType<float>(value), mpParameter(parameter) {}

// Text that does not parse leaves the value as it was. A parsed number passes through LoadedValue
// first, and the observer on mValue then carries it to mAudioValue.
void TFilterDeviceParameter::TParameterGuiFloatObservable::FromString(const TString& text) {
  float value = mValue;
  if (!TextToValue(text, value)) {
    return;
  }
  SetValue(mpParameter->LoadedValue(value));
}

// Brings a change made in the Audio role to the parameter's own role. It
// holds its parameter, so that the parameter outlives the delivery.
class TFilterDeviceParameter::TParameterAudioFloatObservable::TDeliverCommand : public TCommand {
 public:
  explicit TDeliverCommand(TFilterDeviceParameter* parameter) : mpParameter(parameter) {}
  void Execute() override { mpParameter->mAudioValue.Deliver(); }

 private:
  TPtr<TFilterDeviceParameter> mpParameter;
};

TFilterDeviceParameter::TParameterAudioFloatObservable::TParameterAudioFloatObservable(
    TFilterDeviceParameter* parameter, float value)
    : TObservableBaseType<float>(value), mpParameter(parameter) {}

float TFilterDeviceParameter::TParameterAudioFloatObservable::LoadValue() const {
  // atomic_ref needs a non-const object, hence the cast; nothing is written. Relaxed order is
  // enough for reading a single number.
  return std::atomic_ref<float>(const_cast<float&>(mValue)).load(std::memory_order_relaxed);
}

// An equal value ends here, without a store or a notification; ForceValue has no such check.
void TFilterDeviceParameter::TParameterAudioFloatObservable::SetValue(const float& value) {
  if (LoadValue() != value) {
    ForceValue(value);
  }
}

// Notifies even when the value is unchanged. If the Audio role cannot post a delivery because
// there is no communicator, the code falls through and notifies on the spot.
void TFilterDeviceParameter::TParameterAudioFloatObservable::ForceValue(const float& value) {
  // Notifying here would take the observers' lock in the audio thread.
  if (IsAudioRoleThread() && StoreAndPostDelivery(value)) {
    return;
  }
  NotifyBeforeChange();
  std::atomic_ref<float>(mValue).store(value, std::memory_order_relaxed);
  NotifyAfterChange();
}

bool TFilterDeviceParameter::TParameterAudioFloatObservable::StoreAndPostDelivery(float value) {
  // The store must come before the flag is tested, so that a delivery already pending picks this
  // value up. If 0.1, 0.2 and 0.3 arrive before the command runs, one command is posted and
  // observers read 0.3.
  std::atomic_ref<float>(mValue).store(value, std::memory_order_relaxed);
  if (mDeliveryPending.exchange(true)) {
    return true;
  }
  TThreadCommunicator* pCommunicator = TThreadCommunicator::Instance();
  TCommand* pCommand = pCommunicator ? new TDeliverCommand(mpParameter) : nullptr;
  if (!pCommand) {
    // Left set, the flag would make every later change believe that a delivery is on its way.
    mDeliveryPending.store(false);
    return false;
  }
  pCommunicator->PostCommand(mpParameter->HomeRole(), pCommand);
  return true;
}

void TFilterDeviceParameter::TParameterAudioFloatObservable::ObserverAdded(
    const TObserverInfo& info) {
  // Only observers that are delivered by role and live in the Audio role get an entry in the fixed
  // table.
  if (info.mMode != kDeliverByRole || info.mpObserver->HomeRole() != kThreadRoleAudio) {
    return;
  }
  for (TAudioRoleSubscription& subscription : mAudioRoleSubscriptions) {
    int free = kSubscriptionFree;
    // The exchange claims a free entry, so two threads adding observers cannot fill the same one.
    // When no entry is free, the observer is not recorded here.
    if (subscription.mState.compare_exchange_strong(free, kSubscriptionWriting)) {
      subscription.mpObserver.store(info.mpObserver, std::memory_order_relaxed);
      subscription.mDelegate = info.mDelegate;
      // The release store comes last, so whoever sees the entry ready with an acquiring read also
      // sees the finished delegate.
      subscription.mState.store(kSubscriptionReady, std::memory_order_release);
      return;
    }
  }
}

void TFilterDeviceParameter::TParameterAudioFloatObservable::ObserverRemoved(TObserver* observer) {
  for (TAudioRoleSubscription& subscription : mAudioRoleSubscriptions) {
    // Set anew for each entry, because a failed exchange overwrites it with the state it found.
    int ready = kSubscriptionReady;
    if (subscription.mpObserver.load(std::memory_order_relaxed) != observer ||
        !subscription.mState.compare_exchange_strong(ready, kSubscriptionWriting,
                                                     std::memory_order_seq_cst)) {
      continue;
    }
    // A reader that saw the entry ready finishes its copy first.
    while (subscription.mReaders.load(std::memory_order_seq_cst) != 0) {
      std::this_thread::yield();
    }
    // The entry may have been freed and taken by another observer after the
    // first look.
    if (subscription.mDelegate.Observer() != observer) {
      // The entry belongs to someone else now, so it is handed back unchanged.
      subscription.mState.store(kSubscriptionReady, std::memory_order_release);
      continue;
    }
    // The fields are emptied while the entry is still marked as being written; only then may
    // another observer claim it. The loop goes on, so further entries of the same observer are
    // freed as well.
    subscription.mpObserver.store(nullptr, std::memory_order_relaxed);
    subscription.mDelegate = TObserverDelegate();
    subscription.mState.store(kSubscriptionFree, std::memory_order_release);
  }
}

void TFilterDeviceParameter::TParameterAudioFloatObservable::Deliver() {
  // Reading the flag back orders this after the Audio role's latest store,
  // which found a delivery pending and posted none.
  mDeliveryPending.exchange(false, std::memory_order_acq_rel);
  // The old mark is put back rather than cleared, so a delivery nested in another one does not end
  // the outer one's mark.
  const bool wasDelivering = mpParameter->mDeliveringAudioRoleChange;
  // Tells AudioValueChanged that the change came from the Audio role, although the notification
  // runs in another one.
  mpParameter->mDeliveringAudioRoleChange = true;
  NotifyChange();
  mpParameter->mDeliveringAudioRoleChange = wasDelivering;
}

// ---- parameter

void TFilterDeviceParameter::TVisualizationModeNames::Names(TList<TString>& names) {
  names.Append(u"Dont Show");
  names.Append(u"Device only");
  names.Append(u"Mixer and Device");
}

TFilterDeviceParameter::TFilterDeviceParameter(const TString& name, const TRange<float>& range,
                                               float defaultValue, int valueKind, int bipolar,
                                               int visualization)
    : mName(name),
      mFixedName(name),
      mVisualization(TVisualizationMode(visualization)),
      mValueKind(valueKind),
      mBipolar(bipolar),
      mRange(range),
      mDefaultValue(defaultValue),
      mpValueConverter(SharedParameterConverter(valueKind)),
      mValue(this, defaultValue),
      mAudioValue(this, defaultValue),
      mpMidiMappings(new TDocumentList<TMidiMapping>()) {
  mAudioValue.SetFlag1();
  // Only mValue is registered as a member; mAudioValue is not stored and gets its value by
  // following mValue.
  VELMORA_ADD_MEMBER(mValue, kMemberStored);
  VELMORA_ADD_MEMBER(mVisualization, kMemberStored);
  AddChildNode(mpMidiMappings.Get(), MemberElementName(u"mpMidiMappings"), kMemberStored);
  UpdateElementName();
  // Both values start at the default, so there is nothing to copy before these observers are
  // attached.
  mValue.AddObserver(this, &TFilterDeviceParameter::GuiValueChanged);
  mAudioValue.AddObserver(this, &TFilterDeviceParameter::AudioValueChanged);
  // Handlers are bound through these observers, so code that adds a mapping only has to append it
  // to the list.
  mpMidiMappings->AddedObservable().AddObserver(this, &TFilterDeviceParameter::MidiMappingInserted);
  mpMidiMappings->RemovedObservable().AddObserver(this, &TFilterDeviceParameter::MidiMappingRemoved);
}

TFilterDeviceParameter::~TFilterDeviceParameter() {
  DetachAll();
  // Mappings that outlive the parameter must not call into it.
  for (int i = 0; i < mpMidiMappings->NodeCount(); ++i) {
    mpMidiMappings->At(i)->Action().Clear();
  }
}

// ---- value

void TFilterDeviceParameter::SetValue(float value) { mAudioValue.SetValue(value); }

void TFilterDeviceParameter::ResetToDefault() {
  SetValue(mDefaultValue);
  ClearMidiMappings();
}

// The result is not clamped: in a range of 20 to 220, 70 gives 50 / 200 = 0.25, and 240 gives 1.1.
// FromNormalizedValue is the inverse and does not clamp either.
float TFilterDeviceParameter::ToNormalizedValue(float value) const {
  // An empty range (a push control of a hosted program) has one place.
  const float width = mRange.mMax - mRange.mMin;
  return width == 0.0f ? 0.0f : (value - mRange.mMin) / width;
}

float TFilterDeviceParameter::FromNormalizedValue(float normalized) const {
  return mRange.mMin + (mRange.mMax - mRange.mMin) * normalized;
}

int TFilterDeviceParameter::ToPatternValue(float value) const {
  switch (mValueKind) {
    case kContinuous:
    // Truncates instead of rounding: halfway through the range is 127.5 and gives 127, which
    // FromPatternValue turns back into about 0.498 of the range.
    case kContinuousParameter: return int(ToNormalizedValue(value) * 255.0f);
    case kStepped: {
      float steps = value - mRange.mMin;
      // A step of -1 means that none was set, and steps count as 1. In a range of 1 to 9 with step
      // 2, the value 5 is (5 - 1) / 2 = pattern value 2.
      if (mValueStep != -1.0f) {
        steps /= mValueStep;
      }
      return int(std::round(steps));
    }
    default:
      return value > 0.5f ? 1 : 0;
  }
}

float TFilterDeviceParameter::FromPatternValue(int patternValue) const {
  switch (mValueKind) {
    case kContinuous:
    case kContinuousParameter:
      return mRange.mMin + (mRange.mMax - mRange.mMin) * float(patternValue) / 255.0f;
    case kStepped: {
      const float value = mValueStep != -1.0f ? float(patternValue) * mValueStep + mRange.mMin
                                              : float(patternValue) + mRange.mMin;
      // Only the upper end is limited here: in a range of 0 to 3 without a set step, pattern value
      // 10 gives 3.
      return std::min(value, mRange.mMax);
    }
    default:
      return patternValue != 0 ? 1.0f : 0.0f;
  }
}

// An explicit step wins; otherwise switches and stepped parameters move by 1. Zero means no grid,
// and the MIDI conversions test for it before they quantize.
float TFilterDeviceParameter::ValueStep() const {
  if (mValueStep != -1.0f) {
    return mValueStep;
  }
  return (mValueKind == kSwitch || mValueKind == kStepped) ? 1.0f : 0.0f;
}

float TFilterDeviceParameter::RelativeValueStep() const {
  const float step = ValueStep();
  // A range of 0 to 4 with step 1 gives 0.25. A zero step returns before the division.
  return step == 0.0f ? 0.0f : step / (mRange.mMax - mRange.mMin);
}

bool TFilterDeviceParameter::IsNone() const { return IsNoneValue(Value()); }

int TFilterDeviceParameter::IndexOfValue(float value) {
  // Written as a negation so that NaN is turned away together with negative values, "None"
  // included. Others round to the nearest index, halves up: 2.5 gives 3.
  if (!(value >= 0.0f)) {
    return -1;
  }
  // Past int's range: an index past everything, not an overflow.
  return value < 2147483520.0f ? int(value + 0.5f) : std::numeric_limits<int>::max();
}

// ---- text

TString TFilterDeviceParameter::FormatValue(float value) const {
  return EffectiveValueConverter()->ToString(value, mRange);
}

bool TFilterDeviceParameter::ParseValue(const TString& text, float& value) const {
  const TPtr<TValueConverter<float>> converter = EffectiveValueConverter();
  float parsed = 0.0f;
  // On failure the caller's value stays untouched. Only NaN needs rejecting here, since an
  // infinity is brought to an end of the range by the clamp below.
  if (!converter->FromString(parsed, text, mRange) || std::isnan(parsed)) {
    return false;
  }
  // Clamping would turn a typed "None" (-1) into the range's first index.
  const auto* pSpecial = dynamic_cast<const TSpecialValueValueConverter<float>*>(converter.Get());
  if (pSpecial && parsed == pSpecial->SpecialValue()) {
    value = parsed;
    return true;
  }
  value = ClampedToRange(parsed);
  return true;
}

float TFilterDeviceParameter::LoadedValue(float value) const {
  // This has to come first, because NaN would pass through the clamp unchanged.
  if (!std::isfinite(value)) {
    return mDefaultValue;
  }
  // Tested before the clamp, which would turn -1 into 0 in a range of 0 to 255. A near miss such
  // as -1.00005 is stored as exactly -1. Where "None" is neither allowed nor the default, -1 is
  // treated like any other number.
  if (IsNoneValue(value) && (mNoneAllowed || IsNoneValue(mDefaultValue))) {
    return -1.0f;
  }
  // Without a range to rely on at load time, the number is kept as it is instead of being forced
  // into the wrong limits.
  if (!HasRangeBeforeLoading()) {
    return value;
  }
  return ClampedToRange(value);
}

float TFilterDeviceParameter::ClampedToRange(float value) const {
  // std::clamp requires its lower bound not to exceed the upper one, so the ends are sorted in
  // case the range runs backwards.
  return std::clamp(value, std::min(mRange.mMin, mRange.mMax), std::max(mRange.mMin, mRange.mMax));
}

bool TFilterDeviceParameter::SetValueFromText(const TString& text) {
  float value = 0.0f;
  if (!ParseValue(text, value)) {
    return false;
  }
  SetValue(value);
  return true;
}

void TFilterDeviceParameter::SetValueConverter(const TPtr<TValueConverter<float>>& converter) {
  // Converters are compared by identity: setting the same object again notifies nobody, while
  // another object of the same kind does.
  if (converter.Get() == mpValueConverter.Get()) {
    return;
  }
  mpValueConverter = converter;
  mConverterChangedBang.NotifyChange();
}

void TFilterDeviceParameter::SetOverrideValueConverter(
    const TPtr<TValueConverter<float>>& converter) {
  if (converter.Get() == mpOverrideValueConverter.Get()) {
    return;
  }
  mpOverrideValueConverter = converter;
  mConverterChangedBang.NotifyChange();
}

TPtr<TValueConverter<float>> TFilterDeviceParameter::EffectiveValueConverter() const {
  // The override wins while it is set; setting it to null brings the parameter's own converter
  // back.
  return mpOverrideValueConverter ? mpOverrideValueConverter : mpValueConverter;
}

// ---- names and owner

void TFilterDeviceParameter::RegisterName() {
  // The constructor does not register the name; this call makes it a written, undoable member.
  VELMORA_ADD_MEMBER(mName, kMemberWritten | kMemberUndoable);
}

void TFilterDeviceParameter::UnregisterValueMembers() {
  RemoveMember(&mValue);
  RemoveMember(&mVisualization);
}

void TFilterDeviceParameter::StripForPreset() {
  // Both removals are guarded, because the member may already be gone, as in
  // TNonContinuesDeviceParameter, whose constructor unregisters it. A second call therefore does
  // nothing.
  if (HasMember(&mVisualization)) {
    RemoveMember(&mVisualization);
  }
  if (ChildNodeIndex(mpMidiMappings.Get()) != -1) {
    RemoveChildNode(mpMidiMappings.Get());
  }
}

TFilterDevice* TFilterDeviceParameter::FindOwnerFilterDevice() const {
  // The nearest enclosing device wins when devices are nested; a parameter outside any device gets
  // null.
  for (TDocumentNode* pNode = Parent(); pNode; pNode = pNode->Parent()) {
    if (auto* pDevice = dynamic_cast<TFilterDevice*>(pNode)) {
      return pDevice;
    }
  }
  return nullptr;
}

// ---- state flags

namespace {

void SetStateFlag(std::atomic<bool>& flag, bool value, TObservable& bang) {
  // Setting the same state again is silent. The three flags share one bang, so a listener has to
  // read them to learn which one changed.
  if (flag.load(std::memory_order_relaxed) == value) {
    return;
  }
  flag.store(value, std::memory_order_relaxed);
  bang.NotifyChange();
}

}  // namespace

void TFilterDeviceParameter::SetIsAutomated(bool automated) {
  SetStateFlag(mIsAutomated, automated, mStateChangedBang);
}

void TFilterDeviceParameter::SetHasAutomationEnvelope(bool hasEnvelope) {
  SetStateFlag(mHasAutomationEnvelope, hasEnvelope, mStateChangedBang);
}

void TFilterDeviceParameter::SetIsLinked(bool linked) {
  SetStateFlag(mIsLinked, linked, mStateChangedBang);
}

// ---- following one value with the other

void TFilterDeviceParameter::GuiValueChanged(TObservable* /*sender*/, TNotificationKind kind) {
  // A raised mAudioToGuiDepth means that AudioValueChanged is making this very change, so copying
  // it back would be an echo.
  if (kind != kNotifyAfterChange || mAudioToGuiDepth > 0) {
    return;
  }
  // Raised for the length of the copy, so that AudioValueChanged ignores the notification the copy
  // causes.
  TDepthScope copying(mGuiToAudioDepth);
  mAudioValue.SetValue(mValue.Value());
}

void TFilterDeviceParameter::AudioValueChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind != kNotifyAfterChange || mGuiToAudioDepth > 0) {
    return;
  }
  TDepthScope copying(mAudioToGuiDepth);
  // A posted delivery runs in the parameter's home role, so the mark set by Deliver takes
  // precedence over the notification's own origin.
  const int origin = mDeliveringAudioRoleChange ? int(kThreadRoleAudio) : CurrentNotificationOrigin();
  if (origin == kThreadRoleGui) {
    // A change from the GUI is copied without suspending undo, unlike the other origins below.
    mValue.SetValue(mAudioValue.LoadValue());
    return;
  }
  // MIDI, automation and the audio thread record no undo step.
  TDepthScope outside(mOutsideChangeDepth);
  TSuspendUndoScope suspend(DocumentRoot());
  // Reads the current value instead of one passed along, so several Audio role writes merged into
  // one delivery end at the latest.
  mValue.SetValue(mAudioValue.LoadValue());
}

// ---- MIDI mappings

TMidiMapping* TFilterDeviceParameter::FirstMidiMapping() const {
  return mpMidiMappings->NodeCount() > 0 ? mpMidiMappings->At(0) : nullptr;
}

void TFilterDeviceParameter::AddDefaultMidiMapping(int mappingMode, int channel,
                                                   int ccNumberOrNote) {
  // A default never replaces or joins a mapping that is already there.
  if (mpMidiMappings->NodeCount() > 0) {
    return;
  }
  TPtr<TMidiMapping> pMapping(new TMidiMapping());
  pMapping->MappingModeObservable().SetValue(mappingMode);
  pMapping->ChannelObservable().SetValue(channel);
  pMapping->CCNumberOrNoteObservable().SetValue(ccNumberOrNote);
  // Appended once its fields are set, so observers of the list see a complete mapping.
  mpMidiMappings->Append(pMapping.Get());
}

void TFilterDeviceParameter::AddMidiMapping(TMidiMapping* mapping) {
  if (!mapping->DocumentRoot()) {
    mpMidiMappings->Append(mapping);
    return;
  }
  // A mapping that already belongs to a document stays where it is, and a copy is added here.
  const TPtr<TDocumentNode> pCopy = mapping->Clone();
  if (auto* pMapping = dynamic_cast<TMidiMapping*>(pCopy.Get())) {
    mpMidiMappings->Append(pMapping);
  }
}

void TFilterDeviceParameter::ClearMidiMappings() {
  if (mpMidiMappings->NodeCount() > 0) {
    mpMidiMappings->Erase(mpMidiMappings->NodeCount() - 1);
  }
}

void TFilterDeviceParameter::MidiMappingInserted(TObservable* sender, TNotificationKind kind) {
  auto* pEvent = dynamic_cast<TDocumentListNodeEvent*>(sender);
  auto* pMapping = pEvent ? dynamic_cast<TMidiMapping*>(pEvent->Node()) : nullptr;
  // The observer is called for other notification kinds too; handlers are bound only once the
  // insertion is done and the event carries a MIDI mapping.
  if (kind != kNotifyAfterChange || !pMapping) {
    return;
  }
  pMapping->Action().Assign(this, TMidiMappingAction::TNoteOnHandler(this, &TFilterDeviceParameter::MidiNoteOn),
                            TMidiMappingAction::TNoteOffHandler(this, &TFilterDeviceParameter::MidiNoteOff),
                            TMidiMappingAction::TControllerHandler(this, &TFilterDeviceParameter::MidiController),
                            TMidiMappingAction::kBoundToParameter);
}

void TFilterDeviceParameter::MidiMappingRemoved(TObservable* sender, TNotificationKind kind) {
  auto* pEvent = dynamic_cast<TDocumentListNodeEvent*>(sender);
  auto* pMapping = pEvent ? dynamic_cast<TMidiMapping*>(pEvent->Node()) : nullptr;
  if (kind == kNotifyAfterChange && pMapping) {
    // Somebody may still hold the removed mapping, and its messages must no longer move this
    // parameter.
    pMapping->Action().Clear();
  }
}

void TFilterDeviceParameter::MidiNoteOn(int velocity) {
  if (const TMidiMapping* pMapping = FirstMidiMapping()) {
    SetValue(ValueForMidiNoteOn(*pMapping, velocity));
  }
}

void TFilterDeviceParameter::MidiNoteOff() {
  if (const TMidiMapping* pMapping = FirstMidiMapping()) {
    SetValue(ValueForMidiNoteOff(*pMapping));
  }
}

void TFilterDeviceParameter::MidiController(int value) {
  if (const TMidiMapping* pMapping = FirstMidiMapping()) {
    SetValue(ValueForMidiController(*pMapping, value));
  }
}

// ---- values from MIDI

namespace {

// The part of the parameter's range a mapping covers, in single precision.
struct TMappedRange {
  // With a range of 0 to 10, a mapping from 0.2 to 0.8 covers 2 to 8 with a span of 6. A mapping
  // from 0.8 to 0.2 gives low 8, high 2 and span -6, so mLow is where the mapping starts and not
  // always the smaller number.
  TMappedRange(const TRange<float>& range, const TMidiMapping& mapping)
      : mWidth(range.mMax - range.mMin),
        mLow(range.mMin + mWidth * mapping.Min()),
        mHigh(range.mMin + mWidth * mapping.Max()),
        mSpan(mHigh - mLow) {}

  // Where a 7-bit value lands in the covered part.
  float At(int value) const { return float(value) * kOneOver127 * mSpan + mLow; }
  float Clamped(float value) const {
    // The ends are sorted because a backwards mapping has mLow above mHigh.
    return std::clamp(value, std::min(mLow, mHigh), std::max(mLow, mHigh));
  }

  // The order of these members matters: they are initialised in the order declared, and each uses
  // the ones before it.
  float mWidth;
  float mLow;
  float mHigh;
  float mSpan;  // negative when the mapping runs backwards
};

int MappedMidiValue(const TMidiMapping& mapping, int value) {
  // Mirrors the 7-bit value: 0 becomes 127 and 100 becomes 27.
  return mapping.Inverse() ? 127 - value : value;
}

}  // namespace

float TFilterDeviceParameter::ValueForMidiNoteOn(const TMidiMapping& mapping, int velocity) const {
  const TMappedRange range(mRange, mapping);
  const float step = ValueStep();
  const float current = Value();
  switch (mapping.NoteMode()) {
    case TMidiMapping::kValue: {
      const float value = range.At(MappedMidiValue(mapping, velocity));
      // Over a range of 0 to 10 with step 1, velocity 64 lands at about 5.04 and is set as 5.
      return step > 0.0f ? Quantized(value, step) : value;
    }
    case TMidiMapping::kGate:
      return step > 0.0f ? Quantized(range.mHigh, step) : range.mHigh;
    default:
      break;
  }
  // Trigger: toggles between the ends, or steps through the stepped values.
  if (mValueKind == kContinuous || step <= 0.0f) {
    // In a mapping from 0 to 1, a current value of 0.2 goes to 1, while 0.5 or more goes to 0.
    return range.mLow + range.mSpan * 0.5f > current ? range.mHigh : range.mLow;
  }
  // The ends and the current value are put on the same grid, so that the comparisons below work on
  // whole steps.
  const float lowQ = Quantized(range.mLow, step);
  const float highQ = Quantized(range.mHigh, step);
  const float currentQ = Quantized(current, step);
  if (range.mHigh > lowQ) {
    // One step up, wrapping past the end: from 0 to 3 with step 1, 2 goes to 3 and 3 goes to 0.
    return currentQ + step > highQ ? lowQ : currentQ + step;
  }
  if (highQ >= lowQ) {
    // The mapping covers no full step, so there is nowhere to move.
    return currentQ;
  }
  // A backwards mapping steps down and wraps to its start: from 3 to 0, 1 goes to 0 and 0 goes to
  // 3.
  return currentQ - step >= highQ ? currentQ - step : lowQ;
}

float TFilterDeviceParameter::ValueForMidiNoteOff(const TMidiMapping& mapping) const {
  const TMappedRange range(mRange, mapping);
  const float step = ValueStep();
  switch (mapping.NoteMode()) {
    case TMidiMapping::kGate:
      return step > 0.0f ? Quantized(range.mLow, step) : range.mLow;
    case TMidiMapping::kValue:
      // Note that kContinuous returns to the minimum of the parameter's whole range, not to the
      // mapping's low end; other kinds hold the value the note set.
      return mValueKind == kContinuous ? mRange.mMin : Value();
    default:
      return Value();
  }
}

float TFilterDeviceParameter::ValueForMidiController(const TMidiMapping& mapping,
                                                     int value) const {
  const TMappedRange range(mRange, mapping);
  const float step = ValueStep();
  const float current = Value();
  const int midiValue = MappedMidiValue(mapping, value);
  // Bipolar unstepped results snap to the centre when they land near it.
  const auto centred = [&](float result) {
    const float centre = range.mWidth * 0.5f;
    // A value resting on the centre is exempt, so that small relative moves can leave it.
    if (mBipolar != 1 || current == centre) {
      return result;
    }
    // For a full mapping of 0 to 1 the limit is 1/128, about 0.0078. Controller values 63 and 64
    // lie about 0.0039 from 0.5 and snap to it; 62 is about 0.0118 away and does not.
    return std::fabs(centre - result) < range.mSpan * kOneOver128 ? centre : result;
  };
  if (mapping.ControllerMode() != TMidiMapping::kAbsolute7Bit) {
    const int delta = DecodeRelativeControllerValue(mapping.ControllerMode(), midiValue);
    if (mValueKind == kContinuous) {
      // Only the direction counts for this kind: upwards selects the mapping's high end, anything
      // else the low end.
      return delta > 0 ? range.mHigh : range.mLow;
    }
    if (step > 0.0f) {
      // One step a message, whatever the size of the move.
      return Quantized(range.Clamped(current + (delta >= 0 ? step : -step)), step);
    }
    // Moves in proportion to the covered span: over 0 to 1, a delta of 3 adds 3/127, taking 0.2 to
    // about 0.224. The clamp keeps the result inside the mapping.
    return centred(range.Clamped(current + float(delta) * kOneOver127 * range.mSpan));
  }
  const float mapped = range.At(midiValue);
  if (mValueKind == kContinuous) {
    // Splits the controller's travel in half: over 0 to 1, 63 gives the low end and 64 the high
    // end.
    return mapped >= range.mLow + range.mSpan * 0.5f ? range.mHigh : range.mLow;
  }
  return step > 0.0f ? Quantized(mapped, step) : centred(mapped);
}

// ---- the two special parameters

TNonContinuesDeviceParameter::TNonContinuesDeviceParameter(const TString& name)
    : TFilterDeviceParameter(name, TRange<float>{0.0f, 255.0f}, -1.0f, kStepped, 0, kDeviceOnly) {
  SetFlags(kCommandAddressable | kMidiMappable);
  // The base constructor has registered the value and the visualization; removing them keeps both
  // out of the stored members.
  UnregisterValueMembers();
  UpdateElementName();
}

// The value is left alone, whereas the base version would also set it to the default of -1.
void TNonContinuesDeviceParameter::ResetToDefault() { ClearMidiMappings(); }

float TNonContinuesDeviceParameter::ToNormalizedValue(float value) const {
  // "None" lies below the range of 0 to 255 and would otherwise give a small negative position.
  return IsNoneValue(value) ? 0.0f : TFilterDeviceParameter::ToNormalizedValue(value);
}

int TNonContinuesDeviceParameter::ToPatternValue(float value) const {
  // "None" and the value 0 share pattern value 0, so the way back yields 0 and not "None".
  return IsNoneValue(value) ? 0 : TFilterDeviceParameter::ToPatternValue(value);
}

TFilterDeviceIsActiveParameter::TFilterDeviceIsActiveParameter()
    : TFilterDeviceParameter(TString(u"IsActive"), TRange<float>{0.0f, 1.0f}, 1.0f, kSwitch, 0,
                             kDeviceOnly) {
  // The display text is set separately, after the base constructor has taken "IsActive" as the
  // name. The switch starts at 1.
  DisplayNameObservable().SetValue(TString(u"Active / Bypassed"));
  UpdateElementName();
}

}  // namespace velmora
