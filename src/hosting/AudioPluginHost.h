#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "foundation/application/ApplicationEventQueue.h"
#include "foundation/files/File.h"
#include "foundation/threads/Lock.h"
#include "foundation/threads/Singleton.h"
#include "hosting/AudioPluginCache.h"
#include "hosting/AudioPluginHostImpl.h"

namespace velmora {

// The known plug-ins of one kind and architecture, ordered and unique by
// document identifier, compared by the architecture host's case rule.
class TPluginEntrySet {
 public:
  explicit TPluginEntrySet(bool caseSensitive) : mCaseSensitive(caseSensitive) {}

  const TAudioPluginCacheEntry* Find(const TString& documentIdentifier) const;
  // Keeps an entry of the same identifier that is already there.
  void Insert(const TAudioPluginCacheEntry& entry);
  void Remove(const TString& documentIdentifier);
  TList<TAudioPluginCacheEntry> Entries() const;

 private:
  bool Less(const TString& a, const TString& b) const;
  // The first entry not ordered before the identifier.
  std::vector<TAudioPluginCacheEntry>::const_iterator Place(
      const TString& documentIdentifier) const;

  bool mCaseSensitive;
  std::vector<TAudioPluginCacheEntry> mEntries;
};

// The plug-in host of one plug-in instance: the architectures with their
// caches and lists of known plug-ins, the device paths and browser hooks,
// plug-ins by identifier, the folder scans, the running plug-ins, and the
// crash guard that keeps a plug-in that crashed the last start from being
// loaded again. GUI role; only the running lists are locked.
class TAudioPluginHost : public TSingleton<TAudioPluginHost>,
                         public TApplicationEventListener,
                         public TAudioPluginHostAccess {
 public:
  TAudioPluginHost();
  ~TAudioPluginHost() override;

  // "LastLoadedPlug.txt" in the preferences folder.
  static TString CrashGuardFilePath();
  // The cache file names of an architecture in the preferences folder.
  static TString PluginCacheFilePath(int architecture);
  static TString FailedPluginCacheFilePath(int architecture);
  // Where new installations take their first cache from: the resources, or
  // the folder a test gives (empty restores the resources).
  static TString PluginCacheTemplateName(int architecture);
  static void SetTemplateFolder(const TString& folder);

  TAudioPluginHostImpl* ArchitectureHost(int architecture) const;
  TAudioPluginCache* PluginCache(int architecture) const;
  TFailedAudioPluginCache* FailedPluginCache(int architecture) const;
  // The architecture host's NeedsBridge; false without one.
  bool ArchitectureHostQuery(int architecture, const TString& path);
  // The first architecture with a host whose instrument or effect path and
  // the given path start one with the other; -1 and false for none.
  int ArchitectureOfDevicePath(const TString& devicePath, bool& isInstrument) const;

  // ---- the seam
  TPtr<TAudioPlugin> CreatePluginInstance(int architecture, const TString& identifier,
                                          int sampleRate, int blockSize) override;
  TEntryList EffectPlugins(int architecture) override;
  TEntryList InstrumentPlugins(int architecture) override;
  TObservableBang& EffectPluginsChangedObservable(int architecture) override;
  TObservableBang& InstrumentPluginsChangedObservable(int architecture) override;
  bool LookupPluginByDeviceName(const TString& devicePath, const TString& name,
                                TAudioPluginCacheEntry& entry) override;
  // A plug-in's new preset or bank folder: the location.
  void UpdateCachedPlugin(const TString& devicePath, const TString& name,
                          const TAudioPluginCacheEntry& entry) override;
  void RestartAllPlugins() override;
  bool NeedsBridge(int architecture, const TString& path) override {
    return ArchitectureHostQuery(architecture, path);
  }
  bool SetPluginDisplayName(const TString& devicePath, const TString& name, int nameKind,
                            const TString& text) override;
  bool SetPluginVisibility(const TString& devicePath, const TString& name, int state) override;
  bool SetPluginFavorite(const TString& devicePath, const TString& name, bool favorite,
                         const TString& favoriteName) override;

  // The entry's options or location into the cache of the device path's
  // architecture and into the list of its kind; no notice.
  void UpdatePluginOptions(const TString& devicePath, const TAudioPluginCacheEntry& entry) override;
  void UpdatePluginLocation(const TString& devicePath, const TAudioPluginCacheEntry& entry);

  // ---- instantiation
  TPtr<TAudioPlugin> InstantiateCachedPlugin(int architecture, const TString& fileName,
                                             const TString& subPluginName, int sampleRate,
                                             int blockSize);
  // Stores what the loaded plug-in says it is; false (with the error shown)
  // when the cache refused.
  bool UpdateCachedPlugin(int architecture, const TString& fileName, const TString& subPluginName,
                          TAudioPlugin& plugin);

  // ---- running plug-ins, registered by the wrappers
  void RegisterRunningPlugin(int architecture, TAudioPlugin* plugin);
  void UnregisterRunningPlugin(int architecture, TAudioPlugin* plugin);
  TList<TAudioPlugin*> RunningVstPlugins();

  // ---- failed plug-ins and the crash guard
  // False (with the error shown) when the cache refused.
  bool AddFailedPlugin(int architecture, const TString& key, bool causedCrash);
  void CheckLastLoadedPlugin();

  // ---- the scan
  using TScanMap =
      std::map<TString, std::vector<TString>, bool (*)(const TString&, const TString&)>;
  void ScanFolderRecursively(int architecture, const TDirectory& folder, const TStringList& filters,
                             bool (*accept)(const TString& path), TScanMap& map);
  void ScanPluginFile(int architecture, const TString& path, const TString& fileName);
  void ScanShellPlugins(int architecture, const TString& path, const TStringList& names);
  void AddNewPluginToCache(int architecture, const TString& path, TAudioPluginCacheEntry& entry,
                           TAudioPlugin& probe, const TString& subPluginName);
  void RefreshCachedPluginLocation(int architecture, const TString& path,
                                   TAudioPluginCacheEntry& entry);

  // Idles the running plug-ins that want it on the frame events.
  bool HandleApplicationEvent(const TApplicationEvent& event) override;

 private:
  struct TArchitecture {
    TObservableBang mEffectsChanged;
    TObservableBang mInstrumentsChanged;
    std::unique_ptr<TPluginEntrySet> mpEffects;
    std::unique_ptr<TPluginEntrySet> mpInstruments;
    std::unique_ptr<TAudioPluginCache> mpCache;
    std::unique_ptr<TFailedAudioPluginCache> mpFailedCache;
    TList<TAudioPlugin*> mRunning;
    TReadWriteLock mRunningLock;
    TPtr<TAudioPluginHostImpl> mpHost;
  };

  TArchitecture* ArchitectureOf(int architecture) const;
  TPluginEntrySet& Set(int architecture, bool instruments) const;
  void OpenCaches(int architecture);
  // Looks the device up and, when the cache holds it, changes, stores and
  // re-lists it and fires its list's bang.
  bool EditPlugin(const TString& devicePath, const TString& name,
                  const std::function<void(TAudioPluginCacheEntry&)>& change);
  void StoreEntry(const TString& devicePath, const TAudioPluginCacheEntry& entry,
                  void (TAudioPluginCache::*store)(const TAudioPluginCacheEntry&));
  void ReplaceInSet(int architecture, bool instruments, const TAudioPluginCacheEntry& entry);
  // Writes the crash-guard file; failures leave it unwritten.
  static void WriteCrashGuard(TFile& file, int architecture, const TString& key,
                              const TString& name);
  static void RemoveCrashGuard(TFile& file);
  template <typename TVisit>
  void ForEachRunningPlugin(TVisit visit);

  std::unique_ptr<TArchitecture> mArchitectures[kPluginArchitectureCount];
};

// The hosting module's start and end: the preferences and the host of the
// calling instance, made again for every later instance.
void PluginHostingModuleInit();
void PluginHostingModuleExit();

}  // namespace velmora
