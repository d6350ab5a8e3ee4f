/*
 * Keeps the devices of a chain in order inside a document list and does the editing, selecting,
 * loading and clipboard work on them. Structural edits run through InsertDevice, RemoveDevice and
 * SwapDevices, which change the list and tell the devices and the chain's own hooks which indices
 * moved, so that references by index can follow. The list reports additions, removals and swaps
 * back to the chain, which then watches or releases the device and numbers equal names afresh.
 * Copying wraps a clone in a clipboard document whose class name also picks the clipboard slot;
 * pasting a device or chain sends clones of its content through the same insert path. A device
 * finds its own chain and index by walking up its parents.
 */
#include "model/devices/FilterDeviceContainer.h"

#include "model/devices/FilterDeviceFactory.h"

#include <algorithm>
#include <string>
#include <unordered_map>

#include "document/xml/NodeRegistry.h"
#include "foundation/application/Clipboard.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/system/Messages.h"
#include "foundation/text/Exceptions.h"
#include "foundation/text/ValueText.h"
#include "model/devices/FilterDeviceFactory.h"
#include "model/devices/FilterDevicePreset.h"

namespace velmora {

namespace {

// Serves two purposes: in a list of accepted classes it stands for any kind of device, and as the
// class name of a node it marks a plain base object, which the list refuses.
const char16_t kAnyDevice[] = u"TFilterDevice";

void ShowChainMessage(const TString& text, TMessageKind kind = kErrorMessage) {
  ShowMessage(ExpandProductMacros(text), kind);
}

TList<TString> OneName(const char16_t* name) {
  TList<TString> names;
  names.Append(TString(name));
  return names;
}

}  // namespace

// ---- device list

TFilterDeviceList::TFilterDeviceList() : mAcceptedClasses(OneName(kAnyDevice)) {
  // No single element class: items are named after their classes.
  SetElementTypeNames(TList<TString>());
  UpdateElementName();
}

// The class name must match an accepted name exactly; deriving from an accepted class is not
// enough. The base class name among the accepted names lets any derived device in, but a bare
// TFilterDevice is refused even then.
bool TFilterDeviceList::AcceptsElement(const TDocumentNode* node) const {
  if (!dynamic_cast<const TFilterDevice*>(node)) {
    return false;
  }
  const TString className = DocumentNodeClassName(node);
  if (className == kAnyDevice) {
    return false;
  }
  return mAcceptedClasses.Contains(TString(kAnyDevice)) || mAcceptedClasses.Contains(className);
}

// The caller's flag is ignored and true passed on, because the constructor set no element type
// names and the element name therefore is the class name of the device to create.
TDocumentNode* TFilterDeviceList::CreateChildFromXml(const TString& name, bool /*isClassName*/) {
  return TDocumentList<TFilterDevice>::CreateChildFromXml(name, true);
}

// An empty list leaves the former set in place, so a caller without class names can't turn the
// list into one that refuses every device.
void TFilterDeviceList::SetAcceptedDeviceClasses(const TList<TString>& classNames) {
  if (!classNames.IsEmpty()) {
    mAcceptedClasses = classNames;
  }
}

// ---- clipboard documents

TFilterDeviceClipboard::TFilterDeviceClipboard() : mpDeviceSlot(new TDocumentSlot<TFilterDevice>()) {
  mpDeviceSlot->SetAcceptedTypes(OneName(kAnyDevice));
  // Written but not undoable, unlike the device list of a chain: the document just carries a
  // device to and from the clipboard.
  AddChildNode(mpDeviceSlot.Get(), MemberElementName(u"mpDeviceSlot"), kMemberWritten);
  UpdateElementName();
}

TFilterDeviceContainerClipboard::TFilterDeviceContainerClipboard()
    : mpDeviceContainerSlot(new TDocumentSlot<TFilterDeviceContainer>()) {
  mpDeviceContainerSlot->SetAcceptedTypes(OneName(u"TFilterDeviceContainer"));
  AddChildNode(mpDeviceContainerSlot.Get(), MemberElementName(u"mpDeviceContainerSlot"),
               kMemberWritten);
  UpdateElementName();
}

// ---- chain

TFilterDeviceContainer::TFilterDeviceContainer() : mpDevices(new TFilterDeviceList()) {
  AddChildNode(mpDevices.Get(), MemberElementName(u"mpDevices"), kMemberWritten | kMemberUndoable);
  UpdateElementName();
  // Watching devices and numbering names hang on the list's events and not on InsertDevice or
  // RemoveDevice, so that direct list edits such as those of EnsureFixedFirstDevice get them too.
  mpDevices->AddedObservable().AddObserver(this, &TFilterDeviceContainer::DeviceInserted);
  mpDevices->RemovedObservable().AddObserver(this, &TFilterDeviceContainer::DeviceRemoved);
  mpDevices->SwappedObservable().AddObserver(this, &TFilterDeviceContainer::DevicesMoved);
}

TFilterDeviceContainer::~TFilterDeviceContainer() { DetachAll(); }

TStringList TFilterDeviceContainer::PresetFileWildcards() const {
  TStringList wildcards;
  wildcards.Append(PresetFileWildcard());
  return wildcards;
}

// The file is read twice, first by the scratch chain and then by this one. A readable exception
// from either read is shown to the user and turned into false; other exceptions pass through to
// the caller.
bool TFilterDeviceContainer::LoadPresetFile(const TString& path) {
  try {
    // Read into a scratch chain first, so that a broken file leaves this
    // one as it was.
    const TPtr<TDocumentNode> pScratch(CreateNew());
    if (pScratch) {
      pScratch->LoadFromFile(path);
    }
    LoadFromFile(path);
  } catch (const TReadableException& exception) {
    ShowErrorMessage(
        ExpandProductMacros(TString::Format(TString(u"Failed to import '%s':\n%s"), path,
                                            exception.Message())),
        ExpandProductMacros(TString(u"Import Failed")));
    return false;
  }
  return true;
}

bool TFilterDeviceContainer::SavePresetFile(const TString& path) {
  try {
    SaveToFile(path);
  } catch (const TReadableException& exception) {
    ShowErrorMessage(
        ExpandProductMacros(TString::Format(TString(u"Failed to export '%s':\n%s"), path,
                                            exception.Message())),
        ExpandProductMacros(TString(u"Export Failed")));
    return false;
  }
  return true;
}

// ---- moving and selecting

bool TFilterDeviceContainer::CanMoveDeviceLeft(const TFilterDevice* device) const {
  // Index 0 has no left neighbour, and behind a fixed first device index 1 may not take its place,
  // so the lowest movable index is 1 or 2. A device outside the chain has index -1 and fails both
  // tests.
  return IndexOfDevice(device) >= (HasFixedFirstDevice() ? 2 : 1);
}

// Does not look at the fixed first device, so ask CanMoveDeviceLeft before. At index 0 Device(-1)
// gives null, which SwapDevices doesn't find and so leaves the chain as it is.
void TFilterDeviceContainer::MoveDeviceLeft(TFilterDevice* device) {
  SwapDevices(device, Device(IndexOfDevice(device) - 1));
}

bool TFilterDeviceContainer::CanMoveDeviceRight(const TFilterDevice* device) const {
  const int index = IndexOfDevice(device);
  // The last device has no right neighbour, and a fixed first device has to stay at 0. The test
  // for -1 is needed because -1 would pass the upper bound.
  return index != -1 && index < DeviceCount() - 1 && !(index == 0 && HasFixedFirstDevice());
}

void TFilterDeviceContainer::MoveDeviceRight(TFilterDevice* device) {
  SwapDevices(device, Device(IndexOfDevice(device) + 1));
}

// Without a selection this starts at the last device, and SelectNextDevice at the first. Neither
// wraps round: at the end of the chain the same device is selected again.
void TFilterDeviceContainer::SelectPreviousDevice() {
  const int index = SelectedDeviceIndex();
  if (index == -1) {
    SelectLastDevice();
  } else {
    SelectDevice(Device(index > 0 ? index - 1 : 0));
  }
}

void TFilterDeviceContainer::SelectNextDevice() {
  const int index = SelectedDeviceIndex();
  if (index == -1) {
    SelectFirstDevice();
  } else {
    SelectDevice(Device(index + 1 < DeviceCount() ? index + 1 : DeviceCount() - 1));
  }
}

void TFilterDeviceContainer::SelectFirstDevice() {
  if (DeviceCount() > 0) {
    SelectDevice(Device(0));
  }
}

void TFilterDeviceContainer::SelectLastDevice() {
  if (DeviceCount() > 0) {
    SelectDevice(Device(DeviceCount() - 1));
  }
}

// Works on clones, so the source chain keeps its devices. A device this chain doesn't accept is
// skipped and the copying goes on, while a failed clone ends it; the devices appended until then
// stay.
void TFilterDeviceContainer::AppendDevicesFrom(TFilterDeviceContainer* chain) {
  for (int i = 0; i < chain->DeviceCount(); ++i) {
    const TPtr<TFilterDevice> pCopy = TFilterDevice::CloneDevice(chain->Device(i));
    if (!pCopy) {
      break;
    }
    if (AcceptsDevice(pCopy.Get())) {
      AppendDevice(pCopy.Get(), true);
    }
  }
}

void TFilterDeviceContainer::ReplaceAllDevicesWith(TFilterDeviceContainer* chain) {
  const int keep = HasFixedFirstDevice() ? 1 : 0;
  // Removing from the end means no device behind the removed one has to shift, so RemoveDevice
  // sends no shift broadcasts. With a fixed first device the loop stops at a count of 1.
  while (DeviceCount() > keep) {
    RemoveDevice(Device(DeviceCount() - 1), true);
  }
  AppendDevicesFrom(chain);
}

// ---- queries

TFilterDevice* TFilterDeviceContainer::Device(int index) const {
  // Out-of-range indices give null, and several methods rely on it: SelectedDevice passes -1 when
  // nothing is selected, and the move methods may ask for a neighbour past either end.
  return index >= 0 && index < DeviceCount() ? mpDevices->At(index) : nullptr;
}

int TFilterDeviceContainer::IndexOfDevice(const TFilterDevice* device) const {
  for (int i = 0; i < DeviceCount(); ++i) {
    if (mpDevices->At(i) == device) {
      return i;
    }
  }
  return -1;
}

TFilterDevice* TFilterDeviceContainer::DeviceByTypeName(const TString& typeName) const {
  for (int i = 0; i < DeviceCount(); ++i) {
    if (mpDevices->At(i)->DeviceTypeName() == typeName) {
      return mpDevices->At(i);
    }
  }
  return nullptr;
}

// Compares the numbered names, so "Filter (2)" finds the second device called "Filter". Custom
// names set by the user are not considered.
TFilterDevice* TFilterDeviceContainer::DeviceByDisplayName(const TString& displayName) const {
  for (int i = 0; i < DeviceCount(); ++i) {
    if (mpDevices->At(i)->DisplayNameCopy() == displayName) {
      return mpDevices->At(i);
    }
  }
  return nullptr;
}

TFilterDevice* TFilterDeviceContainer::SelectedDevice() const { return Device(SelectedDeviceIndex()); }

int TFilterDeviceContainer::SelectedDeviceIndex() const {
  for (int i = 0; i < DeviceCount(); ++i) {
    if (mpDevices->At(i)->IsSelected()) {
      return i;
    }
  }
  return -1;
}

bool TFilterDeviceContainer::HasNoUserDevices() const {
  // A fixed first device doesn't count as a user device, so a chain holding just that one is
  // reported as having none.
  return DeviceCount() <= (HasFixedFirstDevice() ? 1 : 0);
}

// The search starts at the parent, so a chain passed in is never its own result. RootContainer
// needs this: its loop would not end otherwise.
TFilterDeviceContainer* TFilterDeviceContainer::FindOwnerDeviceContainer(const TDocumentNode* node) {
  for (TDocumentNode* pNode = node ? node->ParentSkippingLists() : nullptr; pNode;
       pNode = pNode->ParentSkippingLists()) {
    if (auto* pChain = dynamic_cast<TFilterDeviceContainer*>(pNode)) {
      return pChain;
    }
  }
  return nullptr;
}

// Climbs from chain to enclosing chain, as when a device of one chain holds another, and returns
// this chain itself when nothing encloses it.
TFilterDeviceContainer* TFilterDeviceContainer::RootContainer() {
  TFilterDeviceContainer* pRoot = this;
  while (TFilterDeviceContainer* pOuter = FindOwnerDeviceContainer(pRoot)) {
    pRoot = pOuter;
  }
  return pRoot;
}

// ---- editing

template <typename TOperation>
void TFilterDeviceContainer::ForEachDevice(TOperation operation) const {
  for (int i = 0; i < DeviceCount(); ++i) {
    operation(*mpDevices->At(i));
  }
}

void TFilterDeviceContainer::InsertDevice(TFilterDevice* device, int index, bool notify) {
  // A device that holds the chain (a container device) can't go into it.
  for (const TDocumentNode* pNode = this; pNode; pNode = pNode->Parent()) {
    if (pNode == device) {
      return;
    }
  }
  SetUndoActionName(TString(u"Insert Device"));
  // Lives until the method returns, so the hooks, the broadcasts and the list change all fall
  // within one hold.
  THoldCommandQueues hold(this);
  // Holds a reference across the whole edit, so the device outlives the hooks even if the caller
  // holds none.
  const TPtr<TFilterDevice> keep(device);
  BeforeInsertDevice(device, index);
  const int count = DeviceCount();
  if (index != count) {
    // Sent before the insertion, so the range uses the old indices and the new device doesn't hear
    // of its own arrival. Inserting at 1 into four devices gives the range 1 to 3 with delta 1.
    // Appending moves nothing and skips this.
    const TIndexRange range{index, count - 1};
    ForEachDevice([&](TFilterDevice& each) { each.BroadcastDevicesShifted(range, 1); });
    DeviceIndicesShifted(range, 1);
  }
  mpDevices->Insert(device, index);
  AfterInsertDevice(device, index);
  if (notify) {
    DevicesChanged();
  }
}

void TFilterDeviceContainer::AppendDevice(TFilterDevice* device, bool notify) {
  InsertDevice(device, DeviceCount(), notify);
}

void TFilterDeviceContainer::RemoveDevice(TFilterDevice* device, bool notify) {
  SetUndoActionName(TString(u"Remove Device"));
  THoldCommandQueues hold(this);
  // The index must be taken before the list changes, since the removal broadcast and the shift
  // range below are both built from it. A device that isn't in the chain ends the method before
  // any hook runs.
  const int index = IndexOfDevice(device);
  if (index == -1) {
    return;
  }
  BeforeRemoveDevice(device, index);
  // The device is still in the list here, so it hears of its own removal along with the others,
  // while their indices are still the old ones.
  ForEachDevice([&](TFilterDevice& each) { each.BroadcastDeviceRemoved(index); });
  DeviceRemovedAt(index);
  // Erasing may drop the last reference to the device, but AfterRemoveDevice still gets it.
  const TPtr<TFilterDevice> keep(device);
  mpDevices->Erase(index);
  const int count = DeviceCount();
  if (index < count) {
    // The range is in indices from before the removal, although the count is the new one. Removing
    // index 2 of five devices leaves a count of 4 and gives the range 3 to 4 with delta -1. If the
    // last device went, index equals count and nothing shifts.
    const TIndexRange range{index + 1, count};
    ForEachDevice([&](TFilterDevice& each) { each.BroadcastDevicesShifted(range, -1); });
    DeviceIndicesShifted(range, -1);
  }
  AfterRemoveDevice(device, index);
  if (notify) {
    DevicesChanged();
  }
}

void TFilterDeviceContainer::RemoveAllDevices() {
  SetUndoActionName(TString(u"Remove All Devices"));
  const int keep = HasFixedFirstDevice() ? 1 : 0;
  // Passes no notification on, so DevicesChanged isn't called from these removals; a caller that
  // needs it has to see to it. The index broadcasts still go out for each device.
  while (DeviceCount() > keep) {
    RemoveDevice(Device(DeviceCount() - 1), false);
  }
}

void TFilterDeviceContainer::SwapDevices(TFilterDevice* a, TFilterDevice* b) {
  SetUndoActionName(TString(u"Swap Devices"));
  THoldCommandQueues hold(this);
  // Both indices are taken before the swap and stay valid as a pair afterwards: devices that
  // pointed at A now mean B and the reverse. A null or foreign device gives -1 and leaves the
  // order untouched.
  const int indexA = IndexOfDevice(a);
  const int indexB = IndexOfDevice(b);
  if (indexA == -1 || indexB == -1) {
    return;
  }
  BeforeSwapDevices(a, b);
  mpDevices->Swap(indexA, indexB);
  AfterSwapDevices(a, b);
  ForEachDevice([&](TFilterDevice& each) { each.BroadcastDevicesSwapped(indexA, indexB); });
  DevicesSwappedAt(indexA, indexB);
  DevicesChanged();
}

void TFilterDeviceContainer::MoveDeviceLeftIfAllowed(TFilterDevice* device) {
  if (CanMoveDeviceLeft(device)) {
    MoveDeviceLeft(device);
  }
}

void TFilterDeviceContainer::MoveDeviceRightIfAllowed(TFilterDevice* device) {
  if (CanMoveDeviceRight(device)) {
    MoveDeviceRight(device);
  }
}

void TFilterDeviceContainer::MoveSelectedDeviceLeft() {
  TFilterDevice* pDevice = SelectedDevice();
  if (pDevice && CanMoveDeviceLeft(pDevice)) {
    MoveDeviceLeft(pDevice);
    // The device was selected before, but its index changed; selecting it again fires the
    // selection notifications, so listeners that go by index can catch up.
    SelectDevice(pDevice);
  }
}

void TFilterDeviceContainer::MoveSelectedDeviceRight() {
  TFilterDevice* pDevice = SelectedDevice();
  if (pDevice && CanMoveDeviceRight(pDevice)) {
    MoveDeviceRight(pDevice);
    SelectDevice(pDevice);
  }
}

void TFilterDeviceContainer::SelectDevice(TFilterDevice* device) {
  // The flags change between the two notifications, so an observer sees the old selection in the
  // first and the new one in the second. They fire even if the same device is selected again. Null
  // clears the selection.
  mSelectionChangedBang.NotifyBeforeChange();
  ForEachDevice([](TFilterDevice& each) { each.SetSelected(false); });
  if (device) {
    device->SetSelected(true);
  }
  mSelectionChangedBang.NotifyAfterChange();
}

// Merges the names the factory lists for the category with the fixed ones, without duplicates or
// empty factory names, and sorts them. While no factory exists, the result holds just the fixed
// classes.
TList<TString> DeviceClassesOfCategory(const TString& category, std::initializer_list<const char16_t*> fixedClasses) {
  TList<TString> names;
  if (const TFilterDeviceFactory* pFactory = TFilterDeviceFactory::Instance()) {
    for (const TString& name : pFactory->DeviceTypeNamesOfCategory(category)) {
      if (!name.IsEmpty() && !names.Contains(name)) {
        names.Append(name);
      }
    }
  }
  for (const char16_t* name : fixedClasses) {
    if (!names.Contains(TString(name))) {
      names.Append(TString(name));
    }
  }
  names.Sort();
  return names;
}

// Looks for a device of the fixed kind further back and moves it to the front; newDevice is used
// when there is none. It edits the list directly, so neither the index broadcasts nor the insert
// and remove hooks of the chain run.
void TFilterDeviceContainer::EnsureFixedFirstDevice(const TPtr<TFilterDevice>& newDevice) {
  if (!HasFixedFirstDevice() || IsFixedDeviceKind(Device(0))) {
    return;
  }
  TPtr<TFilterDevice> pFixed;
  for (int i = 1; i < DeviceCount() && !pFixed; ++i) {
    if (IsFixedDeviceKind(Device(i))) {
      // The reference taken here must come before the removal, as it keeps the device alive until
      // it is inserted again. A set pFixed also ends the loop, so the index isn't used on the
      // shortened list.
      pFixed = Device(i);
      mpDevices->RemoveAt(i);
    }
  }
  if (!pFixed) {
    pFixed = newDevice;
  }
  mpDevices->Insert(pFixed.Get(), 0);
}

void TFilterDeviceContainer::ClearAllDeviceMidiMappings() {
  ForEachDevice([](TFilterDevice& each) { each.ClearAllMidiMappings(); });
}

// For changes in another chain, whose index is chainIndex. Devices of this chain hear of it
// through the track variants of the broadcasts; changes of this chain itself go out from the
// editing methods above. The two methods below work alike.
void TFilterDeviceContainer::ForEachDeviceShifted(int chainIndex, const TIndexRange& range,
                                                  int delta) {
  ForEachDevice([&](TFilterDevice& each) { each.BroadcastTrackDevicesShifted(chainIndex, range, delta); });
}

void TFilterDeviceContainer::ForEachDeviceRemoved(int chainIndex, int index) {
  ForEachDevice([&](TFilterDevice& each) { each.BroadcastTrackDeviceRemoved(chainIndex, index); });
}

void TFilterDeviceContainer::ForEachDeviceSwapped(int chainIndex, int a, int b) {
  ForEachDevice([&](TFilterDevice& each) { each.BroadcastTrackDevicesSwapped(chainIndex, a, b); });
}

// ---- reactions to the list

void TFilterDeviceContainer::ObserveDevice(TFilterDevice* device, bool observe) {
  // The order matters: entry 0, the active state, goes to DeviceActivityChanged, and the two base
  // names go to DeviceNameChanged. The numbered names are not watched, as NumberNames writes those
  // itself.
  TObservable* observables[] = {&device->IsActiveParameter()->GuiValueObservable(),
                                &device->BaseDisplayNameObservable(),
                                &device->BaseShortNameObservable()};
  for (int i = 0; i < 3; ++i) {
    const TObserverDelegate delegate =
        i == 0 ? TObserverDelegate(this, &TFilterDeviceContainer::DeviceActivityChanged)
               : TObserverDelegate(this, &TFilterDeviceContainer::DeviceNameChanged);
    if (observe) {
      observables[i]->AddObserver(delegate);
    } else if (observables[i]->HasObserver(delegate)) {
      observables[i]->RemoveObserver(delegate);
    }
  }
}

void TFilterDeviceContainer::DeviceInserted(TObservable* sender, TNotificationKind kind) {
  const auto* pEvent = dynamic_cast<TDocumentListNodeEvent*>(sender);
  if (kind != kNotifyAfterChange || !pEvent) {
    return;
  }
  auto* pDevice = dynamic_cast<TFilterDevice*>(pEvent->Node());
  if (!pDevice) {
    return;
  }
  ObserveDevice(pDevice, true);
  // At most one device is selected.
  if (pDevice->IsSelected()) {
    // A device can arrive with its selected flag already set, for example as a copy of a selected
    // one. Selecting it here clears the flag on the others.
    SelectDevice(pDevice);
  }
  NumberNames();
}

void TFilterDeviceContainer::DeviceRemoved(TObservable* sender, TNotificationKind kind) {
  const auto* pEvent = dynamic_cast<TDocumentListNodeEvent*>(sender);
  if (kind != kNotifyAfterChange || !pEvent) {
    return;
  }
  if (auto* pDevice = dynamic_cast<TFilterDevice*>(pEvent->Node())) {
    ObserveDevice(pDevice, false);
  }
  NumberNames();
}

void TFilterDeviceContainer::DevicesMoved(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) {
    NumberNames();
  }
}

void TFilterDeviceContainer::DeviceNameChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) {
    NumberNames();
  }
}

void TFilterDeviceContainer::DeviceActivityChanged(TObservable* /*sender*/,
                                                   TNotificationKind kind) {
  // Passes the kind on unchanged, so observers of the chain get the same before and after pair as
  // those of the single device. Other kinds of notification are dropped.
  if (IsChangeKind(kind)) {
    mDeviceActivityBang.Notify(kind);
  }
}

void TFilterDeviceContainer::NumberNames() {
  // Devices inserted while a document loads would each cause a new numbering, with names that may
  // still change; LoadingEnds does it once instead.
  if (IsLoading()) {
    return;
  }
  // How often each name came before: one pass, whatever the chain's length.
  std::unordered_map<std::u16string, int> seen;
  for (int i = 0; i < DeviceCount(); ++i) {
    TFilterDevice* pDevice = mpDevices->At(i);
    const TString name = pDevice->BaseDisplayName();
    // A new name starts at 0, so the first device keeps its plain name and later ones get "(2)",
    // "(3)" and so on. Counting goes by the base name, so running this again doesn't pile up
    // suffixes.
    const int earlier = seen[std::u16string(name.Chars())]++;
    if (earlier > 0) {
      const TString suffix = TString(u" (") + IntToString(earlier + 1) + u")";
      // The short name takes the suffix of the display name, even if the short names alone would
      // differ, so that both show the same number.
      pDevice->SetNumberedNames(name + suffix, pDevice->BaseShortName() + suffix);
    } else {
      pDevice->SetNumberedNames(name, pDevice->BaseShortName());
    }
  }
}

void TFilterDeviceContainer::LoadingEnds(bool success) {
  TPresetDocumentNode::LoadingEnds(success);
  NumberNames();
}

// ---- clipboard

void TFilterDeviceContainer::CopyDeviceChain() {
  try {
    const TPtr<TDocumentNode> pClone = CloneForClipboard();
    auto* pChain = dynamic_cast<TFilterDeviceContainer*>(pClone.Get());
    if (!pChain) {
      return;
    }
    const TString className = ChainClipboardClassName();
    // Created by name, so a derived chain can bring its own clipboard document by overriding the
    // class name, provided that class derives from the one cast to below. CanPasteDeviceChain
    // looks in the slot of the same name, so both must use one source for it.
    TPtr<TDocumentNode> pDocument(CreateDocumentNodeByName(className));
    auto* pClipboard = dynamic_cast<TFilterDeviceContainerClipboard*>(pDocument.Get());
    if (!pClipboard) {
      throw TReadableException(TString::Format(
          TString(u"Failed to create an object of type '%s'!"), className));
    }
    pClipboard->SetChain(pChain);
    WriteClipboardDocument(className, *pClipboard);
  } catch (const TReadableException& exception) {
    ShowChainMessage(
        TString::Format(TString(u"Copy failed with the error: '%s'."), exception.Message()));
  }
}

bool TFilterDeviceContainer::CanPasteDeviceChain() const {
  return TClipboard::HasContent(TClipboard::Find(ClipboardSlotNameOf(ChainClipboardClassName())));
}

void TFilterDeviceContainer::PasteDeviceChain() {
  try {
    // Reading comes before any removal, so unreadable clipboard content leaves the devices alone.
    // The document owns the chain inside it and must live until the devices are copied.
    const TPtr<TDocumentNode> pDocument = ReadClipboardDocument(ChainClipboardClassName());
    const auto* pClipboard = dynamic_cast<TFilterDeviceContainerClipboard*>(pDocument.Get());
    if (pClipboard && pClipboard->Chain()) {
      ReplaceAllDevicesWith(pClipboard->Chain());
    }
  } catch (const TReadableException& exception) {
    ShowChainMessage(
        TString::Format(TString(u"Paste failed with the error: '%s'."), exception.Message()));
  }
}

void TFilterDeviceContainer::AppendDeviceChain() {
  try {
    const TPtr<TDocumentNode> pDocument = ReadClipboardDocument(ChainClipboardClassName());
    const auto* pClipboard = dynamic_cast<TFilterDeviceContainerClipboard*>(pDocument.Get());
    if (pClipboard && pClipboard->Chain()) {
      AppendDevicesFrom(pClipboard->Chain());
    }
  } catch (const TReadableException& exception) {
    ShowChainMessage(
        TString::Format(TString(u"Appending failed with the error: '%s'."), exception.Message()));
  }
}

void TFilterDeviceContainer::CopyDevice(TFilterDevice* device) {
  try {
    // The clipboard document gets a clone, so the original keeps its place in the chain.
    const TPtr<TFilterDevice> pCopy = TFilterDevice::CloneDevice(device);
    if (!pCopy) {
      return;
    }
    const TString className = DeviceClipboardClassName();
    TPtr<TDocumentNode> pDocument(CreateDocumentNodeByName(className));
    auto* pClipboard = dynamic_cast<TFilterDeviceClipboard*>(pDocument.Get());
    if (!pClipboard) {
      throw TReadableException(TString::Format(
          TString(u"Failed to create an object of type '%s'!"), className));
    }
    pClipboard->SetDevice(pCopy.Get());
    WriteClipboardDocument(className, *pClipboard);
  } catch (const TReadableException& exception) {
    ShowChainMessage(exception.Message());
  }
}

bool TFilterDeviceContainer::CanPasteDevice() const {
  return TClipboard::HasContent(TClipboard::Find(ClipboardSlotNameOf(DeviceClipboardClassName())));
}

namespace {

// The device of a device clipboard document; a document without one is a
// clipboard no device can be made from.
TFilterDevice* ClipboardDevice(const TPtr<TDocumentNode>& document) {
  const auto* pClipboard = dynamic_cast<TFilterDeviceClipboard*>(document.Get());
  TFilterDevice* pDevice = pClipboard ? pClipboard->Device() : nullptr;
  if (!pDevice) {
    throw TReadableException(TString(u"Failed to create a new device from the clipboard!"));
  }
  return pDevice;
}

}  // namespace

void TFilterDeviceContainer::PasteNewDevice(int index) {
  if (!CanPasteDevice()) {
    return;
  }
  SetUndoActionName(TString(u"Paste New Device"));
  try {
    const TPtr<TDocumentNode> pDocument = ReadClipboardDocument(DeviceClipboardClassName());
    TFilterDevice* pDevice = ClipboardDevice(pDocument);
    // A chain with a fixed first device has its one already, so pasting another of that kind ends
    // without a message, unlike the refusal below.
    if (HasFixedFirstDevice() && IsFixedDeviceKind(pDevice)) {
      return;
    }
    if (!AcceptsDevice(pDevice)) {
      ShowChainMessage(TString(u"Can not add this device into this type of device chain."),
                       kWarningMessage);
      return;
    }
    if (const TPtr<TFilterDevice> pCopy = TFilterDevice::CloneDevice(pDevice)) {
      // The drop place comes from the view: keep it inside the chain and
      // behind a fixed first device.
      const int first = HasFixedFirstDevice() ? 1 : 0;
      InsertDevice(pCopy.Get(), std::clamp(index, first, DeviceCount()), true);
    }
  } catch (const TReadableException& exception) {
    ShowChainMessage(exception.Message());
  }
}

void TFilterDeviceContainer::PasteDeviceSettings(TFilterDevice* target) {
  if (!CanPasteDevice()) {
    return;
  }
  SetUndoActionName(TString(u"Paste Device Settings"));
  try {
    const TPtr<TDocumentNode> pDocument = ReadClipboardDocument(DeviceClipboardClassName());
    TFilterDevice* pSource = ClipboardDevice(pDocument);
    // Base names are compared because the numbered ones differ within a chain: settings of
    // "Filter" can go onto "Filter (2)".
    if (pSource->BaseDisplayName() != target->BaseDisplayName()) {
      ShowChainMessage(TString(u"Can not copy device settings from a '") +
                           pSource->BaseDisplayName() + u"' to a '" + target->BaseDisplayName() +
                           u"' !",
                       kWarningMessage);
      return;
    }
    const bool wasSelected = target->IsSelected();
    BeforePasteDeviceSettings(pSource, target);
    // The settings travel as a saved document, so the target object stays the same one, at the
    // same place in the chain, and pointers to it remain valid.
    TMemoryStream bytes;
    pSource->SaveToMemory(bytes);
    target->LoadFromMemory(bytes);
    // The selection is noted before loading, which may overwrite the flag. Going through
    // SelectDevice also clears the flag on other devices and notifies observers.
    if (wasSelected) {
      SelectDevice(target);
    }
  } catch (const TReadableException& exception) {
    ShowChainMessage(exception.Message());
  }
}

// ---- the device's place

namespace {

// The device that sits in a chain for the device: a device in a compare
// preset stands for the device owning the preset.
const TFilterDevice* DeviceInChain(const TFilterDevice* device) {
  if (device->IsInDevicePreset()) {
    for (const TDocumentNode* pNode = device->Parent(); pNode; pNode = pNode->Parent()) {
      if (const auto* pOwner = dynamic_cast<const TFilterDevice*>(pNode)) {
        return pOwner;
      }
    }
  }
  return device;
}

}  // namespace

TFilterDeviceContainer* TFilterDevice::ParentContainer() const {
  // The cast gives null for a device whose parent, list nodes aside, is not a chain, such as one
  // that isn't in a document yet.
  return dynamic_cast<TFilterDeviceContainer*>(DeviceInChain(this)->ParentSkippingLists());
}

int TFilterDevice::IndexInContainer() const {
  const TFilterDeviceContainer* pChain = ParentContainer();
  return pChain ? pChain->IndexOfDevice(DeviceInChain(this)) : -1;
}

}  // namespace velmora
