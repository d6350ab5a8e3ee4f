/*
 * Runs a chain of effects inside one device and puts macros in front of their parameters. A macro
 * holds a list of mappings, and a mapping names its target by device and parameter index and
 * resolves it through the owning device's inner chain at each use. Because indices go stale when
 * devices move, the inner chain rewrites or removes mappings as its devices are shifted, removed
 * or swapped. Inserting and removing mappings also keeps the targets' linked flag, which the
 * device sets again after loading. Notifications about the surrounding song are handed on to the
 * inner devices.
 */
#include "devices/registry/meta/KovvelDevice.h"

#include <algorithm>

#include "document/observables/Subscriptions.h"
#include "dsp/library/CurveTables.h"
#include "foundation/text/ValueText.h"
#include "model/devices/DeviceChainUpgrades.h"
#include "model/devices/MetaDevice.h"
#include "model/devices/MultiSendDevice.h"
#include "model/devices/presets/PresetLibraries.h"

namespace velmora {

namespace {

const char16_t kEffectsCategory[] = u"Audio/Effects";

float Clamp01(float value) { return std::clamp(value, 0.0f, 1.0f); }

// Null for a node that is no parameter, such as the missing parent of a mapping that is in no
// macro yet, and for a parameter of another kind of device.
TKovvelDevice* KovvelOf(const TDocumentNode* node) {
  const auto* pParameter = dynamic_cast<const TFilterDeviceParameter*>(node);
  return pParameter ? dynamic_cast<TKovvelDevice*>(pParameter->FindOwnerFilterDevice()) : nullptr;
}

}  // namespace

// ---- mapping

TKovvelParameterMapping::TKovvelParameterMapping()
    : mDestDeviceIndex(-1),
      mDestParameterIndex(-1),
      mMin(0.0f),
      mMax(1.0f),
      mScaling(TAudioTypes::kSignalScalingLinear) {
  VELMORA_ADD_MEMBER(mDestDeviceIndex, kMemberStored);
  VELMORA_ADD_MEMBER(mDestParameterIndex, kMemberStored);
  VELMORA_ADD_MEMBER(mMin, kMemberStored);
  VELMORA_ADD_MEMBER(mMax, kMemberStored);
  VELMORA_ADD_MEMBER(mScaling, kMemberStored);
  UpdateElementName();
}

// The device is found through the macro that holds the mapping, so a mapping outside a macro has
// no destination whatever its indices say.
TFilterDevice* TKovvelParameterMapping::DestinationDevice() const {
  const TKovvelDevice* pKovvel = KovvelOf(ParentSkippingLists());
  return pKovvel ? pKovvel->InnerChain().Device(mDestDeviceIndex.Value()) : nullptr;
}

TFilterDeviceParameter* TKovvelParameterMapping::DestinationParameter() const {
  const TFilterDevice* pDevice = DestinationDevice();
  // The index may be -1 or beyond what the device offers, so it is checked against the parameter
  // count at each call.
  const int index = mDestParameterIndex.Value();
  return pDevice && index >= 0 && index < pDevice->ParameterCount() ? pDevice->Parameter(index)
                                                                    : nullptr;
}

// The device index is the position in the parameter's own container, so the parameter has to
// belong to the inner chain; IsInnerParameter tells. Null clears both indices.
void TKovvelParameterMapping::SetDestination(const TFilterDeviceParameter* parameter) {
  const TFilterDevice* pDevice = parameter ? parameter->FindOwnerFilterDevice() : nullptr;
  // The parameter index is cleared before the device index moves, so that in between the pair does
  // not name an old parameter number on the new device.
  mDestParameterIndex = -1;
  mDestDeviceIndex = pDevice ? pDevice->IndexInContainer() : -1;
  int index = -1;
  for (int i = 0; pDevice && i < pDevice->ParameterCount(); ++i) {
    if (pDevice->Parameter(i) == parameter) {
      index = i;
    }
  }
  mDestParameterIndex = index;
}

// The result is a position from 0 to 1 in the destination's range, not a value in its units. With
// a linear curve and the limits 0.2 and 0.8, 0.25 gives 0.2 + 0.6 * 0.25 = 0.35. A minimum above
// the maximum turns the direction round: 1 and 0 map 0.25 to 0.75.
float TKovvelParameterMapping::MapValue(float normalized) const {
  const float curve = ApplyScalingCurve(Clamp01(normalized), int32_t(mScaling.Value()));
  return mMin.Value() + (mMax.Value() - mMin.Value()) * curve;
}

float TKovvelParameterMapping::UnmapValue(float destination) const {
  const float min = mMin.Value();
  const float max = mMax.Value();
  // The reverse of MapValue: with the limits 0.2 and 0.8, 0.35 gives 0.15 / 0.6 = 0.25. Equal
  // limits skip the division, and positions outside the limits are clamped before the curve is
  // inverted.
  const float along = max != min ? (destination - min) / (max - min) : min;
  return InvertScalingCurve(Clamp01(along), int32_t(mScaling.Value()));
}

// ---- converter

TKovvelMacroParameterValueConverter::TKovvelMacroParameterValueConverter(
    TKovvelMacroParameter* macro)
    : TValueConverter<float>(TRange<float>{0.0f, 100.0f}, TString(), TString(), TString(u"%.1f"),
                             TString(u"%g")),
      mMacro(macro) {}

// Only a macro with exactly one mapping that resolves can speak in its target's units. With none
// or several there is no single unit, and both conversions fall back to the plain number. Callers
// rely on the destination of a returned mapping being there.
const TKovvelParameterMapping* TKovvelMacroParameterValueConverter::SingleMapping() const {
  const TKovvelMacroParameter* pMacro = mMacro.Get();
  if (!pMacro || pMacro->MappingCount() != 1) {
    return nullptr;
  }
  const TKovvelParameterMapping* pMapping = pMacro->Mapping(0);
  return pMapping->DestinationParameter() ? pMapping : nullptr;
}

TString TKovvelMacroParameterValueConverter::ToString(float value,
                                                      const TRange<float>& range) const {
  const TKovvelParameterMapping* pMapping = SingleMapping();
  if (!pMapping) {
    return TValueConverter<float>::ToString(value, range);
  }
  const TFilterDeviceParameter& destination = *pMapping->DestinationParameter();
  const float width = range.mMax - range.mMin;
  const float normalized = width != 0.0f ? Clamp01((value - range.mMin) / width) : 0.0f;
  const TRange<float>& target = destination.Range();
  // Macro value 50 of 0 to 100 is 0.5. A linear mapping from 0 to 0.5 makes that 0.25, and a
  // destination range of 0 to 200 then shows the text for 50.
  return destination.FormatValue(target.mMin +
                                 (target.mMax - target.mMin) * pMapping->MapValue(normalized));
}

bool TKovvelMacroParameterValueConverter::FromString(float& value, const TString& text,
                                                     const TRange<float>& range) const {
  const TKovvelParameterMapping* pMapping = SingleMapping();
  if (!pMapping) {
    return TValueConverter<float>::FromString(value, text, range);
  }
  const TFilterDeviceParameter& destination = *pMapping->DestinationParameter();
  float parsed = 0.0f;
  // Text the destination cannot read leaves `value` untouched.
  if (!destination.ParseValue(text, parsed)) {
    return false;
  }
  const TRange<float>& target = destination.Range();
  const float width = target.mMax - target.mMin;
  const float normalized = width != 0.0f ? (parsed - target.mMin) / width : 0.0f;
  // The way back of ToString: for a destination range of 0 to 200, a parsed 50 is 0.25, a mapping
  // from 0 to 0.5 turns that into 0.5, and the macro gets 50 of 100. Input beyond the mapping's
  // limits ends at the nearer end of the macro, since UnmapValue clamps.
  value = range.mMin + (range.mMax - range.mMin) * pMapping->UnmapValue(normalized);
  return true;
}

// ---- macro

TKovvelMacroParameter::TKovvelMacroParameter(const TString& name)
    : TMacroParameter(name), mpMappings(new TDocumentList<TKovvelParameterMapping>()) {
  SetValueConverter(TPtr<TValueConverter<float>>(new TKovvelMacroParameterValueConverter(this)));
  AddChildNode(mpMappings.Get(), MemberElementName(u"mpMappings"), kMemberStored);
  UpdateElementName();
  // Removal is observed twice. Before the change the mapping still sits in its macro and can find
  // its destination; after it the list is already shorter, which is when listeners are told.
  SubscribeInserted(*mpMappings, this, &TKovvelMacroParameter::MappingInserted);
  SubscribeRemoved<kNotifyBeforeChange>(*mpMappings, this, &TKovvelMacroParameter::MappingLeaving);
  SubscribeRemoved(*mpMappings, this, &TKovvelMacroParameter::MappingRemoved);
}

// Detaching comes first, while the members are still alive.
TKovvelMacroParameter::~TKovvelMacroParameter() { DetachAll(); }

bool TKovvelMacroParameter::IsMappedTo(const TFilterDeviceParameter* parameter) const {
  for (int i = 0; i < MappingCount(); ++i) {
    // An unresolved mapping has a null destination, so without the null test a null parameter
    // would match it.
    if (parameter && Mapping(i)->DestinationParameter() == parameter) {
      return true;
    }
  }
  return false;
}

int TKovvelMacroParameter::IndexOfMapping(const TKovvelParameterMapping* mapping) const {
  for (int i = 0; i < MappingCount(); ++i) {
    if (Mapping(i) == mapping) {
      return i;
    }
  }
  return -1;
}

// Each call adds a mapping, even to a parameter this macro already has. The list keeps the mapping
// alive, so the returned pointer holds as long as it stays in there.
TKovvelParameterMapping* TKovvelMacroParameter::AddMapping(
    const TFilterDeviceParameter* parameter) {
  const TPtr<TKovvelParameterMapping> pMapping(new TKovvelParameterMapping());
  // The destination has to be set before the append, because MappingInserted reads it to mark the
  // parameter as linked.
  pMapping->SetDestination(parameter);
  mpMappings->Append(pMapping.Get());
  return pMapping.Get();
}

void TKovvelMacroParameter::RemoveMapping(TKovvelParameterMapping* mapping) {
  // A mapping of another macro is not found and nothing happens.
  const int index = IndexOfMapping(mapping);
  if (index >= 0) {
    mpMappings->Erase(index);
  }
}

void TKovvelMacroParameter::RemoveMappingsTo(const TFilterDeviceParameter* parameter) {
  // Backwards, because erasing moves the later mappings down by one.
  for (int i = MappingCount() - 1; i >= 0; --i) {
    if (parameter && Mapping(i)->DestinationParameter() == parameter) {
      mpMappings->Erase(i);
    }
  }
}

void TKovvelMacroParameter::ClearMappings() {
  while (MappingCount() > 0) {
    // Erasing one by one sends every mapping through MappingLeaving, which takes the linked flag
    // off its destination where due.
    mpMappings->Erase(MappingCount() - 1);
  }
}

void TKovvelMacroParameter::ObserveMapping(TKovvelParameterMapping& mapping, bool observe) {
  const TObserverDelegate delegate =
      ChangeDelegate(this, &TKovvelMacroParameter::MappingValueChanged);
  // Only the limits and the curve are observed. The destination indices are not, so a change of
  // those does not raise mMappingsChanged by itself.
  for (TObservable* pMember :
       {static_cast<TObservable*>(&mapping.mMin), static_cast<TObservable*>(&mapping.mMax),
        static_cast<TObservable*>(&mapping.mScaling)}) {
    if (observe) {
      pMember->AddObserver(delegate);
    } else if (pMember->HasObserver(delegate)) {
      pMember->RemoveObserver(delegate);
    }
  }
}

void TKovvelMacroParameter::MappingInserted(int /*index*/, TKovvelParameterMapping& mapping) {
  ObserveMapping(mapping, true);
  // The device a mapping points at may not be in the chain yet. MarkLinkedDestinations then sets
  // the flag when the device arrives or loading ends.
  if (TFilterDeviceParameter* pDestination = mapping.DestinationParameter()) {
    pDestination->SetIsLinked(true);
  }
  mMappingsChanged.NotifyChange();
}

void TKovvelMacroParameter::MappingLeaving(int /*index*/, TKovvelParameterMapping& mapping) {
  ObserveMapping(mapping, false);
  TFilterDeviceParameter* pDestination = mapping.DestinationParameter();
  const TKovvelDevice* pKovvel = KovvelOf(this);
  // The leaving mapping is still counted, so 1 means it is the last. With two mappings to one
  // parameter the first removal counts 2 and keeps the flag, and the second counts 1 and clears
  // it.
  if (pDestination && pKovvel && pKovvel->CountMappingsTo(pDestination) == 1) {
    pDestination->SetIsLinked(false);
  }
}

void TKovvelMacroParameter::MappingRemoved(int /*index*/, TKovvelParameterMapping& /*mapping*/) {
  mMappingsChanged.NotifyChange();
}

void TKovvelMacroParameter::MappingValueChanged() { mMappingsChanged.NotifyChange(); }

// ---- inner chain

TKovvelFilterDeviceChain::TKovvelFilterDeviceChain() {
  // Restricts the device list to the classes of the effects category; AcceptsDevice adds the rules
  // that depend on where the chain sits.
  Devices().SetAcceptedDeviceClasses(DeviceClassesOfCategory(TString(kEffectsCategory), {}));
  UpdateElementName();
}

TKovvelDevice* TKovvelFilterDeviceChain::Kovvel() const {
  return dynamic_cast<TKovvelDevice*>(ParentSkippingLists());
}

// Walks from this chain up to the root. Meeting the device itself on the way means it would end up
// inside itself, so it is refused. Enclosing chains have to accept it too, which carries their
// restrictions into nested chains.
bool TKovvelFilterDeviceChain::AcceptsDevice(const TFilterDevice* device) const {
  if (!device) {
    return false;
  }
  for (const TDocumentNode* pNode = this; pNode; pNode = pNode->ParentSkippingLists()) {
    if (pNode == device) {
      return false;
    }
    const auto* pChain = dynamic_cast<const TFilterDeviceContainer*>(pNode);
    // This chain is left out because asking it here would call this method again without end.
    if (pChain && pChain != this && !pChain->AcceptsDevice(device)) {
      return false;
    }
  }
  // Multi-send devices are refused whatever the enclosing chains say.
  return !dynamic_cast<const TMultiSendDevice*>(device);
}

// Runs before the device joins, so links made in its former place are gone by the time it does.
void TKovvelFilterDeviceChain::BeforeInsertDevice(TFilterDevice* device, int /*index*/) {
  device->BroadcastClearDeviceLinks();
  TEffectDeviceChain::DropConflictingMidiMappings(this, device);
}

// The source is cleaned, not the target, because its settings are what is about to be copied.
// Unlike an insertion this also clears external links, such as one to an instrument of the song.
void TKovvelFilterDeviceChain::BeforePasteDeviceSettings(TFilterDevice* source,
                                                         TFilterDevice* /*target*/) {
  source->BroadcastClearDeviceLinks();
  source->BroadcastClearExternalLinks();
  TEffectDeviceChain::DropConflictingMidiMappings(this, source);
}

template <typename TOperation>
void TKovvelFilterDeviceChain::ForEachMapping(TOperation operation) const {
  // Without an owning device the loop does not run. The macros are visited up to kMacroCount, not
  // just the active ones, so that a hidden macro's mappings stay correct as well.
  const TKovvelDevice* pKovvel = Kovvel();
  for (int m = 0; pKovvel && m < TKovvelDevice::kMacroCount; ++m) {
    TKovvelMacroParameter& macro = pKovvel->Macro(m);
    // Backwards, so that an operation may remove the mapping it is given.
    for (int i = macro.MappingCount() - 1; i >= 0; --i) {
      operation(macro, *macro.Mapping(i));
    }
  }
}

// Both ends of the range count. With devices 2 to 5 shifted by 1, a mapping to device 3 follows it
// to 4, and one to device 1 stays.
void TKovvelFilterDeviceChain::DeviceIndicesShifted(const TIndexRange& range, int delta) {
  ForEachMapping([&](TKovvelMacroParameter&, TKovvelParameterMapping& mapping) {
    const int index = mapping.mDestDeviceIndex.Value();
    if (index >= range.mMin && index <= range.mMax) {
      mapping.mDestDeviceIndex = index + delta;
    }
  });
}

// Mappings to the removed device go with it. Those to later devices keep their index here and are
// moved by DeviceIndicesShifted.
void TKovvelFilterDeviceChain::DeviceRemovedAt(int index) {
  ForEachMapping([&](TKovvelMacroParameter& macro, TKovvelParameterMapping& mapping) {
    if (mapping.mDestDeviceIndex.Value() == index) {
      macro.RemoveMapping(&mapping);
    }
  });
}

void TKovvelFilterDeviceChain::DevicesSwappedAt(int a, int b) {
  ForEachMapping([&](TKovvelMacroParameter&, TKovvelParameterMapping& mapping) {
    // The index is read once, so a mapping moved from `a` to `b` is not moved back by the second
    // test.
    const int index = mapping.mDestDeviceIndex.Value();
    if (index == a) {
      mapping.mDestDeviceIndex = b;
    } else if (index == b) {
      mapping.mDestDeviceIndex = a;
    }
  });
}

// ---- device

TString TKovvelDevice::ClassDisplayName() { return TString(u"Kovvel"); }

TKovvelDevice::TKovvelDevice()
    : TEffectDevice(ClassDisplayName(), ClassDisplayName(), ClassDisplayName()),
      mNumActiveMacros(4),
      mShowDevices(true),
      mSelectedMacro(-1),
      mpDeviceChain(new TKovvelFilterDeviceChain()) {
  for (int i = 0; i < kMacroCount; ++i) {
    // The shown names count from 1 while the target index counts from 0: "Macro 1" has target
    // index 0.
    mMacros[i] = new TKovvelMacroParameter(TString(u"Macro ") + IntToString(i + 1));
    mMacros[i]->SetTargetIndex(i);
    RegisterParameter(mMacros[i].Get(), IndexedMemberName(u"mMacros", i));
  }
  VELMORA_ADD_MEMBER(mNumActiveMacros, kMemberStored);
  VELMORA_ADD_MEMBER(mShowDevices, kMemberStored);
  AddChildNode(mpDeviceChain.Get(), MemberElementName(u"mpDeviceChain"), kMemberStored);
  UpdateElementName();
  // The library too: a preset of another library may share the name, and
  // the name changes before the library does.
  SelectedPresetNameObservable().AddObserver(
      ChangeDelegate(this, &TKovvelDevice::SelectedPresetChanged));
  SelectedPresetLibraryObservable().AddObserver(
      ChangeDelegate(this, &TKovvelDevice::SelectedPresetChanged));
  mpDeviceChain->DeviceInsertedObservable().AddObserver(
      ElementDelegate(this, &TKovvelDevice::InnerDeviceInserted));
}

TKovvelDevice::~TKovvelDevice() { DetachAll(); }

void TKovvelDevice::LoadingBegins() {
  TEffectDevice::LoadingBegins();
  // Loading starts from the defaults, so devices and mappings from before do not mix with what is
  // read.
  ResetOptionsToDefaults();
}

void TKovvelDevice::LoadingEnds(bool success) {
  TEffectDevice::LoadingEnds(success);
  // By now both the mappings and the inner devices are in place, so destinations that could not be
  // found during loading resolve. Null stands for every inner device.
  MarkLinkedDestinations(nullptr);
  UpdateTitle();
}

// Only sets flags and does not clear any; clearing is left to MappingLeaving. It looks at the
// active macros alone, and the clamp keeps a stored count outside the array's size from running
// past mMacros.
void TKovvelDevice::MarkLinkedDestinations(const TFilterDevice* device) const {
  for (int m = 0; m < std::clamp(mNumActiveMacros.Value(), 0, int(kMacroCount)); ++m) {
    for (int i = 0; i < mMacros[m]->MappingCount(); ++i) {
      const TKovvelParameterMapping& mapping = *mMacros[m]->Mapping(i);
      TFilterDeviceParameter* pDestination = mapping.DestinationParameter();
      if (pDestination && (!device || mapping.DestinationDevice() == device)) {
        pDestination->SetIsLinked(true);
      }
    }
  }
}

// Mappings may already name the position of a device that arrives after them, so the new device's
// parameters are checked against them.
void TKovvelDevice::InnerDeviceInserted(int /*index*/, TFilterDevice& device) {
  MarkLinkedDestinations(&device);
}

// The chain is emptied before the macros are cleared, and ClearMappings then also takes mappings
// that resolve to no device.
void TKovvelDevice::ResetOptionsToDefaults() {
  mpDeviceChain->RemoveAllDevices();
  mShowDevices = true;
  mSelectedMacro = -1;
  mNumActiveMacros = 4;
  for (int i = 0; i < kMacroCount; ++i) {
    mMacros[i]->DisplayNameObservable() = TString(u"Macro ") + IntToString(i + 1);
    mMacros[i]->ClearMappings();
  }
}

void TKovvelDevice::UpdateTitle() {
  // Name and library both have to match, so a preset of another library that shares the default's
  // name is still shown. A preset "Wide" gives "K:Wide", and the default leaves the short name
  // empty.
  const bool isDefault = SelectedPresetName() == DefaultPresetName() &&
                         SelectedPresetLibrary() == DefaultLibraryName();
  SetShortName(isDefault ? TString() : TString(u"K:") + SelectedPresetName());
}

void TKovvelDevice::SelectedPresetChanged() { UpdateTitle(); }

// Goes forward by index, so the operation must not add or remove inner devices; a removal would
// make it skip the next one.
template <typename TOperation>
void TKovvelDevice::ForEachInnerDevice(TOperation operation) const {
  for (int i = 0; i < mpDeviceChain->DeviceCount(); ++i) {
    operation(*mpDeviceChain->Device(i));
  }
}

void TKovvelDevice::ClearDeviceLinks() {
  ForEachInnerDevice([](TFilterDevice& device) { device.BroadcastClearDeviceLinks(); });
}

void TKovvelDevice::ClearExternalLinks() {
  ForEachInnerDevice([](TFilterDevice& device) { device.BroadcastClearExternalLinks(); });
}

// This and the notifications that follow carry positions in the song, not in the inner chain, so
// they are passed on unchanged. Moves within the inner chain reach the mappings through
// TKovvelFilterDeviceChain instead.
void TKovvelDevice::ChainsShifted(const TIndexRange& chains, int delta) {
  ForEachInnerDevice([&](TFilterDevice& device) { device.BroadcastChainsShifted(chains, delta); });
}

void TKovvelDevice::ChainRemoved(int chain) {
  ForEachInnerDevice([&](TFilterDevice& device) { device.BroadcastChainRemoved(chain); });
}

void TKovvelDevice::ChainsSwapped(int chainA, int chainB) {
  ForEachInnerDevice([&](TFilterDevice& device) { device.BroadcastChainsSwapped(chainA, chainB); });
}

void TKovvelDevice::DevicesShiftedInChain(int chain, const TIndexRange& devices, int delta) {
  ForEachInnerDevice(
      [&](TFilterDevice& device) { device.BroadcastTrackDevicesShifted(chain, devices, delta); });
}

void TKovvelDevice::DeviceRemovedInChain(int chain, int device) {
  ForEachInnerDevice(
      [&](TFilterDevice& inner) { inner.BroadcastTrackDeviceRemoved(chain, device); });
}

void TKovvelDevice::DevicesSwappedInChain(int chain, int deviceA, int deviceB) {
  ForEachInnerDevice(
      [&](TFilterDevice& device) { device.BroadcastTrackDevicesSwapped(chain, deviceA, deviceB); });
}

void TKovvelDevice::SamplesShifted(const TIndexRange& samples, int delta) {
  ForEachInnerDevice(
      [&](TFilterDevice& device) { device.BroadcastSamplesShifted(samples, delta); });
}

void TKovvelDevice::SampleRemoved(int sample) {
  ForEachInnerDevice([&](TFilterDevice& device) { device.BroadcastSampleRemoved(sample); });
}

void TKovvelDevice::SamplesSwapped(int sampleA, int sampleB) {
  ForEachInnerDevice(
      [&](TFilterDevice& device) { device.BroadcastSamplesSwapped(sampleA, sampleB); });
}

// Moves the mappings up by one parameter, so index 0 becomes 1, and then has the inner chain's own
// indices shifted too. A second call would shift them again, so it has to run just once for a
// given document.
void TKovvelDevice::ShiftOwnParameterMappings() {
  for (const TPtr<TKovvelMacroParameter>& pMacro : mMacros) {
    for (int i = 0; i < pMacro->MappingCount(); ++i) {
      TObservableBaseType<int>& index = pMacro->Mapping(i)->mDestParameterIndex;
      index = index.Value() + 1;
    }
  }
  ShiftChainParameterIndices(*mpDeviceChain);
}

void TKovvelDevice::CombineDevicesFrom(TFilterDeviceContainer* chain) {
  // Taking a device out of the chain tells the others, which clears links
  // to it: every link's parameter is remembered first and put back last.
  struct TMetaLinks {
    TPtr<TMetaDevice> mpDevice;
    TList<TWeakPtr<TFilterDeviceParameter>> mParameters;
  };
  TList<TMetaLinks> metaLinks;
  for (int i = 0; i < chain->DeviceCount(); ++i) {
    if (auto* pMeta = dynamic_cast<TMetaDevice*>(chain->Device(i))) {
      TMetaLinks links{TPtr<TMetaDevice>(pMeta), {}};
      for (int l = 0; l < pMeta->LinkCount(); ++l) {
        // One entry is kept for every link, also for one without a destination, so that the
        // position in this list stays the link's number.
        links.mParameters.Append(
            TWeakPtr<TFilterDeviceParameter>(pMeta->Link(l).DestinationParameter()));
      }
      metaLinks.Append(links);
    }
  }
  // A fixed first device stays where it is, and the moving starts behind it.
  const int first = chain->HasFixedFirstDevice() ? 1 : 0;
  TList<TPtr<TFilterDevice>> refused;
  // One device behind the fixed one is left in place, so this device has to be the last of the
  // chain. With a fixed device, A, B and this one, the count goes from 4 to 2 and A and B have
  // moved.
  while (chain->DeviceCount() > first + 1) {
    // The position stays the same because each removal brings the next device up to it. The
    // pointer keeps the device alive while it is in neither chain.
    const TPtr<TFilterDevice> pDevice(chain->Device(first));
    chain->RemoveDevice(pDevice.Get());
    if (mpDeviceChain->AcceptsDevice(pDevice.Get())) {
      mpDeviceChain->AppendDevice(pDevice.Get());
    } else {
      // Putting a refused device back at once would keep the count from falling, and the loop
      // would not end. They are collected and follow this device in their old order.
      refused.Append(pDevice);
    }
  }
  for (const TPtr<TFilterDevice>& pDevice : refused) {
    chain->AppendDevice(pDevice.Get());
  }
  // Only when every device has its final place are the links set, since another removal could
  // clear them again.
  for (const TMetaLinks& links : metaLinks) {
    for (int l = 0; l < links.mParameters.Count(); ++l) {
      links.mpDevice->Link(l).SetDestination(links.mParameters[l].Get());
    }
  }
}

// Counts mappings, not macros: one macro with two mappings to the parameter adds 2. Inactive
// macros count too, and null gives 0.
int TKovvelDevice::CountMappingsTo(const TFilterDeviceParameter* parameter) const {
  int count = 0;
  for (const TPtr<TKovvelMacroParameter>& pMacro : mMacros) {
    for (int i = 0; parameter && i < pMacro->MappingCount(); ++i) {
      count += pMacro->Mapping(i)->DestinationParameter() == parameter ? 1 : 0;
    }
  }
  return count;
}

// A macro appears once, however many of its mappings lead to the parameter, and the result keeps
// the macros' order.
TList<TKovvelMacroParameter*> TKovvelDevice::MacrosMappedTo(
    const TFilterDeviceParameter* parameter) const {
  TList<TKovvelMacroParameter*> macros;
  for (const TPtr<TKovvelMacroParameter>& pMacro : mMacros) {
    if (pMacro->IsMappedTo(parameter)) {
      macros.Append(pMacro.Get());
    }
  }
  return macros;
}

bool TKovvelDevice::IsInnerParameter(const TFilterDeviceParameter* parameter) const {
  const TFilterDevice* pDevice = parameter ? parameter->FindOwnerFilterDevice() : nullptr;
  // Only devices directly in the inner chain qualify. A parameter of a device nested deeper, or
  // one of this device's own macros, does not.
  return pDevice && pDevice->ParentContainer() == mpDeviceChain.Get();
}

TString TKovvelDevice::MappedMacroNames(const TFilterDeviceParameter* parameter) const {
  TString names;
  for (const TKovvelMacroParameter* pMacro : MacrosMappedTo(parameter)) {
    // The separator goes in only once there is a name before it: "Macro 1, Macro 3" for two
    // macros, empty for an unmapped parameter.
    names = names.IsEmpty() ? pMacro->DisplayName() : names + u", " + pMacro->DisplayName();
  }
  return names;
}

}  // namespace velmora
