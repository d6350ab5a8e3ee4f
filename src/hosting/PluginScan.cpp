#include <algorithm>
#include <atomic>

#include "foundation/files/Directory.h"
#include "foundation/files/File.h"
#include "foundation/system/Messages.h"
#include "foundation/system/SystemServices.h"
#include "foundation/text/Exceptions.h"
#include "hosting/AudioPluginHost.h"
#include "hosting/PluginHostTexts.h"
#include "hosting/api/PluginLabels.h"
#include "hosting/plugin/AudioPluginHostPrefs.h"

namespace velmora {

namespace {

std::atomic<TAudioPluginHostImplCreator> spHostImplCreator{nullptr};
std::atomic<TBridgedAudioPluginCreator> spBridgedCreator{nullptr};

// The size and block size a probe is loaded with.
constexpr int kProbeSampleRate = 44100;
constexpr int kProbeBlockSize = 256;

bool LessExactly(const TString& a, const TString& b) { return a.Compare(b) < 0; }
bool LessWithoutCase(const TString& a, const TString& b) { return a.CompareNoCase(b) < 0; }

bool IsSharedLibraryPath(const TString& path) { return path.EndsWithNoCase(TString(u".so")); }

}  // namespace

void SetAudioPluginHostImplCreator(TAudioPluginHostImplCreator creator) {
  spHostImplCreator.store(creator);
}

TAudioPluginHostImplCreator AudioPluginHostImplCreator() { return spHostImplCreator.load(); }

void SetBridgedAudioPluginCreator(TBridgedAudioPluginCreator creator) {
  spBridgedCreator.store(creator);
}

// ---- the architecture host

TString TAudioPluginHostImpl::FileIdentifierOfPath(const TString& path) const {
  return ExtractFileName(path);
}

bool TAudioPluginHostImpl::NeedsBridge(const TString& path) {
  const auto known = mNeedsBridge.find(path);
  if (known != mNeedsBridge.end()) {
    return known->second;
  }
  const TList<TSystem::TArchInfo> images = ReadExecutableImageInfo(path);
  const bool needsBridge = !images.IsEmpty() && images[0].mArchitecture == 1;
  mNeedsBridge.emplace(path, needsBridge);
  return needsBridge;
}

bool TAudioPluginHostImpl::PluginFileExists(const TString& path) const {
  return !path.IsEmpty() && (FileExists(path) || DirectoryExists(path));
}

TPtr<TAudioPlugin> TAudioPluginHostImpl::CreatePlugin(const TString& path) {
  const TAudioPluginHostPrefs* pPrefs = TAudioPluginHostPrefs::Instance();
  const bool bridgeAll = pPrefs && pPrefs->mBridgePluginsWithSameArchitecture.Value();
  if (bridgeAll || NeedsBridge(path)) {
    const TBridgedAudioPluginCreator creator = spBridgedCreator.load();
    return creator ? creator(mArchitecture) : TPtr<TAudioPlugin>();
  }
  return CreateInProcessPlugin();
}

void TAudioPluginHostImpl::ScanFolders(const TStringList& folders, const TStringList& filters) {
  TAudioPluginHost* pHost = TAudioPluginHost::Instance();
  if (!pHost) {
    return;
  }
  const TString architectureName = PluginArchitectureName(mArchitecture);
  TAudioPluginHost::TScanMap map(FileNamesAreCaseSensitive() ? &LessExactly : &LessWithoutCase);
  for (const TString& folder : folders) {
    const TDirectory directory(folder);
    if (directory.Exists()) {
      LogPluginLine(
          FormatPluginText(u"Searching for %s plugins in '%s'", architectureName, folder));
      pHost->ScanFolderRecursively(mArchitecture, directory, filters, &IsSharedLibraryPath, map);
    } else {
      LogPluginLine(FormatPluginText(u"Skipping %s plugin path '%s' (Directory does not exist)...",
                                     architectureName, folder));
    }
  }
  for (const auto& [fileName, paths] : map) {
    for (const TString& path : paths) {
      pHost->ScanPluginFile(mArchitecture, path, fileName);
    }
  }
}

// ---- the host's side of the scan

void TAudioPluginHost::ScanFolderRecursively(int architecture, const TDirectory& folder,
                                             const TStringList& filters,
                                             bool (*accept)(const TString& path), TScanMap& map) {
  TStringList subFolders;
  TStringList files;
  folder.SubDirectoryAndFileNames(subFolders, files, filters);
  for (const TString& name : subFolders) {
    TDirectory subFolder(folder);
    subFolder.Descend(name);
    ScanFolderRecursively(architecture, subFolder, filters, accept, map);
  }
  for (const TString& name : files) {
    const TString path = folder.Path() + name;
    if (!accept(path)) {
      continue;
    }
    std::vector<TString>& paths = map[name];
    // Runs in the process before bridged, newer before older, and in the
    // order found when both are equal.
    const auto rank = [this, architecture](const TString& candidate) {
      return std::make_pair(ArchitectureHostQuery(architecture, candidate),
                            -int64_t(TFile(candidate).ModificationTimeStamp()));
    };
    const auto place =
        std::upper_bound(paths.begin(), paths.end(), path,
                         [&rank](const TString& a, const TString& b) { return rank(a) < rank(b); });
    paths.insert(place, path);
  }
}

void TAudioPluginHost::ScanPluginFile(int architecture, const TString& path,
                                      const TString& fileName) {
  TAudioPluginHostImpl* pHost = ArchitectureHost(architecture);
  TAudioPluginCache* pCache = PluginCache(architecture);
  TFailedAudioPluginCache* pFailed = FailedPluginCache(architecture);
  if (!pHost || !pCache || !pFailed || pFailed->Contains(path)) {
    return;
  }
  TAudioPluginCacheEntry entry;
  if (pCache->FindByFileIdentifier(pHost->FileIdentifierOfPath(path), TString(), entry)) {
    RefreshCachedPluginLocation(architecture, path, entry);
    return;
  }
  const bool needsBridge = ArchitectureHostQuery(architecture, path);
  TPtr<TAudioPlugin> probe = pHost->CreatePlugin(path);
  TString name = fileName;
  if (probe && probe->IsBridged()) {
    name += TString(u" ") + PlainBridgedPluginNameSuffix(!needsBridge);
  }
  TFile crashGuard(CrashGuardFilePath());
  WriteCrashGuard(crashGuard, architecture, path, name);
  ShowMessage(FormatPluginText(u"Searching for new %s plugins - scanning '%s'...",
                               PluginArchitectureName(architecture), name),
              kInfoMessage);
  if (probe && probe->Load(path, TString(), nullptr, 0, kProbeSampleRate, kProbeBlockSize)) {
    const TStringList shellNames = probe->ShellPluginIds();
    if (!shellNames.IsEmpty()) {
      ScanShellPlugins(architecture, path, shellNames);
    } else {
      AddNewPluginToCache(architecture, path, entry, *probe, TString());
    }
  } else {
    AddFailedPlugin(architecture, path, false);
  }
  probe = nullptr;
  RemoveCrashGuard(crashGuard);
}

void TAudioPluginHost::ScanShellPlugins(int architecture, const TString& path,
                                        const TStringList& names) {
  TAudioPluginHostImpl* pHost = ArchitectureHost(architecture);
  TAudioPluginCache* pCache = PluginCache(architecture);
  TFailedAudioPluginCache* pFailed = FailedPluginCache(architecture);
  for (const TString& name : names) {
    const TString key = path + u"(" + name + u")";
    if (pFailed->Contains(key)) {
      continue;
    }
    TAudioPluginCacheEntry entry;
    if (pCache->FindByFileIdentifier(pHost->FileIdentifierOfPath(path), name, entry)) {
      RefreshCachedPluginLocation(architecture, path, entry);
      continue;
    }
    TFile crashGuard(CrashGuardFilePath());
    WriteCrashGuard(crashGuard, architecture, key, name);
    TPtr<TAudioPlugin> probe = pHost->CreatePlugin(path);
    if (probe && probe->Load(path, name, nullptr, 0, kProbeSampleRate, kProbeBlockSize)) {
      AddNewPluginToCache(architecture, path, entry, *probe, name);
    } else {
      AddFailedPlugin(architecture, key, false);
    }
    probe = nullptr;
    RemoveCrashGuard(crashGuard);
  }
}

void TAudioPluginHost::AddNewPluginToCache(int architecture, const TString& path,
                                           TAudioPluginCacheEntry& entry, TAudioPlugin& probe,
                                           const TString& subPluginName) {
  const bool instruments = probe.IsSynth();
  entry.mFileName = ArchitectureHost(architecture)->FileIdentifierOfPath(path);
  entry.mSubPluginName = subPluginName;
  entry.mDocumentIdentifier = probe.Name();
  entry.mDescription.mLocalFilePath = probe.LocalFilePath();
  entry.mDescription.mIsBridged = ArchitectureHostQuery(architecture, path);
  TAudioPluginOptions& options = entry.mOptions;
  options.mDisplayName = probe.DisplayName();
  options.mShortDisplayName = probe.ProductName();
  options.mFavoriteDisplayName = probe.ProductName();
  options.mIsVisible = true;
  options.mIsFavorite = false;
  options.mIsSynth = instruments;
  options.mNeedsStaticProcessingBuffer = probe.NeedsStaticProcessingBuffer();
  options.mEnableAutoSuspending = probe.AutoSuspendingEnabled();
  options.mSupportsMultiProcessors = probe.SupportsMultiProcessors();
  // A plug-in whose identifier is already listed keeps the listed entry.
  TPluginEntrySet& set = Set(architecture, instruments);
  if (set.Find(entry.mDocumentIdentifier)) {
    return;
  }
  try {
    PluginCache(architecture)->AddPlugin(entry);
  } catch (const TReadableException& exception) {
    ShowMessage(exception.Message(), kErrorMessage);
  }
  set.Insert(entry);
}

void TAudioPluginHost::RefreshCachedPluginLocation(int architecture, const TString& path,
                                                   TAudioPluginCacheEntry& entry) {
  const bool instruments = entry.mOptions.mIsSynth;
  const bool needsBridge = ArchitectureHostQuery(architecture, path);
  // A listed plug-in stays as listed unless it is bridged and this file
  // runs in the process.
  const TAudioPluginCacheEntry* pKnown =
      Set(architecture, instruments).Find(entry.mDocumentIdentifier);
  if (pKnown && (!pKnown->mDescription.mIsBridged || needsBridge)) {
    return;
  }
  if (!(entry.mDescription.mLocalFilePath == path) ||
      entry.mDescription.mIsBridged != needsBridge) {
    ShowMessage(FormatPluginText(u"Searching for new %s plugins (updating cache for '%s')...",
                                 PluginArchitectureName(architecture), entry.mOptions.mDisplayName),
                kInfoMessage);
    entry.mDescription.mLocalFilePath = path;
    entry.mDescription.mIsBridged = needsBridge;
    try {
      PluginCache(architecture)->UpdatePluginLocation(entry);
    } catch (const TReadableException& exception) {
      ShowMessage(exception.Message(), kErrorMessage);
    }
  }
  // The list shows where the plug-in is now.
  ReplaceInSet(architecture, instruments, entry);
}

}  // namespace velmora
