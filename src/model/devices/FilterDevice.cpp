/*
 * Implements the common part of a device: its names, parameters, preset state, ports, copying and
 * the link to the audio side. Parameters enter through AddParameter, which numbers them and
 * watches their values, so that an edit from the user interface marks the selected preset as
 * modified. Two slots hold presets for comparison, and structural changes are broadcast to the
 * devices in them as well as to the live one. Name, value and preset changes are passed on as
 * bangs that others can observe. The effect device at the end adds a preset folder name derived
 * from its type name.
 */
#include "model/devices/FilterDevice.h"

#include "document/nodes/DocumentRoot.h"
#include "document/observables/ElementNames.h"
#include "foundation/files/Directory.h"
#include "foundation/system/Messages.h"
#include "foundation/text/Exceptions.h"
#include "foundation/threads/ThreadManager.h"
#include "model/devices/FilterDevicePreset.h"

namespace velmora {

// ---- parameter-set event

TParameterSetChangedObservable::TParameterSetChangedObservable(
    TFilterDevice* device, const TList<TPtr<TFilterDeviceParameter>>& parameters)
    : mDevice(device), mParameters(parameters) {}

TParameterSetChangedObservable::~TParameterSetChangedObservable() = default;

TFilterDevice* TParameterSetChangedObservable::Device() const { return mDevice.Get(); }

// ---- device

void TFilterDevice::TLinkTypeNames::Names(TList<TString>& names) {
  names.Append(u"None");
  names.Append(u"Incoming");
  names.Append(u"Outgoing");
}

namespace {

TString NameOr(const TString& name, const TString& fallback) {
  return name.IsEmpty() ? fallback : name;
}

// The slot accepts presets only. It is returned as a plain pointer, which the constructor puts
// into an owning member at once.
TDocumentSlot<TFilterDevicePreset>* NewComparePresetSlot() {
  auto* pSlot = new TDocumentSlot<TFilterDevicePreset>();
  TList<TString> classNames;
  classNames.Append(u"TFilterDevicePreset");
  pSlot->SetAcceptedTypes(classNames);
  return pSlot;
}

// Null for an empty slot as well as for a preset without a device, so callers need one test only.
TFilterDevice* DeviceOfComparePreset(const TDocumentSlot<TFilterDevicePreset>& slot) {
  const TFilterDevicePreset* pPreset = slot.Content();
  return pPreset ? pPreset->Device() : nullptr;
}

}  // namespace

TFilterDevice::TFilterDevice(const TString& typeName, const TString& displayName,
                             const TString& shortName)
    : mTypeName(typeName),
      mDisplayName(NameOr(displayName, typeName)),
      mNumberedDisplayName(mDisplayName.Value()),
      mShortName(NameOr(shortName, mDisplayName.Value())),
      mNumberedShortName(mShortName.Value()),
      mIsSelected(false),
      mIsMaximized(true),
      mLinkType(kLinkNone),
      mSelectedPresetName(DefaultPresetName()),
      mSelectedPresetLibrary(DefaultLibraryName()),
      mSelectedPresetIsModified(false),
      mpIsActive(new TFilterDeviceIsActiveParameter()),
      mpRunTimePresetA(NewComparePresetSlot()),
      mpRunTimePresetB(NewComparePresetSlot()),
      mpParameterSetChangedObservable(new TParameterSetChangedObservable(nullptr, {})) {
  // The initialisers above fall back from short name to display name to type name. They read
  // mDisplayName and mShortName, so these have to be declared before the members built from them.
  VELMORA_ADD_MEMBER(mCustomDeviceName, kMemberStored);
  VELMORA_ADD_MEMBER(mIsMaximized, kMemberStored);
  VELMORA_ADD_MEMBER(mIsSelected, kMemberWritten);
  VELMORA_ADD_MEMBER(mSelectedPresetName, kMemberStored);
  VELMORA_ADD_MEMBER(mSelectedPresetLibrary, kMemberStored);
  AddMember(&mSelectedPresetIsModified, MemberElementName(u"mSelectedPresetIsModified"),
            kMemberStored);
  AddChildNode(mpRunTimePresetA.Get(), MemberElementName(u"mpRunTimePresetA"), kMemberStored);
  AddChildNode(mpRunTimePresetB.Get(), MemberElementName(u"mpRunTimePresetB"), kMemberStored);
  // Registered before a derived constructor can add parameters, so the activity switch gets index
  // 0. InitParameters relies on this.
  RegisterParameter(mpIsActive.Get(), u"mpIsActive");
  UpdateElementName();
  mNumberedDisplayName.AddObserver(this, &TFilterDevice::NameChanged);
  mNumberedShortName.AddObserver(this, &TFilterDevice::NameChanged);
  mCustomDeviceName.AddObserver(this, &TFilterDevice::NameChanged);
  // A class may have no notifier. Where there is one, ClassPresetsNotified sorts out which class a
  // message is meant for.
  if (TObservableBaseType<TString>* pNotifier = ClassPresetsNotifier()) {
    pNotifier->AddObserver(this, &TFilterDevice::ClassPresetsNotified);
  }
}

TFilterDevice::~TFilterDevice() { DetachAll(); }

void TFilterDevice::SavingBegins() { StripIfInDevicePreset(); }

void TFilterDevice::NodeHookA() { StripIfInDevicePreset(); }

// ---- names

TString TFilterDevice::ClassNameOf(const TFilterDevice* device) {
  return device ? DocumentNodeClassName(device) : TString(u"TFilterDevice");
}

// A name given by the user wins over the numbered one, here and in the short form.
TString TFilterDevice::DisplayName() const {
  return NameOr(mCustomDeviceName.Value(), mNumberedDisplayName.Value());
}

TString TFilterDevice::ShortDisplayName() const {
  return NameOr(mCustomDeviceName.Value(), mNumberedShortName.Value());
}

// Swaps the name inside the numbered form and keeps the number: with "Filter" shown as "Filter 2",
// the new name "Gate" gives "Gate 2".
void TFilterDevice::SetDisplayName(const TString& name) {
  TString numbered = mNumberedDisplayName.Value();
  // An empty old name offers nothing to search for, so the new name is taken whole.
  if (mDisplayName.Value().IsEmpty()) {
    numbered = name;
  } else {
    numbered.ReplaceAll(mDisplayName.Value(), name);
  }
  // The old display name is needed for the replacement above, so it is overwritten last.
  mNumberedDisplayName = numbered;
  mDisplayName = name;
}

void TFilterDevice::SetShortName(const TString& name) {
  // Without a short name, both short forms follow the display name as it stands now; a later
  // SetDisplayName does not update them.
  if (name.IsEmpty()) {
    mShortName = mDisplayName.Value();
    mNumberedShortName = mNumberedDisplayName.Value();
    return;
  }
  TString numbered = mNumberedShortName.Value();
  if (mShortName.Value().IsEmpty()) {
    numbered = name;
  } else {
    numbered.ReplaceAll(mShortName.Value(), name);
  }
  mNumberedShortName = numbered;
  mShortName = name;
}

void TFilterDevice::SetNumberedNames(const TString& displayName, const TString& shortName) {
  mNumberedDisplayName = displayName;
  mNumberedShortName = shortName;
}

// Three observed names end in one bang, and only after the change, when listeners can already read
// the new title.
void TFilterDevice::NameChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) {
    mTitleChangedBang.NotifyChange();
  }
}

// ---- parameters

void TFilterDevice::RegisterParameter(TFilterDeviceParameter* parameter,
                                      const TString& memberName) {
  // The parameter joins two structures: the list that gives it its index, and the document tree,
  // under its member name.
  AddParameter(parameter);
  AddChildNode(parameter, MemberElementName(memberName), kMemberWritten | kMemberUndoable);
}

void TFilterDevice::AddParameter(TFilterDeviceParameter* parameter) {
  // Neither the bypass switch nor stepped values without a value of their
  // own count as edits of the preset.
  if (!dynamic_cast<TNonContinuesDeviceParameter*>(parameter) &&
      !dynamic_cast<TFilterDeviceIsActiveParameter*>(parameter)) {
    parameter->GuiValueObservable().AddObserver(this, &TFilterDevice::ParameterValueChanged);
  }
  // The position the parameter is about to take, so it has to be read before the append at the
  // end.
  parameter->SetParameterIndex(mParameters.Count());
  parameter->SetCommandIndex(-1);
  if (parameter->Flags() & TFilterDeviceParameter::kCommandAddressable) {
    // Counts the addressable parameters already present, which numbers them from 0 independently
    // of the others. Indexes 0 to 35 are given out; from the 37th addressable parameter on, the
    // command index stays -1.
    int addressable = 0;
    for (const TPtr<TFilterDeviceParameter>& pOther : mParameters) {
      if (pOther->Flags() & TFilterDeviceParameter::kCommandAddressable) {
        ++addressable;
      }
    }
    if (addressable <= 35) {
      parameter->SetCommandIndex(addressable);
    }
  }
  mParameters.Append(TPtr<TFilterDeviceParameter>(parameter));
}

void TFilterDevice::RemoveParameter(TFilterDeviceParameter* parameter) {
  // AddParameter does not observe every kind of parameter, so the handler is removed only where it
  // is found. This comes before the list lets go of the parameter, which may be the last reference
  // to it.
  const TObserverDelegate handler(this, &TFilterDevice::ParameterValueChanged);
  if (parameter->GuiValueObservable().HasObserver(handler)) {
    parameter->GuiValueObservable().RemoveObserver(handler);
  }
  for (int i = 0; i < mParameters.Count(); ++i) {
    if (mParameters[i].Get() == parameter) {
      mParameters.RemoveAt(i);
      return;
    }
  }
}

TFilterDeviceParameter* TFilterDevice::ParameterByName(const TString& name) const {
  for (const TPtr<TFilterDeviceParameter>& pParameter : mParameters) {
    if (pParameter->Name() == name) {
      return pParameter.Get();
    }
  }
  return nullptr;
}

TFilterDeviceParameter* TFilterDevice::ParameterByCommandIndex(int commandIndex) const {
  // Tries the slot of the same number first, which fits as long as all parameters before it are
  // addressable. If parameter 0 has no command index and parameter 1 has command index 0, the slot
  // does not match and the search below finds parameter 1.
  if (commandIndex >= 0 && commandIndex < mParameters.Count() &&
      mParameters[commandIndex]->CommandIndex() == commandIndex) {
    return mParameters[commandIndex].Get();
  }
  for (const TPtr<TFilterDeviceParameter>& pParameter : mParameters) {
    if (pParameter->CommandIndex() == commandIndex) {
      return pParameter.Get();
    }
  }
  return nullptr;
}

// For values that belong to no parameter in the list but still count as part of the preset. The
// test for outside changes does not apply to them, as it needs a parameter's own value as the
// sender.
void TFilterDevice::ObserveParameterValue(TObservable& value) {
  value.AddObserver(this, &TFilterDevice::ParameterValueChanged);
}

// Decides whether a change of value is an edit of the preset. Changes during loading, while undo
// is suspended or from a thread other than the user interface do not count. Without a document
// root, the suspension test is skipped but the thread still matters.
void TFilterDevice::ParameterValueChanged(TObservable* sender, TNotificationKind kind) {
  if (kind != kNotifyAfterChange || IsLoading()) {
    return;
  }
  const TDocumentRoot* pRoot = DocumentRoot();
  if ((pRoot && pRoot->IsUndoSuspended()) || CurrentNotificationOrigin() != kThreadRoleGui) {
    return;
  }
  // MIDI, automation and the audio thread edit no preset, with or without a
  // document above.
  const auto* pValue = dynamic_cast<TFilterDeviceParameter::TParameterGuiFloatObservable*>(sender);
  if (pValue && pValue->Parameter()->IsFollowingOutsideChange()) {
    return;
  }
  // Set before the bang, so that whoever reacts to it already sees the preset as modified.
  mSelectedPresetIsModified = true;
  mParameterValueChangedBang.NotifyChange();
}

void TFilterDevice::ClearAllMidiMappings() {
  for (const TPtr<TFilterDeviceParameter>& pParameter : mParameters) {
    pParameter->ClearMidiMappings();
  }
}

void TFilterDevice::InitParameters() {
  // Holds the command queues until the function returns, across all the resets.
  THoldCommandQueues hold(this);
  SetUndoActionName(TString(u"Init Parameters"));
  // Starts at 1 to leave the activity switch as it is: a bypassed device stays bypassed.
  for (int i = 1; i < mParameters.Count(); ++i) {
    mParameters[i]->ResetToDefault();
  }
  ResetOptions();
  mSelectedPresetName = DefaultPresetName();
  mSelectedPresetLibrary = DefaultLibraryName();
  // Has to follow the resets, since each of them may mark the preset as modified through
  // ParameterValueChanged.
  mSelectedPresetIsModified = false;
  mPresetsChangedBang.NotifyChange();
}

// Belongs before a change of the parameter set, with NotifyParameterSetChanged after it, so that
// listeners get both the old and the new list.
void TFilterDevice::NotifyParameterSetChanging() { NotifyParameterSet(kNotifyBeforeChange); }

void TFilterDevice::NotifyParameterSetChanged() { NotifyParameterSet(kNotifyAfterChange); }

void TFilterDevice::NotifyParameterSet(TNotificationKind kind) {
  // The member observable, built with a null device, only holds the observers. The event they
  // receive is made anew for each call with this device and its present parameters, and not at all
  // when nobody listens.
  if (!mpParameterSetChangedObservable->HasObservers()) {
    return;
  }
  TPtr<TParameterSetChangedObservable> pEvent(new TParameterSetChangedObservable(this, mParameters));
  if (kind == kNotifyBeforeChange) {
    pEvent->FireBefore(*mpParameterSetChangedObservable);
  } else {
    pEvent->FireAfter(*mpParameterSetChangedObservable);
  }
}

void TFilterDevice::ClassPresetsNotified(TObservable* sender, TNotificationKind kind) {
  const auto* pNotifier = dynamic_cast<TObservableBaseType<TString>*>(sender);
  // The notifier's value names the class whose presets changed; devices of other classes ignore
  // it.
  if (kind == kNotifyAfterChange && pNotifier && pNotifier->Value() == ClassNameOf(this)) {
    mClassPresetsChangedBang.NotifyChange();
  }
}

// ---- presets

TFilterDevice* TFilterDevice::ComparePresetDeviceA() const {
  return DeviceOfComparePreset(*mpRunTimePresetA);
}

TFilterDevice* TFilterDevice::ComparePresetDeviceB() const {
  return DeviceOfComparePreset(*mpRunTimePresetB);
}

// True when the slot directly above this device belongs to a preset. A device in a slot of any
// other owner, or without a parent, gives false.
bool TFilterDevice::IsInDevicePreset() const {
  const auto* pSlot = dynamic_cast<const TDocumentSlot<TFilterDevice>*>(ParentSkippingLists());
  return pSlot && dynamic_cast<const TFilterDevicePreset*>(pSlot->Parent());
}

// ---- ports

namespace {

// The pointers returned own nothing and are valid only as long as the device keeps its ports.
TList<TFilterDevicePort*> PlainPorts(const TList<TPtr<TFilterDevicePort>>& ports) {
  TList<TFilterDevicePort*> plain;
  for (const TPtr<TFilterDevicePort>& pPort : ports) {
    plain.Append(pPort.Get());
  }
  return plain;
}

}  // namespace

TList<TFilterDevicePort*> TFilterDevice::InputPorts() const { return PlainPorts(mInputPorts); }

TList<TFilterDevicePort*> TFilterDevice::OutputPorts() const { return PlainPorts(mOutputPorts); }

// ---- copies

TPtr<TFilterDevice> TFilterDevice::CloneDevice(TFilterDevice* device) {
  const TPtr<TDocumentNode> pNode(device->CreateNew());
  TPtr<TFilterDevice> pCopy(dynamic_cast<TFilterDevice*>(pNode.Get()));
  if (!pCopy) {
    ShowMessage(TString::Format(u"Failed to copy the device '%s': its class '%s' is not known.",
                                device->DisplayName(), ClassNameOf(device)),
                kErrorMessage);
    return nullptr;
  }
  // A failure to save or load is shown to the user and ends in null; the half-loaded copy is
  // released on return.
  try {
    TMemoryStream bytes;
    device->SaveToMemory(bytes);
    pCopy->LoadFromMemory(bytes);
  } catch (const TReadableException& exception) {
    ShowMessage(exception.Message(), kErrorMessage);
    return nullptr;
  }
  // Called only after loading, so that the copy is complete when it learns of its original.
  pCopy->CopiedFrom(device);
  return pCopy;
}

// ---- structural changes

template <typename TOperation>
void TFilterDevice::Broadcast(TOperation operation) {
  // Runs the operation on the live device first, then on the compare devices that exist. Those get
  // the plain operation and not a broadcast, so the change does not spread on to compare slots of
  // their own.
  operation(*this);
  if (TFilterDevice* pDevice = ComparePresetDeviceA()) {
    operation(*pDevice);
  }
  if (TFilterDevice* pDevice = ComparePresetDeviceB()) {
    operation(*pDevice);
  }
}

void TFilterDevice::BroadcastClearDeviceLinks() {
  Broadcast([](TFilterDevice& device) { device.ClearDeviceLinks(); });
}

void TFilterDevice::BroadcastClearExternalLinks() {
  Broadcast([](TFilterDevice& device) { device.ClearExternalLinks(); });
}

void TFilterDevice::BroadcastChainsShifted(const TIndexRange& chains, int delta) {
  // The lambda runs before this returns, so capturing the range by reference is enough. The same
  // holds for the other broadcasts.
  Broadcast([&](TFilterDevice& device) { device.ChainsShifted(chains, delta); });
}

void TFilterDevice::BroadcastChainRemoved(int chain) {
  Broadcast([&](TFilterDevice& device) { device.ChainRemoved(chain); });
}

void TFilterDevice::BroadcastChainsSwapped(int chainA, int chainB) {
  Broadcast([&](TFilterDevice& device) { device.ChainsSwapped(chainA, chainB); });
}

void TFilterDevice::BroadcastDevicesShifted(const TIndexRange& devices, int delta) {
  Broadcast([&](TFilterDevice& device) { device.DevicesShifted(devices, delta); });
}

void TFilterDevice::BroadcastDeviceRemoved(int device) {
  // The argument is an index, not a device, so the lambda calls the device it is given target.
  Broadcast([&](TFilterDevice& target) { target.DeviceRemoved(device); });
}

void TFilterDevice::BroadcastDevicesSwapped(int deviceA, int deviceB) {
  Broadcast([&](TFilterDevice& device) { device.DevicesSwapped(deviceA, deviceB); });
}

void TFilterDevice::BroadcastTrackDevicesShifted(int chain, const TIndexRange& devices,
                                                 int delta) {
  // This and the two below concern the devices of one chain, so the chain index goes along with
  // the device indexes.
  Broadcast([&](TFilterDevice& device) { device.DevicesShiftedInChain(chain, devices, delta); });
}

void TFilterDevice::BroadcastTrackDeviceRemoved(int chain, int device) {
  Broadcast([&](TFilterDevice& target) { target.DeviceRemovedInChain(chain, device); });
}

void TFilterDevice::BroadcastTrackDevicesSwapped(int chain, int deviceA, int deviceB) {
  Broadcast([&](TFilterDevice& device) { device.DevicesSwappedInChain(chain, deviceA, deviceB); });
}

void TFilterDevice::BroadcastSamplesShifted(const TIndexRange& samples, int delta) {
  Broadcast([&](TFilterDevice& device) { device.SamplesShifted(samples, delta); });
}

void TFilterDevice::BroadcastSampleRemoved(int sample) {
  Broadcast([&](TFilterDevice& device) { device.SampleRemoved(sample); });
}

void TFilterDevice::BroadcastSamplesSwapped(int sampleA, int sampleB) {
  Broadcast([&](TFilterDevice& device) { device.SamplesSwapped(sampleA, sampleB); });
}

// ---- member trimming

void TFilterDevice::UnregisterPresetMembers() {
  // Undoes registrations made in the constructor. The members themselves stay and can still be
  // read and set; they are just no longer part of the document node. A preset member newly
  // registered there belongs here too.
  RemoveMember(&mSelectedPresetName);
  RemoveMember(&mSelectedPresetLibrary);
  RemoveMember(&mSelectedPresetIsModified);
  RemoveChildNode(mpRunTimePresetA.Get());
  RemoveChildNode(mpRunTimePresetB.Get());
}

void TFilterDevice::UnregisterViewMembers() {
  // The counterpart for the name given by the user and the view state. The activity switch and
  // other parameters remain registered.
  RemoveMember(&mCustomDeviceName);
  RemoveMember(&mIsMaximized);
  RemoveMember(&mIsSelected);
}

// ---- audio side

void TFilterDevice::SetDspLink(const TDspLink& link) {
  // Setter and getter share the lock, so a reader on another thread gets the old or the new link
  // and no mixture.
  TScopedLock lock(mDspLinkLock);
  mDspLink = link;
}

TFilterDevice::TDspLink TFilterDevice::DspLink() const {
  TScopedLock lock(mDspLinkLock);
  // Returned by value: the copy is made before the lock is released.
  return mDspLink;
}

// ---- effect device

TEffectDevice::TEffectDevice(const TString& typeName, const TString& displayName,
                             const TString& shortName)
    : TFilterDevice(typeName, displayName, shortName) {
  // While the base constructor runs, the object still counts as a TFilterDevice, so the call made
  // there is repeated here for the derived class.
  UpdateElementName();
}

TEffectDevice::~TEffectDevice() = default;

// Leaves out characters not allowed in file names, and "#" as well: "EQ#5" becomes "EQ5". Type
// names that differ only in such characters share one folder name.
TString TEffectDevice::PresetFolderName() const {
  const TString typeName = DeviceTypeName();
  TString folder;
  for (int i = 0; i < typeName.Length(); ++i) {
    const char16_t c = typeName.CharAt(i);
    if (!IsInvalidFileNameChar(c) && c != u'#') {
      folder.AppendChar(c);
    }
  }
  return folder;
}

}  // namespace velmora
