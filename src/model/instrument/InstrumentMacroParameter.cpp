/*
 * Turns a macro's value of 0 .. 100 into normalised positions of device parameters and back, and
 * keeps the mappings on their targets while chains and devices are moved. A mapping stores indices
 * instead of pointers and resolves them afresh on a query: macro, instrument, chain, device,
 * parameter, with a null at one step passed on to the next. The macro learns of insertions and
 * removals through its list's notifications, whichever method caused them. Those handlers set or
 * clear the target's linked mark, watch the range and curve, and fire mChanged. Index maintenance
 * edits the stored indices directly and leaves the linked marks alone, except where it erases a
 * mapping.
 */
#include "model/instrument/InstrumentMacroParameter.h"

#include <algorithm>

#include "document/undo/ActionRecord.h"
#include "dsp/library/CurveTables.h"
#include "model/instrument/VelmoraInstrument.h"

namespace velmora {

namespace {

// Both directions of the mapping and the converter's range use this one value, so a macro value
// found by MacroValueOf fits what TargetPosition expects.
constexpr float kMacroRange = 100.0f;

float ClampUnit(float value) { return std::clamp(value, 0.0f, 1.0f); }

// Both ends belong to the range: 2 .. 4 takes in 2, 3 and 4.
bool InIndexRange(int value, const TRange<int>& range) {
  return value >= range.mMin && value <= range.mMax;
}

// The chain's label and the device's name as the long or the short form
// shows them.
TString MappingName(const TInstrumentParameterMapping& mapping, bool shortForm) {
  // A parameter resolves through its device and chain, so once this is non-null both can be
  // dereferenced below without checks of their own.
  const TFilterDeviceParameter* pParameter = mapping.Parameter();
  if (!pParameter) {
    return TString();
  }
  const TFilterDevice& device = *mapping.TargetDevice();
  TString chain;
  // The static casts rely on TargetChain choosing by the same type: for kModulationSet it returns
  // what ModulationSet() gave, for kSampleDsp what SampleDeviceChain() gave. A new chain type
  // needs a branch in both places.
  if (mapping.mDestChainType.EnumValue() ==
      TInstrumentParameterMapping::TTargetChain::kModulationSet) {
    chain = TString(shortForm ? u"Mod. " : u"Modulation ") +
            static_cast<TSampleModulationSet*>(mapping.TargetChain())->Name();
  } else {
    chain = TString(shortForm ? u"Smpl. " : u"Sample ") +
            static_cast<TSampleFilterDeviceChain*>(mapping.TargetChain())->Name();
  }
  return chain + u": " + (shortForm ? device.ShortDisplayName() : device.DisplayName()) + u": " +
         pParameter->Name();
}

}  // namespace

// ---- mapping

TInstrumentParameterMapping::TInstrumentParameterMapping()
    : mDestChainType(TTargetChain::kModulationSet),
      mDestChainIndex(-1),
      mDestDeviceIndex(-1),
      mDestParameterIndex(-1),
      mMin(0.0f),
      mMax(1.0f),
      mScaling(TAudioTypes::kSignalScalingLinear) {
  // Until AttachToParameter or a load sets the indices, -1 makes every resolving step return null.
  // The default range 0 .. 1 covers the target's whole range upwards.
  VELMORA_ADD_MEMBER(mDestChainType, kMemberStored);
  VELMORA_ADD_MEMBER(mDestChainIndex, kMemberStored);
  VELMORA_ADD_MEMBER(mDestDeviceIndex, kMemberStored);
  VELMORA_ADD_MEMBER(mDestParameterIndex, kMemberStored);
  VELMORA_ADD_MEMBER(mMin, kMemberStored);
  VELMORA_ADD_MEMBER(mMax, kMemberStored);
  VELMORA_ADD_MEMBER(mScaling, kMemberStored);
  UpdateElementName();
}

TInstrumentParameterMapping::~TInstrumentParameterMapping() = default;

// The mapping's direct parent is the macro's list, so the search has to step over lists. Under
// another kind of parent the cast gives null and the mapping resolves to nothing.
TInstrumentMacroParameter* TInstrumentParameterMapping::Macro() const {
  return dynamic_cast<TInstrumentMacroParameter*>(ParentSkippingLists());
}

TVelmoraInstrument* TInstrumentParameterMapping::Instrument() const {
  const TInstrumentMacroParameter* pMacro = Macro();
  return pMacro ? pMacro->OwningInstrument() : nullptr;
}

TFilterDeviceContainer* TInstrumentParameterMapping::TargetChain() const {
  const TVelmoraInstrument* pInstrument = Instrument();
  // The index is tested against the current counts at every call, so one left behind by a removed
  // chain gives null and not an access past the end. An index within the counts is taken as it is,
  // even if another chain now stands there; the Shift, Remove and Swap methods of the macro exist
  // to prevent that.
  const int index = mDestChainIndex.Value();
  if (!pInstrument || index < 0) {
    return nullptr;
  }
  const TInstrumentSampleGenerator& generator = pInstrument->SampleGenerator();
  if (mDestChainType.EnumValue() == TTargetChain::kSampleDsp) {
    return index < generator.DeviceChainCount() ? generator.SampleDeviceChain(index) : nullptr;
  }
  return index < generator.ModulationSetCount() ? generator.ModulationSet(index) : nullptr;
}

TFilterDevice* TInstrumentParameterMapping::TargetDevice() const {
  const TFilterDeviceContainer* pChain = TargetChain();
  const int index = mDestDeviceIndex.Value();
  return pChain && index >= 0 && index < pChain->DeviceCount() ? pChain->Device(index) : nullptr;
}

TFilterDeviceParameter* TInstrumentParameterMapping::Parameter() const {
  const TFilterDevice* pDevice = TargetDevice();
  const int index = mDestParameterIndex.Value();
  return pDevice && index >= 0 && index < pDevice->ParameterCount() ? pDevice->Parameter(index)
                                                                    : nullptr;
}

void TInstrumentParameterMapping::AttachToParameter(const TFilterDeviceParameter* parameter) {
  // Clearing this index first makes every early return below leave the mapping unresolved,
  // whatever the other indices still hold.
  mDestParameterIndex = -1;
  // The walk goes upwards from the parameter and never asks for the mapping's own parent, so a
  // mapping can be attached before it is in a macro's list. That order matters: MappingInserted
  // marks the target as linked on insertion, and attaching later sets no mark.
  const TFilterDevice* pDevice = parameter ? parameter->FindOwnerFilterDevice() : nullptr;
  const TFilterDeviceContainer* pChain = pDevice ? pDevice->ParentContainer() : nullptr;
  const auto* pGenerator =
      pChain ? dynamic_cast<const TInstrumentSampleGenerator*>(pChain->ParentSkippingLists())
             : nullptr;
  if (!pGenerator) {
    return;
  }
  int chainIndex = -1;
  if (const auto* pSet = dynamic_cast<const TSampleModulationSet*>(pChain)) {
    mDestChainType.SetEnumValue(TTargetChain::kModulationSet);
    chainIndex = pGenerator->IndexOfModulationSet(pSet);
  } else if (dynamic_cast<const TSampleFilterDeviceChain*>(pChain)) {
    mDestChainType.SetEnumValue(TTargetChain::kSampleDsp);
    chainIndex = pGenerator->IndexOfDeviceChain(pChain);
  }
  // The chain type may have changed by now, but with the parameter index at -1 the mapping still
  // resolves to nothing.
  if (chainIndex == -1) {
    return;
  }
  // The parameter index comes last, so the mapping doesn't resolve to a wrong parameter while the
  // chain and device indices are half updated.
  mDestChainIndex = chainIndex;
  mDestDeviceIndex = pDevice->IndexInContainer();
  mDestParameterIndex = parameter->ParameterIndex();
}

TString TInstrumentParameterMapping::DisplayName() const { return MappingName(*this, false); }

TString TInstrumentParameterMapping::ShortDisplayName() const { return MappingName(*this, true); }

// The value is clamped before the curve and the result after it, so neither a macro value outside
// 0 .. 100 nor a Min or Max outside 0 .. 1 leaves the unit range. With Min 0.8, Max 0.2 and a
// curve result of 0.25 the position is 0.8 + 0.25 * -0.6 = 0.65.
float TInstrumentParameterMapping::TargetPosition(float macroValue) const {
  const float curve =
      ApplyScalingCurve(ClampUnit(macroValue / kMacroRange), int32_t(mScaling.Value()));
  return ClampUnit(mMin.Value() + curve * (mMax.Value() - mMin.Value()));
}

bool TInstrumentParameterMapping::MacroValueOf(float position, float& macroValue) const {
  // The width is negative when Max is below Min, and the division then turns the direction round:
  // position 0.65 with Min 0.8 and Max 0.2 gives -0.15 / -0.6 = 0.25 before the curve is inverted.
  // A position outside the mapped range lands on the nearer end. The output stays untouched when
  // the width is zero.
  const float width = mMax.Value() - mMin.Value();
  if (width == 0.0f) {
    return false;
  }
  const float along = ClampUnit((position - mMin.Value()) / width);
  macroValue = kMacroRange * InvertScalingCurve(along, int32_t(mScaling.Value()));
  return true;
}

void TInstrumentParameterMapping::TransferValue(float macroValue) const {
  if (TFilterDeviceParameter* pParameter = Parameter()) {
    pParameter->SetNormalizedValue(TargetPosition(macroValue));
  }
}

// ---- converter

TInstrumentMacroParameterValueConverter::TInstrumentMacroParameterValueConverter(
    TInstrumentMacroParameter* macro)
    : TValueConverter<float>(TRange<float>{0.0f, kMacroRange}, TString(), TString(),
                             TString(u"%.1f"), TString(u"%g")),
      mMacro(macro) {}

// Both callers dereference the result's Parameter() unchecked, so a mapping that doesn't resolve
// must not be returned. With two or more mappings there is no single target whose text could stand
// for the macro, even if just one of them resolves.
const TInstrumentParameterMapping* TInstrumentMacroParameterValueConverter::TextMapping() const {
  const TInstrumentMacroParameter* pMacro = mMacro.Get();
  if (!pMacro || pMacro->MappingCount() != 1) {
    return nullptr;
  }
  const TInstrumentParameterMapping* pMapping = pMacro->Mapping(0);
  const TFilterDeviceParameter* pTarget = pMapping->Parameter();
  const bool ownText = pTarget && (pTarget->ValueKind() == TFilterDeviceParameter::kSwitch ||
                                   pTarget->ValueKind() == TFilterDeviceParameter::kStepped);
  return ownText ? pMapping : nullptr;
}

TString TInstrumentMacroParameterValueConverter::ToString(float value,
                                                          const TRange<float>& range) const {
  const TInstrumentParameterMapping* pMapping = TextMapping();
  if (!pMapping) {
    return TValueConverter<float>::ToString(value, range);
  }
  const TFilterDeviceParameter& target = *pMapping->Parameter();
  // The normalised position is stretched over the target's own range: position 0.5 on a range of 1
  // .. 5 formats 1 + 4 * 0.5 = 3.
  const TRange<float>& targetRange = target.Range();
  return target.FormatValue(targetRange.mMin + (targetRange.mMax - targetRange.mMin) *
                                                   pMapping->TargetPosition(value));
}

bool TInstrumentMacroParameterValueConverter::FromString(float& value, const TString& text,
                                                         const TRange<float>& range) const {
  const TInstrumentParameterMapping* pMapping = TextMapping();
  if (!pMapping) {
    return TValueConverter<float>::FromString(value, text, range);
  }
  const TFilterDeviceParameter& target = *pMapping->Parameter();
  // Parsing goes into a local so that value changes only when every step has succeeded.
  float parsed = 0.0f;
  if (!target.ParseValue(text, parsed)) {
    return false;
  }
  const TRange<float>& targetRange = target.Range();
  const float width = targetRange.mMax - targetRange.mMin;
  // This reverses the step in ToString: 3 on a range of 1 .. 5 gives 2 / 4 = 0.5. A target range
  // without width takes position 0 to avoid a division by zero.
  const float position = width != 0.0f ? (parsed - targetRange.mMin) / width : 0.0f;
  float macroValue = 0.0f;
  if (!pMapping->MacroValueOf(position, macroValue)) {
    return false;
  }
  value = macroValue;
  return true;
}

// ---- macro

TInstrumentMacroParameter::TInstrumentMacroParameter(const TString& name)
    : TMacroParameter(name), mpMappings(new TDocumentList<TInstrumentParameterMapping>()) {
  SetValueConverter(
      TPtr<TValueConverter<float>>(new TInstrumentMacroParameterValueConverter(this)));
  AddChildNode(mpMappings.Get(), MemberElementName(u"mpMappings"), kMemberStored);
  UpdateElementName();
  // Direct delivery is needed for removals: MappingRemoved has to run while the mapping is still
  // in the list, or it could neither resolve the target nor count it.
  mpMappings->AddedObservable().AddObserver(this, &TInstrumentMacroParameter::MappingInserted,
                                            kDeliverDirect);
  mpMappings->RemovedObservable().AddObserver(this, &TInstrumentMacroParameter::MappingRemoved,
                                              kDeliverDirect);
}

TInstrumentMacroParameter::~TInstrumentMacroParameter() { DetachAll(); }

void TInstrumentMacroParameter::LoadingEnds(bool success) {
  TMacroParameter::LoadingEnds(success);
  // MappingInserted may have seen a mapping before its target existed and left the target
  // unmarked, so all are gone through again. A mapping observed earlier isn't observed twice, as
  // ObserveMapping removes its delegate first. This runs for a failed load too, on whatever the
  // list holds.
  for (int i = 0; i < MappingCount(); ++i) {
    ObserveMapping(*Mapping(i), true);
    if (TFilterDeviceParameter* pParameter = Mapping(i)->Parameter()) {
      pParameter->SetIsLinked(true);
    }
  }
  mChanged.NotifyChange();
}

TList<TInstrumentParameterMapping*> TInstrumentMacroParameter::MappingList() const {
  TList<TInstrumentParameterMapping*> list;
  for (int i = 0; i < MappingCount(); ++i) {
    list.Append(Mapping(i));
  }
  return list;
}

int TInstrumentMacroParameter::MappingCountTo(const TFilterDeviceParameter* parameter) const {
  int count = 0;
  // The null test belongs here because an unresolved mapping also returns null from Parameter()
  // and would otherwise be counted as a match.
  for (int i = 0; parameter && i < MappingCount(); ++i) {
    count += Mapping(i)->Parameter() == parameter ? 1 : 0;
  }
  return count;
}

bool TInstrumentMacroParameter::IsMappedTo(const TFilterDeviceParameter* parameter) const {
  return MappingCountTo(parameter) > 0;
}

// Linking, observing and notifying follow from the list's event in MappingInserted, so nothing
// more is done here.
void TInstrumentMacroParameter::AppendMapping(TInstrumentParameterMapping* mapping) {
  mpMappings->Append(mapping);
}

void TInstrumentMacroParameter::AppendMappingNode(TInstrumentParameterMapping* mapping) {
  // The scope lasts to the end of the method and so covers the append. The list's observers still
  // run, which means the target is marked as with AppendMapping.
  TSuspendUndoScope suspend(DocumentRoot());
  mpMappings->Append(mapping);
}

template <typename TPredicate>
void TInstrumentMacroParameter::RemoveMappingsWhere(TPredicate predicate) {
  // Going backwards keeps the indices still to be visited valid after an Erase. The count is read
  // again at each step in case an observer of the removal has shortened the list further.
  for (int i = MappingCount() - 1; i >= 0; --i) {
    if (i < MappingCount() && predicate(*Mapping(i))) {
      mpMappings->Erase(i);
    }
  }
}

void TInstrumentMacroParameter::RemoveMapping(const TInstrumentParameterMapping* mapping) {
  RemoveMappingsWhere([&](const TInstrumentParameterMapping& each) { return &each == mapping; });
}

void TInstrumentMacroParameter::RemoveMappingsTo(const TFilterDeviceParameter* parameter) {
  // As in MappingCountTo, a null parameter must match nothing, or this would erase every
  // unresolved mapping.
  RemoveMappingsWhere([&](const TInstrumentParameterMapping& mapping) {
    return parameter && mapping.Parameter() == parameter;
  });
}

void TInstrumentMacroParameter::TransferValue() const {
  // Mappings are applied in list order, so where two of them share a target the later one decides
  // its value.
  for (int i = 0; i < MappingCount(); ++i) {
    Mapping(i)->TransferValue(Value());
  }
}

TInstrumentGlobalProperties* TInstrumentMacroParameter::GlobalProperties() const {
  // The macro has to be a direct child of the properties; unlike the mapping's search for its
  // macro, this one doesn't step over lists.
  return dynamic_cast<TInstrumentGlobalProperties*>(Parent());
}

TVelmoraInstrument* TInstrumentMacroParameter::OwningInstrument() const {
  const TInstrumentGlobalProperties* pProperties = GlobalProperties();
  return pProperties ? dynamic_cast<TVelmoraInstrument*>(pProperties->Parent()) : nullptr;
}

TString TInstrumentMacroParameter::ShownName() const {
  const TString name = DisplayName();
  return name.IsEmpty() ? Name() : name;
}

// Removing the delegate before adding it makes repeated calls harmless; a second registration
// would fire mChanged twice for one change. The destination indices are not watched, so
// retargeting a mapping or shifting its indices does not fire mChanged.
void TInstrumentMacroParameter::ObserveMapping(TInstrumentParameterMapping& mapping, bool observe) {
  const TObserverDelegate delegate(this, &TInstrumentMacroParameter::MappingValueChanged);
  for (TObservable* pMember :
       {static_cast<TObservable*>(&mapping.mMin), static_cast<TObservable*>(&mapping.mMax),
        static_cast<TObservable*>(&mapping.mScaling)}) {
    if (pMember->HasObserver(delegate)) {
      pMember->RemoveObserver(delegate);
    }
    if (observe) {
      pMember->AddObserver(delegate, kDeliverDirect);
    }
  }
}

void TInstrumentMacroParameter::MappingInserted(TObservable* sender, TNotificationKind kind) {
  const auto* pEvent = dynamic_cast<TDocumentListNodeEvent*>(sender);
  auto* pMapping = pEvent ? dynamic_cast<TInstrumentParameterMapping*>(pEvent->Node()) : nullptr;
  // The target can be resolved once the mapping is in the tree, since Parameter() climbs from the
  // mapping to the instrument. The notification before the change is therefore ignored.
  if (kind != kNotifyAfterChange || !pMapping) {
    return;
  }
  ObserveMapping(*pMapping, true);
  if (TFilterDeviceParameter* pParameter = pMapping->Parameter()) {
    pParameter->SetIsLinked(true);
  }
  mChanged.NotifyChange();
}

void TInstrumentMacroParameter::MappingRemoved(TObservable* sender, TNotificationKind kind) {
  const auto* pEvent = dynamic_cast<TDocumentListNodeEvent*>(sender);
  auto* pMapping = pEvent ? dynamic_cast<TInstrumentParameterMapping*>(pEvent->Node()) : nullptr;
  if (!pMapping) {
    return;
  }
  // The mark is cleared before the mapping leaves, while its parents still lead to the target. It
  // is still part of the count then, so 1 means that it is the last one: with a second mapping
  // onto the same parameter the count is 2 and the mark stays.
  if (kind == kNotifyBeforeChange) {
    ObserveMapping(*pMapping, false);
    TFilterDeviceParameter* pParameter = pMapping->Parameter();
    const TInstrumentGlobalProperties* pProperties = GlobalProperties();
    // Macros can share a target, so the count runs over the global properties where there are
    // some. Without them the macro can count just its own mappings.
    const int count =
        pProperties ? pProperties->MappingCountTo(pParameter) : MappingCountTo(pParameter);
    if (pParameter && count == 1) {
      pParameter->SetIsLinked(false);
    }
  } else if (kind == kNotifyAfterChange) {
    // Announced after the removal, so that listeners read a list without the mapping.
    mChanged.NotifyChange();
  }
}

void TInstrumentMacroParameter::MappingValueChanged(TObservable* /*sender*/,
                                                    TNotificationKind kind) {
  if (kind == kNotifyAfterChange) {
    mChanged.NotifyChange();
  }
}

// ---- target maintenance

void TInstrumentMacroParameter::ShiftTargetChains(TTargetChain type, const TRange<int>& chains,
                                                  int delta) {
  // A mapping is visited once, so an index moved into the range isn't moved again. Making room for
  // a chain at 2 among five takes the range 2 .. 4 with delta 1: 2 becomes 3 and 4 becomes 5.
  for (int i = 0; i < MappingCount(); ++i) {
    TInstrumentParameterMapping& mapping = *Mapping(i);
    if (mapping.mDestChainType.EnumValue() == type &&
        InIndexRange(mapping.mDestChainIndex.Value(), chains)) {
      mapping.mDestChainIndex = mapping.mDestChainIndex.Value() + delta;
    }
  }
}

// Erasing a mapping clears the linked mark through its indices, which finds the right parameter
// only while the chain still stands at this index. Removal also has to precede the shift that
// closes the gap: shifted first, the mappings of chain + 1 would take this index and be erased as
// well.
void TInstrumentMacroParameter::RemoveTargetChain(TTargetChain type, int chain) {
  RemoveMappingsWhere([&](const TInstrumentParameterMapping& mapping) {
    return mapping.mDestChainType.EnumValue() == type && mapping.mDestChainIndex.Value() == chain;
  });
}

void TInstrumentMacroParameter::SwapTargetChains(TTargetChain type, int a, int b) {
  for (int i = 0; i < MappingCount(); ++i) {
    TInstrumentParameterMapping& mapping = *Mapping(i);
    if (mapping.mDestChainType.EnumValue() != type) {
      continue;
    }
    // The else keeps an index from being exchanged twice: with a = 3 and b = 5, a mapping on 3
    // becomes 5 and a second independent test would turn it back into 3.
    if (mapping.mDestChainIndex.Value() == a) {
      mapping.mDestChainIndex = b;
    } else if (mapping.mDestChainIndex.Value() == b) {
      mapping.mDestChainIndex = a;
    }
  }
}

// Device indices count within one chain, so type and chain must both match before the range is
// tested; device 2 of another chain stays where it is.
void TInstrumentMacroParameter::ShiftTargetDevices(TTargetChain type, int chain,
                                                   const TRange<int>& devices, int delta) {
  for (int i = 0; i < MappingCount(); ++i) {
    TInstrumentParameterMapping& mapping = *Mapping(i);
    if (mapping.mDestChainType.EnumValue() == type && mapping.mDestChainIndex.Value() == chain &&
        InIndexRange(mapping.mDestDeviceIndex.Value(), devices)) {
      mapping.mDestDeviceIndex = mapping.mDestDeviceIndex.Value() + delta;
    }
  }
}

// The order described for RemoveTargetChain holds here too: erase while the device is still at its
// index, then shift the devices behind it.
void TInstrumentMacroParameter::RemoveTargetDevice(TTargetChain type, int chain, int device) {
  RemoveMappingsWhere([&](const TInstrumentParameterMapping& mapping) {
    return mapping.mDestChainType.EnumValue() == type && mapping.mDestChainIndex.Value() == chain &&
           mapping.mDestDeviceIndex.Value() == device;
  });
}

// Exchanges the indices in one pass, with the same either-or as SwapTargetChains; equal a and b
// change nothing.
void TInstrumentMacroParameter::SwapTargetDevices(TTargetChain type, int chain, int a, int b) {
  for (int i = 0; i < MappingCount(); ++i) {
    TInstrumentParameterMapping& mapping = *Mapping(i);
    if (mapping.mDestChainType.EnumValue() != type || mapping.mDestChainIndex.Value() != chain) {
      continue;
    }
    if (mapping.mDestDeviceIndex.Value() == a) {
      mapping.mDestDeviceIndex = b;
    } else if (mapping.mDestDeviceIndex.Value() == b) {
      mapping.mDestDeviceIndex = a;
    }
  }
}

}  // namespace velmora
