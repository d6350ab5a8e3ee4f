/*
 * Joins the table of built-in devices with the classes given for them and hands the result to the
 * device, player and view factories and the document class registry. The start hook gives the
 * classes first, then creates the preferences and the factory object; RegisterDevices pairs each
 * row with its classes by model class name. Favourites are copied from the preferences into the
 * records before these are handed over. A change of the Kovvel's presets runs the same pass again,
 * while the two static hooks carry the browser's edits to the preferences.
 */
#include "devices/registry/VelmoraTrackDspsFactory.h"

#include "devices/registry/NativeDevices.h"
#include "devices/registry/VelmoraTrackDspsPrefs.h"
#include "devices/registry/meta/HydraDevice.h"
#include "devices/registry/meta/InstrumentAutomationDevice.h"
#include "devices/registry/meta/InstrumentMacroDevice.h"
#include "devices/registry/meta/KovvelDevice.h"
#include "devices/registry/meta/KovvelDspDevice.h"
#include "devices/registry/meta/LfoDevice.h"
#include "devices/registry/meta/MetaMixerDevice.h"
#include "devices/registry/meta/MidiControlDevice.h"
#include "devices/registry/meta/NoteTrackerDevices.h"
#include "devices/registry/meta/SignalFollowerDevice.h"
#include "devices/registry/meta/XYPadDevice.h"
#include "devices/scripting/AudioScriptDevice.h"
#include "foundation/system/Log.h"
#include "model/devices/FilterDevicePreset.h"

namespace velmora {

namespace {

TString Category() { return TString(TVelmoraTrackDspsFactory::kCategory); }

// The Kovvel record lists the Kovvel's presets, the default one first.
void AddKovvelPresets(TFilterDeviceFactory::TDeviceInfo& record) {
  // The preset names are asked of a model object, so one is made just for this call and released
  // with pKovvel.
  const TPtr<TKovvelDevice> pKovvel(new TKovvelDevice());
  for (const TFilterDevice::TPresetInfo& preset : pKovvel->PresetNames()) {
    record.mPresets.Append({preset.mName, preset.mLibrary});
  }
}

}  // namespace

TVelmoraTrackDspsFactory::TVelmoraTrackDspsFactory() {
  // Without a notifier the factory still works, but its records then keep the presets found at the
  // last RegisterDevices.
  if (TObservableBaseType<TString>* pNotifier = ClassPresetsNotifier()) {
    pNotifier->AddObserver(this, &TVelmoraTrackDspsFactory::OnDevicePresetsChanged);
  }
  // The hooks are static and carry no object, so they look up the preferences at each call.
  if (TFilterDeviceFactory* pFactory = TFilterDeviceFactory::Instance()) {
    pFactory->SetRenameHandler(Category(), &RenameFavoriteHook);
    pFactory->SetFavouriteHandler(Category(), &SetFavoriteHook);
  }
}

// The notifier serves the whole process and this object a single instance, so observing must end
// here; a later change would otherwise call a destroyed object.
TVelmoraTrackDspsFactory::~TVelmoraTrackDspsFactory() { DetachAll(); }

// Builds its lists from nothing on each call. ApplyFavorites appends to the records, so reusing
// old ones would list favourite presets twice.
void TVelmoraTrackDspsFactory::RegisterDevices() {
  if (!mDevicesRegistered) {
    TLog::Log("DspDevices", "Registering native DSP effects...");
  }
  TList<TDeviceInfo> records;
  TList<TPlayerDspDeviceFactory::TDeviceInfo> dspInfos;
  TList<TFilterDeviceViewFactory::TDeviceInfo> viewInfos;
  const TString kovvel = DeviceTypeName<TKovvelDevice>();
  for (const TNativeDeviceRow& row : NativeDeviceRows()) {
    // A row whose classes were not given is left out of all three lists, which keeps them in step
    // with each other.
    const TNativeDeviceClasses* pClasses = NativeDeviceClassesOf(TString(row.mModelClass));
    if (!pClasses) {
      continue;
    }
    TDeviceInfo record;
    record.mCategory = Category();
    record.mDisplayName = pClasses->mName;
    // Group and family joined by a colon: group "A" and family "B" give "A:B".
    record.mPath = TString(row.mGroup) + TString(u":") + pClasses->mFamily;
    record.mFamily = pClasses->mFamily;
    // The alias starts as the family name; ApplyFavorites below replaces it for a device the user
    // has marked.
    record.mAlias = pClasses->mFamily;
    record.mVisibility = row.mVisibility;
    record.mTypeName = pClasses->mTypeName;
    record.mCreator = pClasses->mModelCreator;
    if (pClasses->mTypeName == kovvel) {
      AddKovvelPresets(record);
    }
    records.Append(record);
    dspInfos.Append({pClasses->mTypeName, pClasses->mDspCreator});
    viewInfos.Append({pClasses->mTypeName, NativeDeviceViewCreator(TString(row.mViewClass))});
    // The class registry is process-wide while this runs per instance and again on preset changes,
    // so a name already there is left alone.
    if (!IsDocumentNodeClassRegistered(pClasses->mTypeName)) {
      RegisterDocumentNodeClass(pClasses->mTypeName, pClasses->mClassCreator);
    }
  }
  // Must run after the loop has filled the records and before the device factory receives them.
  if (const TVelmoraTrackDspsPrefs* pPrefs = TVelmoraTrackDspsPrefs::Instance()) {
    pPrefs->ApplyFavorites(records);
  }
  if (TFilterDeviceFactory* pFactory = TFilterDeviceFactory::Instance()) {
    pFactory->RegisterDevices(records, Category());
  }
  // On later calls dspInfos and viewInfos are built but dropped; only the records can have
  // changed.
  if (!mDevicesRegistered) {
    if (TPlayerDspDeviceFactory* pDspFactory = TPlayerDspDeviceFactory::Instance()) {
      pDspFactory->RegisterDeviceInfos(dspInfos);
    }
    if (TFilterDeviceViewFactory* pViewFactory = TFilterDeviceViewFactory::Instance()) {
      pViewFactory->RegisterCreators(viewInfos);
    }
  }
  // Set last, because the two tests above must still see the first call as the first.
  mDevicesRegistered = true;
}

void TVelmoraTrackDspsFactory::OnDevicePresetsChanged(TObservable* sender, TNotificationKind kind) {
  // Other notification kinds are passed over, so a single change leads to one new registration,
  // made with the new value.
  if (kind != kNotifyAfterChange) {
    return;
  }
  const auto* pNotifier = dynamic_cast<const TObservableBaseType<TString>*>(sender);
  if (!pNotifier) {
    return;
  }
  // Empty: every device's presets were invalidated.
  const TString className = pNotifier->Value();
  // Other class names need no work, as the Kovvel's record is the only one filled with presets
  // here.
  if (className.IsEmpty() || className == DeviceTypeName<TKovvelDevice>()) {
    // Instance() finds the selected instance's objects, so this object's own instance is selected
    // until the scope ends.
    TScopedInstanceContext context(InstanceIndex());
    RegisterDevices();
  }
}

bool TVelmoraTrackDspsFactory::RenameFavoriteHook(const TDeviceInfo& record, int kind,
                                                  const TString& name) {
  TVelmoraTrackDspsPrefs* pPrefs = TVelmoraTrackDspsPrefs::Instance();
  return pPrefs && pPrefs->RenameFavorite(record, kind, name);
}

bool TVelmoraTrackDspsFactory::SetFavoriteHook(const TDeviceInfo& record, bool on,
                                               const TString& displayName,
                                               const TDeviceInfo::TPresetInfo& preset) {
  TVelmoraTrackDspsPrefs* pPrefs = TVelmoraTrackDspsPrefs::Instance();
  return pPrefs && pPrefs->SetFavorite(record, on, displayName, preset);
}

// ---- start and end

void RegisterTrackDeviceDocumentClasses() {
  // Comes before the preferences are created, so that their entries can be loaded by class name
  // from the start.
  RegisterNativeDeviceDocumentClasses();
  // The order of these calls does not set the order in the browser's records; that follows the row
  // table.
  ProvideNativeDevice<TKovvelDevice, TKovvelDspDevice>();
  ProvideNativeDevice<TInstrumentMacroDevice, TInstrumentMacroDspDevice>();
  ProvideNativeDevice<TInstrumentAutomationDevice, TInstrumentAutomationDspDevice>();
  ProvideNativeDevice<TMidiControlDevice, TMidiControlDspDevice>();
  ProvideNativeDevice<THydraDevice, THydraDspDevice>();
  ProvideNativeDevice<TMetaMixerDevice, TMetaMixerDspDevice>();
  ProvideNativeDevice<TXYPadDevice, TXYPadDspDevice>();
  ProvideNativeDevice<TLfoDevice, TLfoMetaDspDevice>();
  ProvideNativeDevice<TKeyTrackingDevice, TKeyTrackingDspDevice>();
  ProvideNativeDevice<TVelocityDevice, TVelocityDspDevice>();
  ProvideNativeDevice<TSignalFollowerDevice, TSignalFollowerDspDevice>();
  // Preferences come before the factory, whose registration reads the favourites from them. The
  // tests keep objects that already exist.
  if (!TVelmoraTrackDspsPrefs::Instance()) {
    TVelmoraTrackDspsPrefs::Create();
  }
  if (!TVelmoraTrackDspsFactory::Instance()) {
    TVelmoraTrackDspsFactory::Create();
  }
  TAudioScriptDeviceHost::RegisterClasses();
}

void FinalizeTrackDeviceDocumentClasses() {
  // The factory outlives the preferences for a moment here; its hooks and RegisterDevices
  // therefore test the preferences for null.
  TVelmoraTrackDspsPrefs::Destroy();
  TVelmoraTrackDspsFactory::Destroy();
  TAudioScriptDeviceHost::UnregisterClasses();
}

}  // namespace velmora
