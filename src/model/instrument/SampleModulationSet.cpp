/*
 * Manages one flat device list in which modulation devices of different targets share a single
 * order, with a mixer expected in slot 0. Selecting and moving therefore work by searching that
 * list for neighbours of the same target. The selected target is shared state: the insertion hook
 * stamps it on a new device, so code that inserts for another target switches it for the duration
 * and then restores it. Creation runs from the factory through the target's defaults and the
 * insertion hook to a check that the list really took the device. Preset files and macro mappings
 * go through the owning instrument generator and fall back or do nothing without one.
 */
#include "model/instrument/SampleModulationSet.h"

#include <vector>

#include "dsp/library/filters/FilterBank2.h"
#include "dsp/library/filters/FilterBank3.h"
#include "foundation/memory/ScopeExit.h"
#include "foundation/text/ValueText.h"
#include "model/devices/EffectDeviceChain.h"
#include "model/devices/FilterDeviceFactory.h"
#include "model/devices/presets/PresetLibraries.h"
#include "model/instrument/InstrumentFileHandler.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/SampleCompatibilityModulationDevice.h"
#include "model/instrument/VelmoraInstrument.h"

namespace velmora {

namespace {

// Used to ask for the accepted device classes. It has the same text as the compatibility type name
// below but is independent of it, so changing one must not change the other.
const char16_t kModulationCategory[] = u"Modulation";
const char16_t kModulationSetsFolder[] = u"Modulation Sets";
// The type names of the compatibility device and the signal follower: the
// display name changes with the target, the type name stays.
const char16_t kCompatibilityTypeName[] = u"Modulation";
const char16_t kFollowerTypeName[] = u"Follower";

// The stored range and the display range are separate: cutoff is stored in 0 .. 127 with its
// default 63.5 in the middle, while its converter is given 0 .. 1.
TFilterDeviceParameter* NewMixerParameter(const TString& name, const TRange<float>& range,
                                          float defaultValue, int bipolar,
                                          const TRange<float>& displayRange) {
  auto* pParameter = new TFilterDeviceParameter(name, range, defaultValue,
                                                TFilterDeviceParameter::kContinuousParameter,
                                                bipolar, TFilterDeviceParameter::kDeviceOnly);
  pParameter->SetValueConverter(NewModulationPlainConverter(displayRange));
  return pParameter;
}

bool HasTypeName(const TFilterDevice* device, const char16_t* typeName) {
  return device && device->DeviceTypeName() == TString(typeName);
}

// A null pointer and a device that is no modulation device both fail the cast and yield kNoTarget,
// so callers can pass list entries unchecked.
int TargetOf(const TFilterDevice* device) {
  const auto* pDevice = dynamic_cast<const TSampleModulationDevice*>(device);
  return pDevice ? pDevice->Target() : TInstrumentTypes::kNoTarget;
}

}  // namespace

// ---- mixer

TSampleMixerModulationDevice::TSampleMixerModulationDevice()
    : TSampleModulationDevice(TString(u"Mixer"), TString(u"Mixer")),
      mpVolume(NewMixerParameter(TString(u"Volume"), {0.0f, 1.0f}, 1.0f, 0, {0.0f, 1.0f})),
      mpPanning(NewMixerParameter(TString(u"Panning"), {-1.0f, 1.0f}, 0.0f, 1, {-1.0f, 1.0f})),
      mpPitch(NewMixerParameter(TString(u"Pitch"), {-1.0f, 1.0f}, 0.0f, 1, {-1.0f, 1.0f})),
      mpCutoff(NewMixerParameter(TString(u"Cutoff"), {0.0f, 127.0f}, 63.5f, 0, {0.0f, 1.0f})),
      mpResonance(NewMixerParameter(TString(u"Resonance"), {0.0f, 127.0f}, 63.5f, 0, {0.0f, 1.0f})),
      mpDrive(NewMixerParameter(TString(u"Drive"), {0.0f, 127.0f}, 0.0f, 0, {0.0f, 1.0f})) {
  // The base class's members are dropped before the mixer registers its own six parameters and the
  // pitch range.
  UnregisterBaseMembers();
  RegisterParameter(mpVolume.Get(), u"mpVolume");
  RegisterParameter(mpPanning.Get(), u"mpPanning");
  RegisterParameter(mpPitch.Get(), u"mpPitch");
  VELMORA_ADD_MEMBER(mPitchModulationRange, kMemberStored);
  RegisterParameter(mpCutoff.Get(), u"mpCutoff");
  RegisterParameter(mpResonance.Get(), u"mpResonance");
  RegisterParameter(mpDrive.Get(), u"mpDrive");
  UpdateElementName();
}

TSampleMixerModulationDevice::~TSampleMixerModulationDevice() = default;

// Unlisted targets, kNoTarget included, fall through to the volume parameter, so the result is not
// a sign that the target has a domain of its own.
TFilterDeviceParameter* TSampleMixerModulationDevice::DomainParameter(int target) const {
  switch (target) {
    case TInstrumentTypes::kPanning: return mpPanning.Get();
    case TInstrumentTypes::kPitch: return mpPitch.Get();
    case TInstrumentTypes::kCutoff: return mpCutoff.Get();
    case TInstrumentTypes::kResonance: return mpResonance.Get();
    case TInstrumentTypes::kDrive: return mpDrive.Get();
    default: return mpVolume.Get();
  }
}

void TSampleMixerModulationDevice::ResetOptions() {
  TSampleModulationDevice::ResetOptions();
  // The pitch range is a plain stored member, not a device parameter, so it is put back to its
  // default together with the options.
  mPitchModulationRange = 12.0f;
}

// ---- set

TSampleModulationSet::TSampleModulationSet() {
  // Every set holds a mixer, whether the factory lists it or not.
  Devices().SetAcceptedDeviceClasses(
      DeviceClassesOfCategory(TString(kModulationCategory), {u"TSampleMixerModulationDevice"}));
  VELMORA_ADD_MEMBER(mName, kMemberStored);
  VELMORA_ADD_MEMBER(mFilterType, kMemberStored);
  VELMORA_ADD_MEMBER(mFilterBankVersion, kMemberStored);
  UpdateElementName();
}

TSampleModulationSet::~TSampleModulationSet() = default;

int TSampleModulationSet::DeviceCountOfTarget(int target) const {
  int count = 0;
  for (int i = 0; i < DeviceCount(); ++i) {
    count += TargetOf(Device(i)) == target ? 1 : 0;
  }
  return count;
}

// Counts n down on matching devices only, since the target test comes first and short-circuits.
// With targets A, B, A and n = 1 for A, the first entry takes n to 0, B leaves it, and the third
// is returned. A negative n never meets zero and gives null, which SelectLastDevice relies on when
// the target has no devices.
TSampleModulationDevice* TSampleModulationSet::DeviceOfTarget(int n, int target) const {
  for (int i = 0; i < DeviceCount(); ++i) {
    if (TargetOf(Device(i)) == target && n-- == 0) {
      return dynamic_cast<TSampleModulationDevice*>(Device(i));
    }
  }
  return nullptr;
}

// Compares the display name, not the type name, and returns the first match in list order when
// several devices of the target share a name.
TSampleModulationDevice* TSampleModulationSet::FindDevice(const TString& name, int target) const {
  for (int i = 0; i < DeviceCount(); ++i) {
    if (TargetOf(Device(i)) == target && Device(i)->DisplayName() == name) {
      return dynamic_cast<TSampleModulationDevice*>(Device(i));
    }
  }
  return nullptr;
}

// Searches by type over the whole list instead of trusting slot 0, and returns null when there is
// no mixer; callers have to expect that.
TSampleMixerModulationDevice* TSampleModulationSet::MixerDevice() const {
  for (int i = 0; i < DeviceCount(); ++i) {
    if (auto* pMixer = dynamic_cast<TSampleMixerModulationDevice*>(Device(i))) {
      return pMixer;
    }
  }
  return nullptr;
}

bool TSampleModulationSet::HasCompatibilityDevices() const {
  for (int i = 0; i < DeviceCount(); ++i) {
    if (HasTypeName(Device(i), kCompatibilityTypeName)) {
      return true;
    }
  }
  return false;
}

// The comparisons are exact, so a volume of 0.999 already counts as a change. Cutoff, resonance,
// drive, the pitch range and the filter bank version are not looked at, and a set without a mixer
// is not neutral.
bool TSampleModulationSet::IsNeutral() const {
  const TSampleMixerModulationDevice* pMixer = MixerDevice();
  return HasNoUserDevices() && mFilterType.Value() == 0 && pMixer &&
         pMixer->mpVolume->Value() == 1.0f && pMixer->mpPanning->Value() == 0.0f &&
         pMixer->mpPitch->Value() == 0.0f;
}

// ---- editing

bool TSampleModulationSet::CanInsertDevice(const TFilterDevice* device, int target,
                                           TString* errorText) const {
  // The rules form one chain, so only the first one broken is reported, and an empty text at the
  // end means the device may be inserted.
  TString error;
  const bool follower = HasTypeName(device, kFollowerTypeName);
  // Both sides must agree: a compatibility device is accepted only where one is already present,
  // and other devices only where there is none.
  if (HasTypeName(device, kCompatibilityTypeName) != HasCompatibilityDevices()) {
    error = TString(u"Can not mix old compatibility devices with new ones.");
  } else if (DeviceCountOfTarget(target) >= kMaxDevicesPerTarget) {
    error = TString::Format(TString(u"Can only have %s devices per target."),
                            IntToString(kMaxDevicesPerTarget));
  } else if (follower && target >= TInstrumentTypes::kVolume &&
             target <= TInstrumentTypes::kDrive && target != TInstrumentTypes::kCutoff &&
             target != TInstrumentTypes::kResonance) {
    error = TString(u"Follower devices can only be assigned to filter cutoff or resonance.");
  } else if (follower &&
             (target == TInstrumentTypes::kCutoff || target == TInstrumentTypes::kResonance)) {
    // The device itself is left out of the search, so one that is already in the list does not
    // count as its own rival.
    for (int i = 0; i < DeviceCount(); ++i) {
      if (Device(i) != device && TargetOf(Device(i)) == target &&
          HasTypeName(Device(i), kFollowerTypeName)) {
        error = TString(u"Can only have one follower device per filter cutoff or resonance.");
        break;
      }
    }
  }
  // Written on success too, where it clears whatever text the caller had in it.
  if (errorText) {
    *errorText = error;
  }
  return error.IsEmpty();
}

TSampleModulationDevice* TSampleModulationSet::CreateSampleModulationDevice(
    TSampleModulationSet* set, const TString& typeName, int target) {
  TFilterDeviceFactory* pFactory = TFilterDeviceFactory::Instance();
  if (!set || !pFactory) {
    return nullptr;
  }
  const TPtr<TFilterDevice> pCreated =
      pFactory->CreateDevice(TString(u"Modulations"), typeName, false);
  auto* pDevice = dynamic_cast<TSampleModulationDevice*>(pCreated.Get());
  if (!pDevice) {
    return nullptr;
  }
  set->InsertDeviceForTarget(pDevice, target);
  // Insertion reports no result, so the list is asked whether it took the device. Only then is the
  // raw pointer returned, because the local owning pointer ends with this function.
  return set->IndexOfDevice(pDevice) != -1 ? pDevice : nullptr;
}

// Puts the device behind the first unbroken run of its target. With mixer, volume, volume,
// panning, a new volume device finds the run at 1 and goes to 3; a target without devices goes to
// the end of the list.
void TSampleModulationSet::InsertDeviceForTarget(TSampleModulationDevice* device, int target) {
  int place = -1;
  for (int i = 0; i < DeviceCount(); ++i) {
    if (TargetOf(Device(i)) == target) {
      place = i;
      while (place < DeviceCount() && TargetOf(Device(place)) == target) {
        ++place;
      }
      break;
    }
  }
  if (place == -1) {
    place = DeviceCount();
  }
  const int selected = mSelectedTarget;
  // BeforeInsertDevice and AcceptsDevice read the selected target, not an argument, so it has to
  // be the wanted one before InsertDevice runs. The scope exit restores the user's choice on
  // leaving, after the new device was selected.
  mSelectedTarget = target;
  TScopeExit restore([&] { mSelectedTarget = selected; });
  // Holds a reference for the whole call, so the device stays valid through the insertion and the
  // selection after it.
  const TPtr<TFilterDevice> keep(device);
  // The target's defaults are applied before insertion, so the device enters the list with them in
  // place.
  device->TargetAssigned(target);
  InsertDevice(device, place, true);
  SelectDevice(device);
}

void TSampleModulationSet::Initialize() {
  THoldCommandQueues hold(this);
  SetUndoActionName(TString(u"Initialize modulation devices"));
  RemoveAllDevices();
  // The mixer is fetched again after the removal and has its parameters initialised in place; if
  // there is none, the filter settings below are still reset.
  if (TSampleMixerModulationDevice* pMixer = MixerDevice()) {
    pMixer->InitParameters();
  }
  mFilterType = 0;
  mFilterBankVersion = 3;
}

void TSampleModulationSet::UpgradeModulationDevices() {
  THoldCommandQueues hold(this);
  SetUndoActionName(TString(u"Upgrade modulation devices"));
  // Upgrading edits the list: collect first.
  std::vector<TWeakPtr<TSampleCompatibilityModulationDevice>> devices;
  for (int i = 0; i < DeviceCount(); ++i) {
    if (auto* pDevice = dynamic_cast<TSampleCompatibilityModulationDevice*>(Device(i))) {
      devices.emplace_back(pDevice);
    }
  }
  for (const TWeakPtr<TSampleCompatibilityModulationDevice>& device : devices) {
    // The pointers are weak because an upgrade edits the list and may end the life of a collected
    // device; such an entry reads as null and is skipped.
    if (TSampleCompatibilityModulationDevice* pDevice = device.Get()) {
      pDevice->Upgrade();
    }
  }
}

void TSampleModulationSet::UpgradeModulationFilters() {
  const int version = mFilterBankVersion.Value();
  // Checked before the undo action is named, so a set that is already at version 3 is left alone
  // and a second call does nothing.
  if (version >= 3) {
    return;
  }
  THoldCommandQueues hold(this);
  SetUndoActionName(TString(u"Upgrade modulation filters"));
  int type = mFilterType.Value();
  // Types of version 1 and below are first limited to what bank 2 knows, as the mapping to bank 3
  // starts from a bank 2 type. Version 2 goes straight to the mapping.
  if (version <= 1) {
    type = ClampFilterBank2Type(type);
  }
  mFilterType = MapFilterTypeToFilterBank3(type);
  // Type and version must change together: a mapped type with an old version would be mapped once
  // more by the next call.
  mFilterBankVersion = 3;
}

// ---- preset document

TList<TPresetDocumentNode::TPresetLibrary> TSampleModulationSet::PresetLibraries() const {
  return PresetLibrariesFor(TString(kModulationSetsFolder));
}

TDirectory TSampleModulationSet::UserPresetFolder() const {
  TDirectory folder = UserPresetLibraryPath();
  folder.Descend(TString(kModulationSetsFolder));
  return folder;
}

TString TSampleModulationSet::PresetFileWildcard() const {
  return SaveWildcardForKind(TInstrumentFileHandler::kModulationSetFile);
}

TStringList TSampleModulationSet::PresetFileWildcards() const {
  return LoadWildcardsForKind(TInstrumentFileHandler::kModulationSetFile);
}

namespace {

// No value for a set outside an instrument's song.
std::optional<bool> RunPresetFileOperation(TSampleModulationSet& set, const TString& path,
                                           TInstrumentSampleGenerator::TFileOperation operation) {
  auto* generator = dynamic_cast<TInstrumentSampleGenerator*>(set.ParentSkippingLists());
  return generator ? generator->WithModulationSetSelected(generator->IndexOfModulationSet(&set),
                                                          path, operation)
                   : std::nullopt;
}

}  // namespace

bool TSampleModulationSet::LoadPresetFile(const TString& path) {
  const std::optional<bool> loaded =
      RunPresetFileOperation(*this, path, &TInstrumentFileHandler::LoadModulationSetFile);
  // The fallback depends on whether an operation ran, not on its outcome: a load that ran and
  // failed returns false and is not tried again through the base class.
  return loaded ? *loaded : TFilterDeviceContainer::LoadPresetFile(path);
}

bool TSampleModulationSet::SavePresetFile(const TString& path) {
  const std::optional<bool> saved =
      RunPresetFileOperation(*this, path, &TInstrumentFileHandler::SaveModulationSetFile);
  return saved ? *saved : TFilterDeviceContainer::SavePresetFile(path);
}

// ---- chain

bool TSampleModulationSet::IsFixedDeviceKind(const TFilterDevice* device) const {
  return dynamic_cast<const TSampleMixerModulationDevice*>(device) != nullptr;
}

// Stops at index 1, so slot 0, the mixer's place, is never offered as a neighbour. Gives -1 when
// nothing of the target lies before the index.
int TSampleModulationSet::PreviousIndexOfTarget(int index, int target) const {
  for (int i = index - 1; i >= 1; --i) {
    if (TargetOf(Device(i)) == target) {
      return i;
    }
  }
  return -1;
}

int TSampleModulationSet::NextIndexOfTarget(int index, int target) const {
  // The lower bound of 1 skips slot 0 even when the index passed in is -1.
  for (int i = std::max(index + 1, 1); i < DeviceCount(); ++i) {
    if (TargetOf(Device(i)) == target) {
      return i;
    }
  }
  return -1;
}

bool TSampleModulationSet::CanMoveDeviceLeft(const TFilterDevice* device) const {
  const int index = IndexOfDevice(device);
  // An index above 0 rules out both a device that is not in the list (-1) and the one in slot 0.
  return index > 0 && PreviousIndexOfTarget(index, TargetOf(device)) != -1;
}

// With mixer, volume A, panning, volume B, moving B left swaps it with panning, then with A, and
// stops, giving mixer, B, A, panning. The loop ends at index 1 so that nothing is swapped with
// slot 0. Without an earlier device of the target it would run all the way there, so
// CanMoveDeviceLeft should be asked first.
void TSampleModulationSet::MoveDeviceLeft(TFilterDevice* device) {
  const int target = TargetOf(device);
  // Passing each device in between, until one of the target was passed.
  for (int index = IndexOfDevice(device); index > 1; --index) {
    TFilterDevice* pPassed = Device(index - 1);
    SwapDevices(device, pPassed);
    if (TargetOf(pPassed) == target) {
      break;
    }
  }
}

bool TSampleModulationSet::CanMoveDeviceRight(const TFilterDevice* device) const {
  const int index = IndexOfDevice(device);
  return index > 0 && NextIndexOfTarget(index, TargetOf(device)) != -1;
}

void TSampleModulationSet::MoveDeviceRight(TFilterDevice* device) {
  const int target = TargetOf(device);
  // The index follows the device, which sits one place further after each swap. A device that is
  // absent or in slot 0 does not enter the loop; one with no later neighbour of its target would
  // travel to the end, so CanMoveDeviceRight should be asked first.
  for (int index = IndexOfDevice(device); index > 0 && index + 1 < DeviceCount(); ++index) {
    TFilterDevice* pPassed = Device(index + 1);
    SwapDevices(device, pPassed);
    if (TargetOf(pPassed) == target) {
      break;
    }
  }
}

// A selection that is missing or belongs to another target is replaced by the last device of the
// selected target. Within the target it steps back one device and stays put at the first, without
// wrapping round.
void TSampleModulationSet::SelectPreviousDevice() {
  const int index = SelectedDeviceIndex();
  if (index == -1 || TargetOf(Device(index)) != mSelectedTarget) {
    SelectLastDevice();
  } else if (const int previous = PreviousIndexOfTarget(index, mSelectedTarget); previous != -1) {
    SelectDevice(Device(previous));
  }
}

void TSampleModulationSet::SelectNextDevice() {
  const int index = SelectedDeviceIndex();
  if (index == -1 || TargetOf(Device(index)) != mSelectedTarget) {
    SelectFirstDevice();
  } else if (const int next = NextIndexOfTarget(index, mSelectedTarget); next != -1) {
    SelectDevice(Device(next));
  }
}

void TSampleModulationSet::SelectFirstDevice() {
  // The search starts at slot 0 and could return the mixer, hence the extra test that keeps it
  // from being selected here.
  if (TSampleModulationDevice* pDevice = DeviceOfTarget(0, mSelectedTarget);
      pDevice && !IsFixedDeviceKind(pDevice)) {
    SelectDevice(pDevice);
  }
}

void TSampleModulationSet::SelectLastDevice() {
  const int count = DeviceCountOfTarget(mSelectedTarget);
  if (TSampleModulationDevice* pDevice = DeviceOfTarget(count - 1, mSelectedTarget);
      pDevice && !IsFixedDeviceKind(pDevice)) {
    SelectDevice(pDevice);
  }
}

bool TSampleModulationSet::AcceptsDevice(const TFilterDevice* device) const {
  if (!dynamic_cast<const TSampleModulationDevice*>(device)) {
    return false;
  }
  // A device already in the list is accepted without the insertion rules; otherwise a target at
  // its device limit would reject its own members.
  return IndexOfDevice(device) != -1 || CanInsertDevice(device, mSelectedTarget, nullptr);
}

// Runs for insertions by whatever route, which makes it the one place where the selected target
// becomes the device's own. The mixer keeps its target, as it serves several domains.
void TSampleModulationSet::BeforeInsertDevice(TFilterDevice* device, int /*index*/) {
  TEffectDeviceChain::DropConflictingMidiMappings(this, device);
  auto* pDevice = dynamic_cast<TSampleModulationDevice*>(device);
  if (pDevice && !IsFixedDeviceKind(pDevice)) {
    pDevice->SetTarget(mSelectedTarget);
  }
}

void TSampleModulationSet::BeforePasteDeviceSettings(TFilterDevice* source,
                                                     TFilterDevice* /*target*/) {
  TEffectDeviceChain::DropConflictingMidiMappings(this, source);
}

void TSampleModulationSet::AppendDevicesFrom(TFilterDeviceContainer* chain) {
  THoldCommandQueues hold(this);
  for (int i = 0; i < chain->DeviceCount(); ++i) {
    TFilterDevice* pSource = chain->Device(i);
    if (IsFixedDeviceKind(pSource)) {
      continue;
    }
    const TPtr<TFilterDevice> pCopy = TFilterDevice::CloneDevice(pSource);
    if (!pCopy) {
      // A failed copy ends the whole run: the devices appended before it stay and the later ones
      // are not tried.
      break;
    }
    if (AcceptsDevice(pCopy.Get())) {
      // The insertion hook gives the copy the selected target: its own.
      const int selected = mSelectedTarget;
      mSelectedTarget = TargetOf(pCopy.Get());
      TScopeExit restore([&] { mSelectedTarget = selected; });
      AppendDevice(pCopy.Get(), true);
    }
  }
}

// The base class handles the devices; the filter type, bank version and mixer settings belong to
// the set and are copied here. A chain of another kind has none of these, so they are not taken
// over from it.
void TSampleModulationSet::ReplaceAllDevicesWith(TFilterDeviceContainer* chain) {
  THoldCommandQueues hold(this);
  TFilterDeviceContainer::ReplaceAllDevicesWith(chain);
  const auto* pSource = dynamic_cast<const TSampleModulationSet*>(chain);
  if (!pSource) {
    return;
  }
  mFilterType = pSource->FilterType();
  mFilterBankVersion = pSource->FilterBankVersion();
  TSampleModulationDevice::CopyModulationDevice(MixerDevice(), pSource->MixerDevice());
}

void TSampleModulationSet::LoadingEnds(bool success) {
  TFilterDeviceContainer::LoadingEnds(success);
  // Done after the base class has finished loading, and even when loading failed, because the move
  // and neighbour searches count on a fixed device in slot 0.
  EnsureFixedFirstDevice(new TSampleMixerModulationDevice());
}

// ---- clipboard

TSampleModulationSetClipboard::TSampleModulationSetClipboard() { UpdateElementName(); }

// ---- macro mappings

namespace {

// The generator's macro owner and the set's place in the generator; null
// outside an instrument.
TInstrumentGlobalProperties* MacroOwnerOfSet(const TSampleModulationSet& set, int& index) {
  // The index is written in either case and is -1 when there is no generator or it does not know
  // the set; the result is then null and the three hooks below do nothing.
  const auto* pGenerator =
      dynamic_cast<const TInstrumentSampleGenerator*>(set.ParentSkippingLists());
  index = pGenerator ? pGenerator->IndexOfModulationSet(&set) : -1;
  return index != -1 ? pGenerator->GlobalProperties() : nullptr;
}

}  // namespace

// Macro targets are addressed by set index and device index, so a shift of the list must be passed
// on or the mappings would point at other devices. The two hooks below do the same for removal and
// swaps.
void TSampleModulationSet::DeviceIndicesShifted(const TIndexRange& range, int delta) {
  int set = -1;
  if (TInstrumentGlobalProperties* pProperties = MacroOwnerOfSet(*this, set)) {
    pProperties->ShiftMacroTargetDevicesInModulationSet(set, range, delta);
  }
}

void TSampleModulationSet::DeviceRemovedAt(int index) {
  int set = -1;
  if (TInstrumentGlobalProperties* pProperties = MacroOwnerOfSet(*this, set)) {
    pProperties->RemoveMacroTargetsOfModulationSetDevice(set, index);
  }
}

void TSampleModulationSet::DevicesSwappedAt(int a, int b) {
  int set = -1;
  if (TInstrumentGlobalProperties* pProperties = MacroOwnerOfSet(*this, set)) {
    pProperties->SwapMacroTargetDevicesInModulationSet(set, a, b);
  }
}

}  // namespace velmora
