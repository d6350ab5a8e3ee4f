/*
 * Feeds the device factory with the plug-in host's lists and builds the devices the factory asks
 * for. Construction registers a fallback creator for both categories of an architecture, then
 * observes each list the host offers and turns it into device infos; a later bang is matched to
 * its list by comparing the sender, and that category is rebuilt. The creators take no arguments:
 * they read category, name, path and family of the request in progress from the factory, so they
 * need a current request. The hooks registered for a device path carry browser edits back to the
 * host.
 */
#include "model/devices/AudioPluginDeviceFactory.h"

#include "foundation/text/Exceptions.h"
#include "hosting/api/AudioPlugin.h"
#include "hosting/api/PluginLabels.h"
#include "model/devices/AudioPluginDevice.h"

namespace velmora {

namespace {

// The architecture whose instrument or effect category the category is;
// -1 for none.
int PluginArchitectureOfCategory(const TString& category) {
  for (int architecture = 0; architecture < kPluginArchitectureCount; ++architecture) {
    if (category == PluginGeneratorDevicePath(architecture) ||
        category == PluginEffectDevicePath(architecture)) {
      return architecture;
    }
  }
  return -1;
}

// Tabs as two blanks, then without blanks at either end.
TString TrimmedPluginName(const TString& name) {
  TString trimmed = name;
  // Replacing comes before trimming, so that a tab at either end disappears too: "\tBass\tOne "
  // becomes "Bass  One".
  trimmed.ReplaceAll(TString(u"\t"), TString(u"  "));
  trimmed.Trim();
  return trimmed;
}

// Throws for callers that cannot go on without the factory; RegisterHostHooks asks for the
// instance itself and quietly returns instead.
TFilterDeviceFactory& DeviceFactory() {
  TFilterDeviceFactory* pFactory = TFilterDeviceFactory::Instance();
  if (!pFactory) {
    throw TReadableException(TString(u"The plug-in devices need the device factory"));
  }
  return *pFactory;
}

// The host's bang for one of its lists; null without a host.
TObservableBang* PluginListChangedObservable(int architecture, bool instruments) {
  return instruments ? InstrumentPluginsChangedObservable(architecture)
                     : EffectPluginsChangedObservable(architecture);
}

void RebuildFromHost(int architecture, bool instruments) {
  TAudioPluginDeviceFactory::RebuildDeviceInfos(
      architecture, instruments,
      instruments ? InstrumentPlugins(architecture) : EffectPlugins(architecture));
}

}  // namespace

TAudioPluginDeviceFactory::TAudioPluginDeviceFactory() {
  TFilterDeviceFactory& factory = DeviceFactory();
  for (int architecture = 0; architecture < kPluginArchitectureCount; ++architecture) {
    factory.RegisterFallbackCreator(PluginGeneratorDevicePath(architecture),
                                    &CreateUnknownPluginDevice);
    factory.RegisterFallbackCreator(PluginEffectDevicePath(architecture),
                                    &CreateUnknownPluginDevice);
    for (const bool instruments : {false, true}) {
      // A list without an observable is skipped, which leaves its category with the fallback
      // creator alone. Rebuilding right after subscribing picks up what the host had listed before
      // this object existed.
      if (TObservableBang* pChanged = PluginListChangedObservable(architecture, instruments)) {
        pChanged->AddObserver(this, &TAudioPluginDeviceFactory::OnPluginListChanged);
        RebuildFromHost(architecture, instruments);
      }
    }
  }
}

void TAudioPluginDeviceFactory::RegisterHostHooks(const TString& devicePath) {
  using TDeviceInfo = TFilterDeviceFactory::TDeviceInfo;
  TFilterDeviceFactory* pFactory = TFilterDeviceFactory::Instance();
  if (!pFactory) {
    return;
  }
  // The host is given the category and mDisplayName as the key of its entry; RebuildDeviceInfos
  // put the document identifier there, not a readable name.
  pFactory->SetRenameHandler(
      devicePath, [](const TDeviceInfo& record, int which, const TString& text) {
        return SetPluginDisplayName(record.mCategory, record.mDisplayName, which, text);
      });
  pFactory->SetVisibilityHandler(devicePath, [](const TDeviceInfo& record, TDeviceInfo::TVisibility visibility) {
    return SetPluginVisibility(record.mCategory, record.mDisplayName, visibility);
  });
  pFactory->SetFavouriteHandler(
      devicePath, [](const TDeviceInfo& record, bool flag, const TString& text,
                     const TDeviceInfo::TPresetInfo&) {
        return SetPluginFavorite(record.mCategory, record.mDisplayName, flag, text);
      });
}

void TAudioPluginDeviceFactory::OnPluginListChanged(TObservable* sender, TNotificationKind kind) {
  // The list is read again from the host, so the rebuild has to wait until the change is done.
  if (kind != kNotifyAfterChange) {
    return;
  }
  for (int architecture = 0; architecture < kPluginArchitectureCount; ++architecture) {
    for (const bool instruments : {false, true}) {
      // The bang does not say which list it belongs to, so the sender is compared with each list's
      // observable.
      if (sender == PluginListChangedObservable(architecture, instruments)) {
        RebuildFromHost(architecture, instruments);
      }
    }
  }
}

void TAudioPluginDeviceFactory::RebuildDeviceInfos(int architecture, bool instruments,
                                                   const TList<TAudioPluginCacheEntry>& entries) {
  const TString category =
      instruments ? PluginGeneratorDevicePath(architecture) : PluginEffectDevicePath(architecture);
  if (category.IsEmpty()) {
    return;
  }
  TList<TFilterDeviceFactory::TDeviceInfo> infos;
  infos.Reserve(entries.Count());
  for (const TAudioPluginCacheEntry& entry : entries) {
    TFilterDeviceFactory::TDeviceInfo info;
    info.mCategory = category;
    // The fields are used in their own way here: mDisplayName holds the identifier that documents
    // store, mPath the readable name and mFamily the short one. CreateKnownPluginDevice and the
    // host hooks depend on this assignment.
    info.mDisplayName = entry.mDocumentIdentifier;
    info.mPath = entry.mOptions.mDisplayName;
    info.mFamily = entry.mOptions.mShortDisplayName;
    info.mAlias = entry.mOptions.mFavoriteDisplayName;
    info.mVisibility = entry.mOptions.mIsVisible ? TFilterDeviceFactory::TDeviceInfo::kShown
                                                 : TFilterDeviceFactory::TDeviceInfo::kHidden;
    info.mIsFavourite = entry.mOptions.mIsFavorite;
    info.mExtraValue = entry.mDescription.mIsBridged ? 1 : 0;
    info.mTypeName = TString(u"TAudioPluginDevice");
    info.mCreator = &CreateKnownPluginDevice;
    infos.Append(info);
  }
  // This also runs for an empty list, so the category is registered with no infos rather than
  // skipped.
  DeviceFactory().RegisterDevices(infos, category);
}

TPtr<TFilterDevice> TAudioPluginDeviceFactory::CreateKnownPluginDevice() {
  const TFilterDeviceFactory& factory = DeviceFactory();
  const int architecture = PluginArchitectureOfCategory(factory.CurrentCategory());
  return TPtr<TFilterDevice>(
      new TAudioPluginDevice(architecture, factory.CurrentName(),
                             PluginArchitectureName(architecture) + TString(u": ") +
                                 TrimmedPluginName(factory.CurrentPath()),
                             TrimmedPluginName(factory.CurrentFamily()), true));
}

// With no record to read labels from, the requested name serves as identifier, long label suffix
// and short label, untrimmed. The final false sets the device apart from a known one, which passes
// true.
TPtr<TFilterDevice> TAudioPluginDeviceFactory::CreateUnknownPluginDevice() {
  const TFilterDeviceFactory& factory = DeviceFactory();
  const int architecture = PluginArchitectureOfCategory(factory.CurrentCategory());
  const TString name = factory.CurrentName();
  return TPtr<TFilterDevice>(new TAudioPluginDevice(
      architecture, name, PluginArchitectureName(architecture) + TString(u": ") + name, name,
      false));
}

}  // namespace velmora
