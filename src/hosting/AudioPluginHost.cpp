/*
 * Runs the plug-in host: for each architecture it holds a slot with the host implementation, two
 * cache databases, sorted sets of effects and instruments, and the list of running plug-ins. The
 * constructor fills the slots in a fixed order, since the sets and caches need the
 * implementation's rule for file names and the crash check needs the open caches. Edits go to the
 * database first, then to the set, and then listeners may be notified. Creating a plug-in goes
 * from the set through the cache row to the implementation, and a row that no longer fits the
 * loaded plug-in is refreshed. Idle and reset calls reach running plug-ins under a read lock.
 */
#include "hosting/AudioPluginHost.h"

#include <algorithm>
#include <mutex>

#include "foundation/files/Directory.h"
#include "foundation/files/File.h"
#include "foundation/product/Product.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/system/Messages.h"
#include "foundation/system/WellKnownFolders.h"
#include "foundation/text/Exceptions.h"
#include "hosting/PluginHostTexts.h"
#include "hosting/RemoteAudioPluginProcessWatchDog.h"
#include "hosting/api/PluginLabels.h"
#include "hosting/plugin/AudioPluginHostPrefs.h"

namespace velmora {

namespace {

// Guards sTemplateFolder, which a caller may set while a host under construction reads it.
std::mutex sTemplateFolderLock;
TString sTemplateFolder;

// Joins the two texts directly, so the folder's path has to end with its separator.
TString PreferencesFile(const TString& name) { return TDirectory::UserPreferences().Path() + name; }

// "CachedVSTs_" or "CachedFailedVSTs_" and the rest of a cache's name.
TString CacheName(const char16_t* kind, int architecture, const char16_t* rest) {
  return TString(kind) + PluginArchitectureName(architecture) + u"s_" + rest;
}

}  // namespace

// ---- the lists of known plug-ins

bool TPluginEntrySet::Less(const TString& a, const TString& b) const {
  // One strict order serves searching and inserting alike. Without case, "Echo" and "echo" are
  // neither less than the other and therefore count as the same plug-in.
  return mCaseSensitive ? a.Compare(b) < 0 : a.CompareNoCase(b) < 0;
}

// Gives the first entry that is not less than the identifier, which is also the spot where a new
// one belongs. The binary search needs mEntries sorted by Less, so entries may be added only
// through Insert.
std::vector<TAudioPluginCacheEntry>::const_iterator TPluginEntrySet::Place(
    const TString& documentIdentifier) const {
  return std::lower_bound(mEntries.begin(), mEntries.end(), documentIdentifier,
                          [this](const TAudioPluginCacheEntry& entry, const TString& id) {
                            return Less(entry.mDocumentIdentifier, id);
                          });
}

// Place may land on a larger neighbour, so the reverse comparison confirms equality: among "Delay"
// and "Reverb", a search for "Echo" lands on "Reverb", and as "Echo" is less than it the answer is
// null. The pointer refers into the vector and is good only until the next Insert or Remove.
const TAudioPluginCacheEntry* TPluginEntrySet::Find(const TString& documentIdentifier) const {
  const auto found = Place(documentIdentifier);
  return found != mEntries.end() && !Less(documentIdentifier, found->mDocumentIdentifier) ? &*found
                                                                                          : nullptr;
}

// An entry already present wins and the new one is dropped; ReplaceInSet therefore removes the old
// one first.
void TPluginEntrySet::Insert(const TAudioPluginCacheEntry& entry) {
  if (!Find(entry.mDocumentIdentifier)) {
    mEntries.insert(Place(entry.mDocumentIdentifier), entry);
  }
}

void TPluginEntrySet::Remove(const TString& documentIdentifier) {
  if (const TAudioPluginCacheEntry* found = Find(documentIdentifier)) {
    // Find gives a plain pointer; its distance from the start of the storage is the index that
    // erase needs as an iterator.
    mEntries.erase(mEntries.begin() + (found - mEntries.data()));
  }
}

// Copies the entries, so the caller's list is unaffected by later changes to the set.
TList<TAudioPluginCacheEntry> TPluginEntrySet::Entries() const {
  TList<TAudioPluginCacheEntry> list;
  for (const TAudioPluginCacheEntry& entry : mEntries) {
    list.Append(entry);
  }
  return list;
}

// ---- construction

TString TAudioPluginHost::CrashGuardFilePath() {
  return PreferencesFile(TString(u"LastLoadedPlug.txt"));
}

// With "VST" as the architecture's name this gives "CachedVSTs_x64.db" in the user's preferences
// folder.
TString TAudioPluginHost::PluginCacheFilePath(int architecture) {
  return PreferencesFile(CacheName(u"Cached", architecture, u"x64.db"));
}

TString TAudioPluginHost::FailedPluginCacheFilePath(int architecture) {
  return PreferencesFile(CacheName(u"CachedFailed", architecture, u"x64.db"));
}

TString TAudioPluginHost::PluginCacheTemplateName(int architecture) {
  return CacheName(u"Cached", architecture, u"Win_x64.db.in");
}

// Takes effect only before the host is constructed, as OpenCaches reads the folder there. The
// template's name is appended directly, so the text must end with a path separator.
void TAudioPluginHost::SetTemplateFolder(const TString& folder) {
  std::lock_guard<std::mutex> lock(sTemplateFolderLock);
  sTemplateFolder = folder;
}

TAudioPluginHost::TAudioPluginHost() {
  InstallAudioPluginHost(this);
  for (std::unique_ptr<TArchitecture>& architecture : mArchitectures) {
    architecture = std::make_unique<TArchitecture>();
  }
  // Only the VST slot gets an implementation, and only if the option flag is on and a creator is
  // registered. The other slots still exist but have no caches, so lookups in them find nothing.
  if (PluginHostOptionFlag() && AudioPluginHostImplCreator()) {
    mArchitectures[kPluginArchitectureVst]->mpHost = AudioPluginHostImplCreator()();
  }
  // Follows the creation of the implementation because that decides about case. Slots without one
  // get sets too, ignoring case, so that Set can dereference them for each valid index.
  for (const std::unique_ptr<TArchitecture>& architecture : mArchitectures) {
    const bool caseSensitive =
        architecture->mpHost && architecture->mpHost->FileNamesAreCaseSensitive();
    architecture->mpEffects = std::make_unique<TPluginEntrySet>(caseSensitive);
    architecture->mpInstruments = std::make_unique<TPluginEntrySet>(caseSensitive);
  }
  if (TPluginDeviceHookRegistrar registrar = PluginDeviceHookRegistrar()) {
    for (int architecture = 0; architecture < kPluginArchitectureCount; ++architecture) {
      registrar(PluginGeneratorDevicePath(architecture));
      registrar(PluginEffectDevicePath(architecture));
    }
  }
  ShowMessage(ExpandProductMacros(TString(u"Reading the plugin caches...")), kInfoMessage);
  // Caches are opened only where an implementation exists, as OpenCaches dereferences it.
  for (int architecture = 0; architecture < kPluginArchitectureCount; ++architecture) {
    if (ArchitectureHost(architecture)) {
      OpenCaches(architecture);
    }
  }
  // Comes last because a leftover crash guard adds a row to the failed cache, which has to be open
  // by then.
  CheckLastLoadedPlugin();
}

// The export comes first, while the caches are still alive, and the global pointer is cleared
// before the slots go, so that nobody reaches a host without them.
TAudioPluginHost::~TAudioPluginHost() {
  // A development tree keeps the template of new installations current.
  if (IsRunningInDevEnvironment()) {
    for (int architecture = 0; architecture < kPluginArchitectureCount; ++architecture) {
      TAudioPluginCache* pCache = PluginCache(architecture);
      if (pCache && pCache->IsModified()) {
        pCache->ExportCleanedCopy(TDirectory::Resources().Path() +
                                  PluginCacheTemplateName(architecture));
      }
    }
  }
  // Another host may have been installed since; its registration must not be removed.
  if (InstalledAudioPluginHost() == this) {
    InstallAudioPluginHost(nullptr);
  }
  for (int architecture = kPluginArchitectureCount - 1; architecture >= 0; --architecture) {
    mArchitectures[architecture].reset();
  }
}

// The template has to be copied before the cache is constructed, because constructing it creates a
// missing file and the template would then never be used.
void TAudioPluginHost::OpenCaches(int architecture) {
  const TString cachePath = PluginCacheFilePath(architecture);
  if (!FileExists(cachePath)) {
    TString templateFolder;
    {
      // The lock covers just the copying of the text, not the file work that follows.
      std::lock_guard<std::mutex> lock(sTemplateFolderLock);
      templateFolder = sTemplateFolder;
    }
    if (templateFolder.IsEmpty()) {
      templateFolder = TDirectory::Resources().Path();
    }
    const TString templatePath = templateFolder + PluginCacheTemplateName(architecture);
    // Without a template the cache simply starts as a new, empty database.
    if (FileExists(templatePath)) {
      CopyFileOrDirectory(templatePath, cachePath);
    }
  }
  const TString failedPath = FailedPluginCacheFilePath(architecture);
  for (const TString& path : {cachePath, failedPath}) {
    // A file that stays read-only is no reason to stop: it is logged, and the cache is opened all
    // the same.
    if (FileExists(path) && !ClearReadOnlyAttribute(path)) {
      LogPluginLine(FormatPluginText(
          u"Failed to make the cache file '%s' writable! Any modifications will be ignored...",
          path));
    }
  }
  TArchitecture& slots = *mArchitectures[architecture];
  // Both databases compare names by the same rule as the slot's sets, so a plug-in counts as the
  // same one in all of them.
  const bool exactMatch = slots.mpHost->FileNamesAreCaseSensitive();
  slots.mpCache = std::make_unique<TAudioPluginCache>(cachePath, exactMatch);
  slots.mpFailedCache = std::make_unique<TFailedAudioPluginCache>(failedPath, exactMatch);
}

// ---- architectures

TAudioPluginHost::TArchitecture* TAudioPluginHost::ArchitectureOf(int architecture) const {
  // Any index out of range gives null, which the accessors below pass on. StoreEntry depends on
  // this when no architecture belongs to a device path.
  return architecture >= 0 && architecture < kPluginArchitectureCount
             ? mArchitectures[architecture].get()
             : nullptr;
}

TAudioPluginHostImpl* TAudioPluginHost::ArchitectureHost(int architecture) const {
  TArchitecture* pArchitecture = ArchitectureOf(architecture);
  return pArchitecture ? pArchitecture->mpHost.Get() : nullptr;
}

// Null as well for a valid architecture without an implementation, since its caches were not
// opened; callers have to test the result.
TAudioPluginCache* TAudioPluginHost::PluginCache(int architecture) const {
  TArchitecture* pArchitecture = ArchitectureOf(architecture);
  return pArchitecture ? pArchitecture->mpCache.get() : nullptr;
}

TFailedAudioPluginCache* TAudioPluginHost::FailedPluginCache(int architecture) const {
  TArchitecture* pArchitecture = ArchitectureOf(architecture);
  return pArchitecture ? pArchitecture->mpFailedCache.get() : nullptr;
}

// Does not check the index; callers go through ArchitectureOf or one of the accessors first. The
// reference can be changed even though the method is const, as it is the slot that owns the set.
TPluginEntrySet& TAudioPluginHost::Set(int architecture, bool instruments) const {
  TArchitecture& slots = *mArchitectures[architecture];
  return instruments ? *slots.mpInstruments : *slots.mpEffects;
}

bool TAudioPluginHost::ArchitectureHostQuery(int architecture, const TString& path) {
  TAudioPluginHostImpl* pHost = ArchitectureHost(architecture);
  return pHost && pHost->NeedsBridge(path);
}

// Accepts a path that lies below a device's path as well as one that leads to it, and skips
// architectures without an implementation. Use it to find the place of an edit;
// LookupPluginByDeviceName asks for an exact path.
int TAudioPluginHost::ArchitectureOfDevicePath(const TString& devicePath,
                                               bool& isInstrument) const {
  const auto startsOneAnother = [&devicePath](const TString& path) {
    return path.StartsWith(devicePath) || devicePath.StartsWith(path);
  };
  for (int architecture = 0; architecture < kPluginArchitectureCount; ++architecture) {
    if (!ArchitectureHost(architecture)) {
      continue;
    }
    // Instruments are tried first, so a parent folder shared by both devices counts as the
    // instruments' one.
    for (const bool instruments : {true, false}) {
      if (startsOneAnother(instruments ? PluginGeneratorDevicePath(architecture)
                                       : PluginEffectDevicePath(architecture))) {
        isInstrument = instruments;
        return architecture;
      }
    }
  }
  isInstrument = false;
  return kPluginArchitectureNone;
}

// ---- lists and lookups

TAudioPluginHostAccess::TEntryList TAudioPluginHost::EffectPlugins(int architecture) {
  // The range check has to come before Set, which would index the slots unchecked; an unknown
  // architecture gives an empty list.
  return ArchitectureOf(architecture) ? Set(architecture, false).Entries() : TEntryList();
}

TAudioPluginHostAccess::TEntryList TAudioPluginHost::InstrumentPlugins(int architecture) {
  return ArchitectureOf(architecture) ? Set(architecture, true).Entries() : TEntryList();
}

TObservableBang& TAudioPluginHost::EffectPluginsChangedObservable(int architecture) {
  // Returns a reference and so has no answer for an unknown architecture: the index must be valid.
  return mArchitectures[architecture]->mEffectsChanged;
}

TObservableBang& TAudioPluginHost::InstrumentPluginsChangedObservable(int architecture) {
  return mArchitectures[architecture]->mInstrumentsChanged;
}

// Reads the database and not the sets, so the entry shows what is stored. The first architecture
// whose device path is equal decides, even when its cache has no such plug-in. The name may carry
// the identifier prefix, which is stripped before the search.
bool TAudioPluginHost::LookupPluginByDeviceName(const TString& devicePath, const TString& name,
                                                TAudioPluginCacheEntry& entry) {
  for (int architecture = 0; architecture < kPluginArchitectureCount; ++architecture) {
    if (devicePath == PluginGeneratorDevicePath(architecture) ||
        devicePath == PluginEffectDevicePath(architecture)) {
      TAudioPluginCache* pCache = PluginCache(architecture);
      return pCache && pCache->FindByDocumentIdentifier(StripPluginIdentifierPrefix(name), entry);
    }
  }
  return false;
}

// Removing first is needed because Insert keeps an existing entry. An entry that was not in the
// set is simply added.
void TAudioPluginHost::ReplaceInSet(int architecture, bool instruments,
                                    const TAudioPluginCacheEntry& entry) {
  TPluginEntrySet& set = Set(architecture, instruments);
  set.Remove(entry.mDocumentIdentifier);
  set.Insert(entry);
}

// The member pointer selects which columns are written; the rest is the same for options and
// location. The write comes before the set is touched, so when it throws, the set keeps its old
// entry and the exception goes on to the caller.
void TAudioPluginHost::StoreEntry(const TString& devicePath, const TAudioPluginCacheEntry& entry,
                                  void (TAudioPluginCache::*store)(const TAudioPluginCacheEntry&)) {
  bool instruments = false;
  const int architecture = ArchitectureOfDevicePath(devicePath, instruments);
  if (TAudioPluginCache* pCache = PluginCache(architecture)) {
    (pCache->*store)(entry);
    ReplaceInSet(architecture, instruments, entry);
  }
}

void TAudioPluginHost::UpdatePluginOptions(const TString& devicePath,
                                           const TAudioPluginCacheEntry& entry) {
  StoreEntry(devicePath, entry, &TAudioPluginCache::UpdatePluginOptions);
}

void TAudioPluginHost::UpdatePluginLocation(const TString& devicePath,
                                            const TAudioPluginCacheEntry& entry) {
  StoreEntry(devicePath, entry, &TAudioPluginCache::UpdatePluginLocation);
}

// Unlike UpdatePluginLocation, which it calls, this one does not let a failed write out: it shows
// the message and returns.
void TAudioPluginHost::UpdateCachedPlugin(const TString& devicePath, const TString& /*name*/,
                                          const TAudioPluginCacheEntry& entry) {
  try {
    UpdatePluginLocation(devicePath, entry);
  } catch (const TReadableException& exception) {
    ShowMessage(exception.Message(), kErrorMessage);
  }
}

// ---- the device browser's hooks

bool TAudioPluginHost::EditPlugin(const TString& devicePath, const TString& name,
                                  const std::function<void(TAudioPluginCacheEntry&)>& change) {
  bool instruments = false;
  const int architecture = ArchitectureOfDevicePath(devicePath, instruments);
  TAudioPluginCacheEntry entry;
  if (architecture < 0 || !LookupPluginByDeviceName(devicePath, name, entry)) {
    return false;
  }
  try {
    // If the write throws, neither the set nor the listeners have seen the change, and the caller
    // gets false.
    change(entry);
    PluginCache(architecture)->UpdatePluginOptions(entry);
    ReplaceInSet(architecture, instruments, entry);
    TArchitecture& slots = *mArchitectures[architecture];
    (instruments ? slots.mInstrumentsChanged : slots.mEffectsChanged).NotifyChange();
    return true;
  } catch (const TReadableException&) {
    return false;
  }
}

bool TAudioPluginHost::SetPluginDisplayName(const TString& devicePath, const TString& name,
                                            int nameKind, const TString& text) {
  return EditPlugin(devicePath, name, [nameKind, &text](TAudioPluginCacheEntry& entry) {
    TAudioPluginOptions& options = entry.mOptions;
    TString* const names[] = {&options.mDisplayName, &options.mShortDisplayName,
                              &options.mFavoriteDisplayName};
    // 0 is the display name, 1 the short one and 2 the favorite one. Any other kind leaves the
    // names alone, while EditPlugin still stores the entry.
    if (nameKind >= 0 && nameKind < 3) {
      *names[nameKind] = text;
    }
  });
}

bool TAudioPluginHost::SetPluginVisibility(const TString& devicePath, const TString& name,
                                           int state) {
  // The browser passes 2 to show and 1 to hide.
  return EditPlugin(devicePath, name, [state](TAudioPluginCacheEntry& entry) {
    // Every state other than 2 hides the plug-in.
    entry.mOptions.mIsVisible = state == 2;
  });
}

bool TAudioPluginHost::SetPluginFavorite(const TString& devicePath, const TString& name,
                                         bool favorite, const TString& favoriteName) {
  return EditPlugin(devicePath, name, [favorite, &favoriteName](TAudioPluginCacheEntry& entry) {
    entry.mOptions.mIsFavorite = favorite;
    // The name is replaced whether the flag is turned on or off, so callers pass the name to keep
    // in both cases.
    entry.mOptions.mFavoriteDisplayName = favoriteName;
  });
}

// ---- instantiation

TPtr<TAudioPlugin> TAudioPluginHost::CreatePluginInstance(int architecture,
                                                          const TString& identifier, int sampleRate,
                                                          int blockSize) {
  const TString architectureName = PluginArchitectureName(architecture);
  if (!ArchitectureHost(architecture)) {
    LogPluginLine(
        FormatPluginText(u"Failed to open plug %s%s (Plugin Architecture %s not available on "
                         u"this platform)",
                         architectureName, identifier, architectureName));
    return TPtr<TAudioPlugin>();
  }
  const TString labelPrefix = PluginArchitectureLabelPrefix(architecture);
  // Identifiers come with or without the architecture's label, so both the given text and the one
  // without the label are looked up.
  TString bare = identifier;
  bare.RemoveFirstNoCase(labelPrefix);
  const TAudioPluginCacheEntry* pFound = nullptr;
  // Effects are searched completely, with both spellings, before the instruments, so an effect
  // wins when both sets hold the name. Only plug-ins in the sets can be created here; the cache
  // row is read afterwards.
  for (const bool instruments : {false, true}) {
    const TPluginEntrySet& set = Set(architecture, instruments);
    if (!pFound) pFound = set.Find(identifier);
    if (!pFound) pFound = set.Find(bare);
  }
  TPtr<TAudioPlugin> plugin;
  if (pFound) {
    // Instantiating may change the lists; keep the names.
    const TString fileName = pFound->mFileName;
    const TString subPluginName = pFound->mSubPluginName;
    plugin = InstantiateCachedPlugin(architecture, fileName, subPluginName, sampleRate, blockSize);
  }
  if (!plugin) {
    // Covers both an unknown identifier and a failed load. The label is added only if the
    // identifier lacks it, so the log does not show it twice.
    LogPluginLine(identifier.StartsWithNoCase(labelPrefix)
                      ? FormatPluginText(u"Failed to open plug %s", identifier)
                      : FormatPluginText(u"Failed to open plug %s%s", labelPrefix, identifier));
  }
  return plugin;
}

// Loads the plug-in from its cache row and then compares the row with what the loaded plug-in says
// about itself. Differences are written back but do not affect the result: once loaded, the
// plug-in is returned.
TPtr<TAudioPlugin> TAudioPluginHost::InstantiateCachedPlugin(int architecture,
                                                             const TString& fileName,
                                                             const TString& subPluginName,
                                                             int sampleRate, int blockSize) {
  TAudioPluginHostImpl* pHost = ArchitectureHost(architecture);
  TAudioPluginCache* pCache = PluginCache(architecture);
  if (!pHost || !pCache) {
    return TPtr<TAudioPlugin>();
  }
  TAudioPluginCacheEntry entry;
  const bool found = pCache->FindByFileIdentifier(fileName, subPluginName, entry);
  const TString& path = entry.mDescription.mLocalFilePath;
  if (!pHost->PluginFileExists(path)) {
    ShowMessage(
        FormatPluginText(u"The audio plugin '%s' no longer exists. Please rescan plugins to "
                         u"remove plugins which no longer exist, and make sure that your plugin "
                         u"paths are correctly set.",
                         path),
        kWarningMessage);
    return TPtr<TAudioPlugin>();
  }
  const bool bridged = ArchitectureHostQuery(architecture, path);
  TPtr<TAudioPlugin> plugin = pHost->CreatePlugin(path);
  if (!plugin || !plugin->Load(path, entry.mSubPluginName, &entry, 1, sampleRate, blockSize)) {
    return TPtr<TAudioPlugin>();
  }
  // Without a row there is nothing to compare or refresh.
  if (!found) {
    return plugin;
  }
  const TAudioPluginOptions& cached = entry.mOptions;
  const bool kindChanged = plugin->IsSynth() != cached.mIsSynth;
  // Being bridged now but not when cached, or the reverse, is enough for a refresh, as is a
  // changed kind. Only the changed kind is also reported to the user.
  bool refresh = bridged != entry.mDescription.mIsBridged || kindChanged;
  if (kindChanged) {
    ShowInfoMessage(
        FormatPluginText(plugin->IsSynth()
                             ? u"The plugin '%s' was cached as an effect but seems to be a synth.\n"
                               u"Please rescan all plugins in the preferences dialog or restart "
                               u"$MProductString to get the plugin correctly displayed..."
                             : u"The plugin '%s' was cached as a synth but seems to be an effect.\n"
                               u"Please rescan all plugins in the preferences dialog or restart "
                               u"$MProductString to get the plugin correctly displayed...",
                         plugin->DisplayName()),
        ExpandProductMacros(TString(u"Plugin-cache was updated")));
  }
  // For a bridged plug-in these three flags are not compared, so a difference in them alone does
  // not cause a refresh.
  if (!plugin->IsBridged()) {
    refresh = refresh ||
              plugin->NeedsStaticProcessingBuffer() != cached.mNeedsStaticProcessingBuffer ||
              plugin->AutoSuspendingEnabled() != cached.mEnableAutoSuspending ||
              plugin->SupportsMultiProcessors() != cached.mSupportsMultiProcessors;
  }
  if (refresh) {
    LogPluginLine(FormatPluginText(u"Updating PlugCache for '%s'...", plugin->DisplayName()));
    UpdateCachedPlugin(architecture, fileName, subPluginName, *plugin);
  }
  return plugin;
}

// Starts from the stored row and overwrites what the loaded plug-in knows better, so that fields
// such as visibility and the favorite mark keep the user's choice.
bool TAudioPluginHost::UpdateCachedPlugin(int architecture, const TString& fileName,
                                          const TString& subPluginName, TAudioPlugin& plugin) {
  TAudioPluginCache* pCache = PluginCache(architecture);
  if (!pCache) {
    return false;
  }
  try {
    TAudioPluginCacheEntry entry;
    pCache->FindByFileIdentifier(fileName, subPluginName, entry);
    const TString path = plugin.LocalFilePath();
    const bool bridged = ArchitectureHostQuery(architecture, path);
    // Has to be worked out before the entry is overwritten below, as does kindChanged; afterwards
    // the old values are gone.
    const bool locationChanged =
        bridged != entry.mDescription.mIsBridged || !(entry.mDescription.mLocalFilePath == path);
    const bool kindChanged = plugin.IsSynth() != entry.mOptions.mIsSynth;
    entry.mDocumentIdentifier = plugin.Name();
    entry.mOptions.mIsSynth = plugin.IsSynth();
    if (locationChanged) {
      entry.mDescription.mIsBridged = bridged;
      entry.mDescription.mLocalFilePath = path;
    }
    // The names are reset only together with the kind. Otherwise they stay, because the user may
    // have changed them through SetPluginDisplayName.
    if (kindChanged) {
      entry.mOptions.mDisplayName = plugin.DisplayName();
      entry.mOptions.mShortDisplayName = plugin.ProductName();
      entry.mOptions.mFavoriteDisplayName = plugin.ProductName();
    }
    entry.mOptions.mNeedsStaticProcessingBuffer = plugin.NeedsStaticProcessingBuffer();
    entry.mOptions.mEnableAutoSuspending = plugin.AutoSuspendingEnabled();
    entry.mOptions.mSupportsMultiProcessors = plugin.SupportsMultiProcessors();
    pCache->UpdatePluginOptions(entry);
    // The location is a separate statement and transaction, written only when needed. It does not
    // set the cache's modified flag, whereas the options written above do.
    if (locationChanged) {
      pCache->UpdatePluginLocation(entry);
    }
    const bool instruments = entry.mOptions.mIsSynth;
    ReplaceInSet(architecture, instruments, entry);
    TArchitecture& slots = *mArchitectures[architecture];
    (instruments ? slots.mInstrumentsChanged : slots.mEffectsChanged).NotifyChange();
    return true;
  } catch (const TReadableException& exception) {
    ShowMessage(exception.Message(), kErrorMessage);
    return false;
  }
}

// ---- running plug-ins

void TAudioPluginHost::RegisterRunningPlugin(int architecture, TAudioPlugin* plugin) {
  // The list holds plain pointers, so a plug-in has to be unregistered before it is destroyed.
  // Unknown architectures are ignored.
  if (TArchitecture* pArchitecture = ArchitectureOf(architecture)) {
    TScopedReadWriteLock lock(pArchitecture->mRunningLock, TScopedReadWriteLock::kWrite);
    pArchitecture->mRunning.Append(plugin);
  }
}

void TAudioPluginHost::UnregisterRunningPlugin(int architecture, TAudioPlugin* plugin) {
  if (TArchitecture* pArchitecture = ArchitectureOf(architecture)) {
    // The write lock waits for readers, so a pass of ForEachRunningPlugin over this list is
    // finished before the plug-in leaves it.
    TScopedReadWriteLock lock(pArchitecture->mRunningLock, TScopedReadWriteLock::kWrite);
    pArchitecture->mRunning.Remove(plugin);
  }
}

// The list is copied while the lock is held, so the caller can walk it without blocking
// registration. The copy does not keep the plug-ins alive.
TList<TAudioPlugin*> TAudioPluginHost::RunningVstPlugins() {
  TArchitecture& vst = *mArchitectures[kPluginArchitectureVst];
  TScopedReadWriteLock lock(vst.mRunningLock, TScopedReadWriteLock::kRead);
  return vst.mRunning;
}

// The read lock of a slot is held during the visits, so no listed plug-in can be unregistered in
// the middle of one. A visit must therefore not register or unregister plug-ins itself, which
// needs the write lock.
template <typename TVisit>
void TAudioPluginHost::ForEachRunningPlugin(TVisit visit) {
  for (const std::unique_ptr<TArchitecture>& architecture : mArchitectures) {
    TScopedReadWriteLock lock(architecture->mRunningLock, TScopedReadWriteLock::kRead);
    for (TAudioPlugin* plugin : architecture->mRunning) {
      visit(*plugin);
    }
  }
}

void TAudioPluginHost::RestartAllPlugins() {
  ForEachRunningPlugin([](TAudioPlugin& plugin) { plugin.Reset(); });
}

// Three kinds of event give plug-ins their idle time: GUI idle, the beginning of a frame and its
// end. Other events pass without effect, and the result is true for all of them.
bool TAudioPluginHost::HandleApplicationEvent(const TApplicationEvent& event) {
  if (dynamic_cast<const TGuiIdleEvent*>(&event) ||
      dynamic_cast<const TBeginOfNewFrameEvent*>(&event) ||
      dynamic_cast<const TEndOfFrameEvent*>(&event)) {
    ForEachRunningPlugin([](TAudioPlugin& plugin) {
      if (plugin.WantsIdle()) {
        plugin.Idle();
      }
    });
  }
  return true;
}

// ---- failed plug-ins and the crash guard

bool TAudioPluginHost::AddFailedPlugin(int architecture, const TString& key, bool causedCrash) {
  // Null for an architecture without an implementation; the failure is then reported by the result
  // alone, without a message.
  TFailedAudioPluginCache* pCache = FailedPluginCache(architecture);
  if (!pCache) {
    return false;
  }
  try {
    pCache->AddFailedPlugin(key, causedCrash);
    return true;
  } catch (const TReadableException& exception) {
    ShowMessage(exception.Message(), kErrorMessage);
    return false;
  }
}

// A guard file that can still be read at startup means that an earlier run ended between
// WriteCrashGuard and RemoveCrashGuard. The plug-in it names goes into the failed cache; without
// the file there is nothing to do.
void TAudioPluginHost::CheckLastLoadedPlugin() {
  TFile file(CrashGuardFilePath());
  if (!file.Open(TFile::kRead)) {
    return;
  }
  const TString caption = ExpandProductMacros(TString(u"$MProductString"));
  try {
    int32_t index = 0;
    file.ReadInt32(index);
    if (index < 0) {
      throw TReadableException(
          FormatPluginText(u"The plugin crash guard file '%s' is damaged!", file.Path()));
    }
    TString key;
    TString name;
    // Key and name are read in the order in which WriteCrashGuard writes them, after the
    // architecture's index; both methods have to change together.
    file.ReadString(key);
    file.ReadString(name);
    file.Close();
    // Deleted before the warning appears, so that the same crash is not reported again at the next
    // start, even if this run ends at the message.
    file.Delete();
    // An index beyond the known architectures is taken as the last one, which keeps the slot
    // lookup in range; negative ones were rejected above.
    const int architecture = std::min<int32_t>(index, kPluginArchitectureCount - 1);
    ShowWarningMessage(
        FormatPluginText(
            u"$MProductString crashed during the last startup while trying to initialize "
            u"the Audio plugin:\n'%s' ('%s')!\n\nTo prevent further crashes, the plugin "
            u"will no longer be instantiated until you delete the failed plugs cache "
            u"file:\n'%s'.",
            name, key, FailedPluginCacheFilePath(architecture)),
        caption);
    AddFailedPlugin(architecture, key, true);
  } catch (const TReadableException& exception) {
    // Still open only if the reading failed or the index was negative before the regular Close.
    if (file.IsOpen()) {
      file.Close();
    }
    ShowWarningMessage(exception.Message(), caption);
  }
}

// Leaves the file open on purpose: RemoveCrashGuard takes an open file as the sign that a guard
// was written. If the file cannot be opened, there is no guard and its removal does nothing.
void TAudioPluginHost::WriteCrashGuard(TFile& file, int architecture, const TString& key,
                                       const TString& name) {
  if (!file.Open(TFile::kWrite)) {
    return;
  }
  try {
    file.WriteInt32(architecture);
    file.WriteString(key);
    file.WriteString(name);
    // The data has to be on the disk before the plug-in's code runs, as a crash would lose
    // whatever is still buffered.
    file.FlushToDisk();
  } catch (const TReadableException&) {
    // The probe runs without protection.
  }
}

// To be called with the same file object once the plug-in has come through; a guard left behind
// would mark it as crashed at the next start.
void TAudioPluginHost::RemoveCrashGuard(TFile& file) {
  if (file.IsOpen()) {
    file.Close();
    file.Delete();
  }
}

// ---- the hosting module

void PluginHostingModuleInit() {
  // The host idles plug-ins on the queue's frame events, so the queue
  // comes first, also in later instances.
  if (!TApplicationEventQueue::Instance()) {
    TApplicationEventQueue::CreateInstance();
  }
  // The preferences exist before the host is created and are destroyed after it, so they are there
  // for its whole life. The checks for an instance make a repeated call keep the existing objects.
  if (!TAudioPluginHostPrefs::Instance()) {
    TAudioPluginHostPrefs::Create();
  }
  if (!TAudioPluginHost::Instance()) {
    TAudioPluginHost::Create();
  }
  // Plug-in servers that outlive their plug-ins.
  TRemoteAudioPluginProcessWatchDog::CreateInstance();
}

// Takes things down in the reverse order of the init. The event queue is left alone, since it may
// have existed before this module started.
void PluginHostingModuleExit() {
  TRemoteAudioPluginProcessWatchDog::ReleaseInstance();
  TAudioPluginHost::Destroy();
  TAudioPluginHostPrefs::Destroy();
}

}  // namespace velmora
