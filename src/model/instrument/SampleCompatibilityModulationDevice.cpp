/*
 * Holds the settings of an older combined modulation device (an envelope, two LFOs and a follower)
 * and turns them into separate devices. The Take methods fill it from older single devices, with
 * null standing for a part that isn't there. Upgrade then reads the same members, creates envelope
 * and LFO devices for the same target in the parent modulation set, converts times, rates and
 * amounts to their units, and finally removes this device from the set. An LFO mode of -1 means
 * that LFO is off, a convention shared by reset, take and upgrade.
 */
#include "model/instrument/SampleCompatibilityModulationDevice.h"

#include <algorithm>
#include <atomic>

#include "foundation/product/ProductMacros.h"
#include "foundation/threads/Command.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "model/instrument/SampleModulationSet.h"

namespace velmora {

namespace {

// Three beats in the old unit of 24ths.
constexpr int kCompatibilityEnvelopeLength = 72;
// Older devices count 24ths of a beat; current ones 256ths.
constexpr int kOldToBeatUnits = 256;
constexpr int kOldBeatUnits = 24;

// One flag for the whole process, not per device, and false again at each start.
std::atomic<bool> gModulationUpgradeHintShown{false};

// Returns a new object without an owner; the constructor puts each one straight into a member that
// counts references.
TSampleModulationDeviceParameter* NewCompatibilityParameter(const char16_t* name, float minimum,
                                                            float maximum, float defaultValue,
                                                            int scalingArgument = 0) {
  return new TSampleModulationDeviceParameter(TString(name), {minimum, maximum}, defaultValue,
                                              TFilterDeviceParameter::kContinuousParameter,
                                              scalingArgument);
}

// Multiplies in 64 bits before dividing, because time * 256 leaves the int range above 8388607.
// The division drops the fraction: 72 becomes 768, 1 becomes 10 (from 10.67). Since the factor is
// above 10, two different times stay different unless ClampTime limits them.
int OldTimeToBeatUnits(int time) {
  return TEnvelope::ClampTime(int64_t(time) * kOldToBeatUnits / kOldBeatUnits);
}

// Converted values can fall outside the new parameter's range, so they are limited to it before
// they are set.
void SetClamped(TFilterDeviceParameter& parameter, float value) {
  const TRange<float>& range = parameter.Range();
  parameter.SetValue(std::clamp(value, range.mMin, range.mMax));
}

}  // namespace

TSampleCompatibilityModulationDevice::TSampleCompatibilityModulationDevice()
    : TSampleModulationDevice(TString(u"Modulation"), TString(u"Mod")),
      mpEnvelopeDecay(NewCompatibilityParameter(u"Decay", 0.0f, 4095.0f, 128.0f)),
      mpEnvelopeNodes(new TEnvelope()),
      mpLfo1Dephase(NewCompatibilityParameter(u"Lfo1 Dephase", 0.0f, 180.0f, 0.0f)),
      mpLfo1Frequency(NewCompatibilityParameter(u"Lfo1 Frequency", 0.0f, 127.0f, 3.0f)),
      mpLfo1Amplitude(NewCompatibilityParameter(u"Lfo1 Amplitude", 0.0f, 127.0f, 27.0f)),
      mpLfo2Dephase(NewCompatibilityParameter(u"Lfo2 Dephase", 0.0f, 180.0f, 0.0f)),
      mpLfo2Frequency(NewCompatibilityParameter(u"Lfo2 Frequency", 0.0f, 127.0f, 3.0f)),
      mpLfo2Amplitude(NewCompatibilityParameter(u"Lfo2 Amplitude", 0.0f, 127.0f, 27.0f)),
      mpAutoAmpAttack(NewCompatibilityParameter(u"Follower Attack", 1.0f, 255.0f, 20.0f)),
      mpAutoAmpRelease(NewCompatibilityParameter(u"Follower Release", 1.0f, 255.0f, 80.0f)),
      mpAutoAmpAmount(NewCompatibilityParameter(u"Follower Amount", -127.0f, 127.0f, 100.0f, 1)) {
  mpEnvelopeDecay->VisualizationObservable().SetEnumValue(TFilterDeviceParameter::kDontShow);
  mpEnvelopeDecay->SetFlags(TFilterDeviceParameter::kCommandAddressable |
                            TFilterDeviceParameter::kMetaDeviceTarget);
  // Runs before the length observer is added at the end of the constructor, so this first setup
  // doesn't call back into OnLengthChanged.
  ResetEnvelope();
  VELMORA_ADD_MEMBER(mEnvelopeIsActive, kMemberStored);
  VELMORA_ADD_MEMBER(mEnvelopeSustainIsActive, kMemberStored);
  VELMORA_ADD_MEMBER(mEnvelopeSustainPos, kMemberStored);
  VELMORA_ADD_MEMBER(mEnvelopeLoopStart, kMemberStored);
  VELMORA_ADD_MEMBER(mEnvelopeLoopEnd, kMemberStored);
  VELMORA_ADD_MEMBER(mEnvelopeLoopMode, kMemberStored);
  RegisterParameter(mpEnvelopeDecay.Get(), u"mpEnvelopeDecay");
  // The literal, not the C++ member, gives the element its name. Keep it when renaming the member,
  // or stored documents no longer match.
  AddChildNode(mpEnvelopeNodes.Get(), MemberElementName(u"mpEnvelopeNodes"), kMemberStored);
  VELMORA_ADD_MEMBER(mLfo1Mode, kMemberStored);
  RegisterParameter(mpLfo1Dephase.Get(), u"mpLfo1Dephase");
  RegisterParameter(mpLfo1Frequency.Get(), u"mpLfo1Frequency");
  RegisterParameter(mpLfo1Amplitude.Get(), u"mpLfo1Amplitude");
  VELMORA_ADD_MEMBER(mLfo2Mode, kMemberStored);
  RegisterParameter(mpLfo2Dephase.Get(), u"mpLfo2Dephase");
  RegisterParameter(mpLfo2Frequency.Get(), u"mpLfo2Frequency");
  RegisterParameter(mpLfo2Amplitude.Get(), u"mpLfo2Amplitude");
  VELMORA_ADD_MEMBER(mAutoAmpIsActive, kMemberStored);
  RegisterParameter(mpAutoAmpAttack.Get(), u"mpAutoAmpAttack");
  RegisterParameter(mpAutoAmpRelease.Get(), u"mpAutoAmpRelease");
  RegisterParameter(mpAutoAmpAmount.Get(), u"mpAutoAmpAmount");
  UpdateElementName();
  // These nine are plain observables that don't pass through RegisterParameter, so each is
  // observed by hand. A new plain setting has to be added here as well as to the stored members.
  for (TObservable* pValue : std::initializer_list<TObservable*>{
           &mEnvelopeIsActive, &mEnvelopeSustainIsActive, &mEnvelopeSustainPos, &mEnvelopeLoopStart,
           &mEnvelopeLoopEnd, &mEnvelopeLoopMode, &mLfo1Mode, &mLfo2Mode, &mAutoAmpIsActive}) {
    ObserveParameterValue(*pValue);
  }
  mpEnvelopeNodes->LengthObservable().AddObserver(
      this, &TSampleCompatibilityModulationDevice::OnLengthChanged);
}

// The destructor's body runs before the members are destroyed, so everything is detached while it
// still exists.
TSampleCompatibilityModulationDevice::~TSampleCompatibilityModulationDevice() { DetachAll(); }

void TSampleCompatibilityModulationDevice::ResetEnvelope() {
  TEnvelope& envelope = *mpEnvelopeNodes;
  RemoveAllEnvelopePoints(envelope);
  envelope.LengthObservable() = kCompatibilityEnvelopeLength;
  envelope.PlayModeObservable().SetEnumValue(TEnvelope::kCurve);
  envelope.PolarityObservable().SetEnumValue(TEnvelope::kUnipolar);
  envelope.SetValueQuantum(0.0f);
}

void TSampleCompatibilityModulationDevice::ResetOptions() {
  TSampleModulationDevice::ResetOptions();
  mEnvelopeIsActive = false;
  mEnvelopeSustainIsActive = false;
  mEnvelopeSustainPos = 0;
  mEnvelopeLoopStart = 0;
  // The last position of the default length of 72, counted from 0. ResetEnvelope below sets that
  // length.
  mEnvelopeLoopEnd = 71;
  mEnvelopeLoopMode.SetEnumValue(TAudioTypes::TLoopMode::kOff);
  ResetEnvelope();
  mLfo1Mode = -1;
  mLfo2Mode = -1;
  mAutoAmpIsActive = false;
}

// Drops the points held so far before the document's values arrive, so that old points don't
// remain among the loaded ones.
void TSampleCompatibilityModulationDevice::LoadingBegins() {
  TSampleModulationDevice::LoadingBegins();
  RemoveAllEnvelopePoints(*mpEnvelopeNodes);
}

void TSampleCompatibilityModulationDevice::OnLengthChanged(TObservable* /*sender*/,
                                                           TNotificationKind kind) {
  // Acts only after the change, when Length() already answers the new length that the markers must
  // fit.
  if (kind == kNotifyAfterChange) {
    ClampMarkers();
  }
}

void TSampleCompatibilityModulationDevice::ClampMarkers() {
  ClampEnvelopeMarkers(mpEnvelopeNodes->Length(), mEnvelopeSustainPos, mEnvelopeLoopStart,
                       mEnvelopeLoopEnd);
}

// ---- taking older devices

void TSampleCompatibilityModulationDevice::TakeEnvelopeAndLfos(
    TSampleEnvelopeModulationDevice* envelope, TSampleLfoModulationDevice* lfo1,
    TSampleLfoModulationDevice* lfo2) {
  // Without an envelope device the envelope settings stay as they are, rather than being reset.
  if (envelope) {
    mEnvelopeIsActive = envelope->IsActive();
    mEnvelopeSustainIsActive = envelope->SustainIsActive().Value();
    mEnvelopeSustainPos = envelope->SustainPos().Value();
    mEnvelopeLoopMode.SetValue(envelope->LoopMode().Value());
    mEnvelopeLoopStart = envelope->LoopStart().Value();
    mEnvelopeLoopEnd = envelope->LoopEnd().Value();
    mpEnvelopeDecay->SetValue(envelope->Decay()->Value());
    // Comes after the markers: if the assigned nodes bring another length, OnLengthChanged fits
    // the markers just taken to it.
    mpEnvelopeNodes->Assign(envelope->Nodes());
  }
  // Pairs a source LFO with references to this device's own members, so one loop fills both LFOs.
  struct TLfoPart {
    TSampleLfoModulationDevice* mpSource;
    TObservableBaseType<int>& mMode;
    TFilterDeviceParameter& mFrequency;
    TFilterDeviceParameter& mAmplitude;
    TFilterDeviceParameter& mDephase;
  };
  for (const TLfoPart& part :
       {TLfoPart{lfo1, mLfo1Mode, *mpLfo1Frequency, *mpLfo1Amplitude, *mpLfo1Dephase},
        TLfoPart{lfo2, mLfo2Mode, *mpLfo2Frequency, *mpLfo2Amplitude, *mpLfo2Dephase}}) {
    if (!part.mpSource) {
      continue;
    }
    // One number holds both the switch and the mode. The mode of an inactive source is not kept,
    // though its frequency, amplitude and dephase are still copied below.
    part.mMode = part.mpSource->IsActive() ? part.mpSource->Mode().Value() : -1;
    part.mFrequency.SetValue(part.mpSource->Frequency()->Value());
    part.mAmplitude.SetValue(part.mpSource->Amplitude()->Value());
    part.mDephase.SetValue(part.mpSource->Dephase()->Value());
  }
}

void TSampleCompatibilityModulationDevice::TakeEnvelopeLfoAndFollower(
    TSampleEnvelopeModulationDevice* envelope, TSampleLfoModulationDevice* lfo,
    TSampleAutoAmpModulationDevice* follower) {
  TakeEnvelopeAndLfos(envelope, lfo, nullptr);
  // The null passed above leaves the second LFO untouched, so it has to be switched off here
  // explicitly.
  mLfo2Mode = -1;
  if (follower) {
    mAutoAmpIsActive = follower->IsActive();
    mpAutoAmpAttack->SetValue(follower->Attack()->Value());
    mpAutoAmpRelease->SetValue(follower->Release()->Value());
    mpAutoAmpAmount->SetValue(follower->Amount()->Value());
  }
}

// ---- upgrade

void TSampleCompatibilityModulationDevice::UpgradeLfo(TSampleModulationSet& set, int target,
                                                      int mode,
                                                      const TFilterDeviceParameter& frequency,
                                                      const TFilterDeviceParameter& amplitude,
                                                      const TFilterDeviceParameter& dephase) {
  // For volume, an operand that multiplies by 0.5 is created ahead of the LFO. A level of 1.0
  // comes down to 0.5, which leaves the bipolar LFO room to add in both directions. Each active
  // LFO brings its own operand.
  if (target == TInstrumentTypes::kVolume) {
    if (auto* pOperand = dynamic_cast<TSampleOperandModulationDevice*>(
            TSampleModulationSet::CreateSampleModulationDevice(&set, TString(u"Operand"),
                                                               target))) {
      pOperand->Operator().SetEnumValue(TInstrumentTypes::TModulationOperator::kMultiply);
      pOperand->Value()->SetValue(0.5f);
    }
  }
  auto* pLfo = dynamic_cast<TSampleLfoModulationDevice*>(
      TSampleModulationSet::CreateSampleModulationDevice(&set, TString(u"LFO"), target));
  // The cast gives null both when no device was created and when it is of another type.
  if (!pLfo) {
    return;
  }
  pLfo->Operator().SetEnumValue(TInstrumentTypes::TModulationOperator::kAdd);
  pLfo->SetTempoSynced(true);
  pLfo->Bipolar() = true;
  pLfo->Mode().SetValue(mode);
  TFilterDeviceParameter& lfoFrequency = *pLfo->Frequency();
  // Old rates are scaled by 24/256 and then taken as display values, which the parameter's
  // converter turns into its internal value. The old default of 3 becomes 0.28125, the maximum of
  // 127 about 11.9. Converter and range are read after tempo sync was switched on; keep that order
  // in case they depend on it.
  SetClamped(lfoFrequency, lfoFrequency.ValueConverter()->FromDisplayValue(
                               frequency.Value() * 24.0f / 256.0f, lfoFrequency.Range()));
  // The old full amplitude of 127 becomes 1.0, but for pitch only 1/12, as 1524 is 12 * 127. The
  // old default of 27 gives about 0.213, or 0.0177 for pitch.
  const float scale = target == TInstrumentTypes::kPitch ? 1.0f / 1524.0f : 1.0f / 127.0f;
  SetClamped(*pLfo->Amplitude(), amplitude.Value() * scale);
  SetClamped(*pLfo->Dephase(), dephase.Value());
}

void TSampleCompatibilityModulationDevice::Upgrade() {
  auto* pSet = dynamic_cast<TSampleModulationSet*>(ParentContainer());
  // Does nothing unless the device currently belongs to a modulation set, so a second call after
  // the removal has no effect.
  if (!pSet || pSet->IndexOfDevice(this) == -1) {
    return;
  }
  THoldCommandQueues hold(pSet);
  SetUndoActionName(TString(u"Upgrade modulation device"));
  // Removal may drop the set's reference, and the code after it still uses this object.
  const TPtr<TSampleModulationDevice> keep(this);
  const int target = Target();
  if (mEnvelopeIsActive.Value()) {
    if (auto* pEnvelope = dynamic_cast<TSampleEnvelopeModulationDevice*>(
            TSampleModulationSet::CreateSampleModulationDevice(pSet, TString(u"Envelope"),
                                                               target))) {
      pEnvelope->SetTempoSynced(true);
      // Bipolar targets get the envelope added to their value, the others multiplied with it.
      // Operator, device and nodes must agree on this one choice.
      const bool bipolar = TInstrumentTypes::IsBipolarModulationTarget(target);
      pEnvelope->Operator().SetEnumValue(bipolar
                                             ? TInstrumentTypes::TModulationOperator::kAdd
                                             : TInstrumentTypes::TModulationOperator::kMultiply);
      pEnvelope->Bipolar() = bipolar;
      TEnvelope& nodes = pEnvelope->Nodes();
      nodes.Assign(*mpEnvelopeNodes);
      // The copy brings the old polarity; the device's own holds.
      nodes.PolarityObservable().SetEnumValue(bipolar ? TEnvelope::kBipolar : TEnvelope::kUnipolar);
      // Lengthened before the points move, so that their new times fit: with 72 grown to 768, a
      // point at 71 goes to 757.
      nodes.LengthObservable() = OldTimeToBeatUnits(nodes.Length());
      TEnvelopePointList points;
      nodes.CopyPointsTo(points);
      // From the last point to the first, because every time grows and the copied list is taken to
      // be in time order. With points at 1 and 10, moving the first one first would put it on 10,
      // where the other still sits; backwards, 10 goes to 106 and then 1 to 10. Reading times from
      // the copy keeps the loop independent of the changing envelope.
      for (int i = points.Count() - 1; i >= 0; --i) {
        nodes.MovePoint(points[i].mTime, OldTimeToBeatUnits(points[i].mTime));
      }
      pEnvelope->SustainIsActive() = mEnvelopeSustainIsActive.Value();
      // The markers use the same conversion as the points, so a marker that sat on a point still
      // does. They follow the new length, which has to hold them.
      pEnvelope->SustainPos() = OldTimeToBeatUnits(mEnvelopeSustainPos.Value());
      pEnvelope->LoopMode().SetValue(mEnvelopeLoopMode.Value());
      pEnvelope->LoopStart() = OldTimeToBeatUnits(mEnvelopeLoopStart.Value());
      pEnvelope->LoopEnd() = OldTimeToBeatUnits(mEnvelopeLoopEnd.Value());
      // Decay has a factor of its own, unrelated to the beat units: the old default of 128 becomes
      // about 23.9.
      SetClamped(*pEnvelope->Decay(), mpEnvelopeDecay->Value() * 0.187f);
    }
    // Belongs to the active envelope only: a device with just its LFOs on leaves the mixer's
    // cutoff or resonance value alone.
    if (target == TInstrumentTypes::kCutoff || target == TInstrumentTypes::kResonance) {
      if (TSampleMixerModulationDevice* pMixer = pSet->MixerDevice()) {
        pMixer->DomainParameter(target)->SetValue(127.0f);
      }
    }
  }
  // The envelope was created first, then follow LFO 1 and LFO 2, each with this device's target.
  if (mLfo1Mode.Value() != -1) {
    UpgradeLfo(*pSet, target, mLfo1Mode.Value(), *mpLfo1Frequency, *mpLfo1Amplitude,
               *mpLfo1Dephase);
  }
  if (mLfo2Mode.Value() != -1) {
    UpgradeLfo(*pSet, target, mLfo2Mode.Value(), *mpLfo2Frequency, *mpLfo2Amplitude,
               *mpLfo2Dephase);
  }
  // Last, since everything above still reads this device's values and target.
  pSet->RemoveDevice(this, true);
  // The last reference goes in a later GUI-role turn: the caller may still
  // be inside this device.
  if (TThreadCommunicator* pCommunicator = TThreadCommunicator::Instance()) {
    // The posted command gives this reference back when the GUI role runs it. It is taken only if
    // there is a communicator to post to, as nothing would release it otherwise.
    AddReference();
    const TPtr<TCommand> pRelease(new TDecRefCommand(this));
    pCommunicator->PostCommand(kThreadRoleGui, pRelease.Get());
  }
}

// ---- audio side

void TSampleCompatibilityModulationDevice::SetEnvelopeStateProvider(
    const TSampleModulationStateProvider& provider) {
  // The envelope and each LFO have a state slot of their own, so installing one provider leaves
  // the other two in place.
  mEnvelopeState.Install(provider);
}

void TSampleCompatibilityModulationDevice::SetLfo1StateProvider(
    const TSampleModulationStateProvider& provider) {
  mLfo1State.Install(provider);
}

void TSampleCompatibilityModulationDevice::SetLfo2StateProvider(
    const TSampleModulationStateProvider& provider) {
  mLfo2State.Install(provider);
}

// ---- upgrade hint

bool TSampleCompatibilityModulationDevice::ModulationUpgradeHintShown() {
  // The flag is atomic, so it can be read and set from different threads without a lock.
  return gModulationUpgradeHintShown.load();
}

void TSampleCompatibilityModulationDevice::SetModulationUpgradeHintShown(bool shown) {
  gModulationUpgradeHintShown.store(shown);
}

// Upgrade itself asks nothing and starts at once, so a caller that wants the user's consent has to
// show this text before calling it.
TString TSampleCompatibilityModulationDevice::ModulationUpgradeMessage() {
  return ExpandProductMacros(TString(
      u"Upgrading will convert an instrument's deprecated modulation devices into a set of "
      u"non-deprecated ones, but the new devices may not always sound exactly the same as the "
      u"old ones did. So please check all settings carefully and tweak them manually if "
      u"necessary."));
}

TString TSampleCompatibilityModulationDevice::ModulationUpgradeTitle() {
  return TString(u"Modulation upgrade");
}

}  // namespace velmora
