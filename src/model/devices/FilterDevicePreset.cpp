/*
 * Wraps one device in a slot so that it can be saved and loaded as a preset, and tells observers
 * when preset files change. A preset's class name and the device class its slot accepts follow
 * from its place in the tree: its parent is the compare slot, its grandparent the owning device.
 * The notifier is a global that must be created before use; forcing it earlier does nothing.
 */
#include "model/devices/FilterDevicePreset.h"

#include "document/observables/ElementNames.h"
#include "model/devices/FilterDevice.h"
#include "model/devices/presets/PresetFileCache.h"

namespace velmora {

TFilterDevicePreset::TFilterDevicePreset() : mpDeviceSlot(new TDocumentSlot<TFilterDevice>()) {
  AddChildNode(mpDeviceSlot.Get(), MemberElementName(u"mpDeviceSlot"), kMemberWritten);
  UpdateElementName();
}

TFilterDevicePreset::~TFilterDevicePreset() { DetachAll(); }

TDocumentNode* TFilterDevicePreset::OwningDevice() const {
  const TDocumentNode* pSlot = ParentSkippingLists();
  return pSlot ? pSlot->ParentSkippingLists() : nullptr;
}

TString TFilterDevicePreset::ClassName() const {
  if (!ParentSkippingLists()) {
    return DocumentNodeClassName(this);
  }
  // With a parent but no grandparent the generic "TFilterDevicePreset" results.
  const TDocumentNode* pOwner = OwningDevice();
  TString name = pOwner ? DocumentNodeClassName(pOwner) : TString(u"TFilterDevice");
  name += u"Preset";
  return name;
}

TString TFilterDevicePreset::TypeName() const {
  return ClassNameToRegistryName(DocumentNodeClassName(this));
}

void TFilterDevicePreset::NodeHookA() {
  if (const TDocumentNode* pOwner = OwningDevice()) {
    TList<TString> classNames;
    classNames.Append(DocumentNodeClassName(pOwner));
    mpDeviceSlot->SetAcceptedTypes(classNames);
  }
}

// ClassName depends on the parent, so the element name is refreshed on attaching and detaching.
void TFilterDevicePreset::ParentSet() { UpdateElementName(); }

void TFilterDevicePreset::ParentCleared() { UpdateElementName(); }

TFilterDevice* TFilterDevicePreset::Device() const { return mpDeviceSlot->Content(); }

void TFilterDevicePreset::SetDevice(TFilterDevice* device) { mpDeviceSlot->SetNode(device); }

// ---- class-presets notifier

namespace {

TObservableBaseType<TString>* gpClassPresetsNotifier = nullptr;

}  // namespace

TObservableBaseType<TString>* ClassPresetsNotifier() { return gpClassPresetsNotifier; }

void CreateClassPresetsNotifier() {
  if (!gpClassPresetsNotifier) {
    gpClassPresetsNotifier = new TObservableBaseType<TString>();
  }
}

void DestroyClassPresetsNotifier() {
  delete gpClassPresetsNotifier;
  gpClassPresetsNotifier = nullptr;
}

void ForceClassPresetsNotifier(const TString& className) {
  if (gpClassPresetsNotifier) {
    gpClassPresetsNotifier->ForceValue(className);
  }
}

// The cache is invalidated first, so that an observer listing presets in answer to the
// notification finds the listings already dirty.
void InvalidateDevicePresets() {
  if (TPresetFileCache* pCache = TPresetFileCache::Instance()) {
    pCache->InvalidateUserLibrary();
  }
  ForceClassPresetsNotifier(TString());
}

}  // namespace velmora
