/*
 * Lists preset files on disk and keeps each listing under a folder key until something marks it
 * dirty. A request for a clean entry returns the stored list; a dirty one is rebuilt by walking
 * the libraries' folders. File system news mark entries dirty, and are passed to the GUI role
 * first when they arise on another thread. Without a cache instance, the listing is built into a
 * list the caller supplies.
 */
#include "model/devices/presets/PresetFileCache.h"

#include <sys/stat.h>

#include <atomic>
#include <climits>
#include <cstdlib>

#include "foundation/system/FileSystemObservers.h"
#include "foundation/threads/Command.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/ThreadManager.h"

namespace velmora {

namespace {

// A plain tally that orders no other data, so relaxed access is enough.
std::atomic<int64_t> sListedFolders{0};

// The listings are kept without a lock, but the program changes folders on
// other threads too (a host thread saving the state, the file thread):
// their news reach the cache in the GUI role.
class TPresetFolderChangedCommand : public TCommand {
 public:
  explicit TPresetFolderChangedCommand(const TDirectory& folder) : mFolder(folder) {}
  void Execute() override {
    // The cache is looked up when the command runs, not when it is posted, as it may be gone by
    // then.
    if (TPresetFileCache* pCache = TPresetFileCache::Instance()) {
      pCache->OnFolderChanged(mFolder);
    }
  }

 private:
  TDirectory mFolder;
};

// On the GUI thread the cache is told at once, so the next request already sees the change. From
// elsewhere the folder is copied into a command, because the entries have no lock.
void FolderChanged(const TMemberCallback& callback, const TDirectory& folder) {
  TThreadManager* pManager = TThreadManager::Instance();
  if (pManager && pManager->IsCurrentThread(kThreadRoleGui)) {
    static_cast<TPresetFileCache*>(callback.Object())->OnFolderChanged(folder);
    return;
  }
  TThreadCommunicator* pCommunicator = TThreadCommunicator::Instance();
  if (TCommand* pCommand = pCommunicator ? new TPresetFolderChangedCommand(folder) : nullptr) {
    pCommunicator->PostCommand(kThreadRoleGui, pCommand);
  }
}

// Adding and removing both build their observer here, so the two describe the same invoker and
// callback.
TFileSystemObserver CacheObserver(TPresetFileCache* cache) {
  TFileSystemObserver observer;
  observer.mpInvoker = &FolderChanged;
  observer.mCallback = TMemberCallback::Make(cache, &TPresetFileCache::OnFolderChanged);
  return observer;
}

// The folder with every link resolved; empty when it can't be resolved.
TString CanonicalPath(const TDirectory& folder) {
  char resolved[PATH_MAX];
  TPathBytes bytes(folder.Path());
  if (!realpath(bytes.CStr(), resolved)) {
    return TString();
  }
  return TDirectory(PathFromBytes(resolved)).Path();
}

bool IsLink(const TDirectory& folder) {
  TString path = folder.Path();
  // The trailing slash has to go: with it, lstat follows the link and reports the folder behind
  // it.
  if (path.EndsWithChar(u'/')) {
    path = path.SubString(0, path.Length() - 1);
  }
  TPathBytes bytes(path);
  struct stat info;
  return lstat(bytes.CStr(), &info) == 0 && S_ISLNK(info.st_mode);
}

void SortNatural(TStringList& names) {
  names.Sort([](const TString& a, const TString& b) { return a.CompareNatural(b) < 0; });
}

// `root` and `current` are the canonical paths of the walk's top folder and
// of the folder being read.
void ListRecursively(const TDirectory& folder, const TString& root, const TString& current,
                     const TStringList& wildcards, TStringList& paths) {
  sListedFolders.fetch_add(1, std::memory_order_relaxed);
  TStringList subFolders;
  TStringList files;
  folder.SubDirectoryAndFileNames(subFolders, files, wildcards);
  SortNatural(subFolders);
  for (const TString& name : subFolders) {
    TDirectory sub = folder;
    sub.Descend(name);
    // For a real subfolder the canonical path follows from its parent's; only links need the
    // costlier resolving.
    TString canonical = current + name + u"/";
    if (IsLink(sub)) {
      canonical = CanonicalPath(sub);
      const TDirectory target(canonical);
      // A link is skipped if it can't be resolved, if it leads into the walked tree, whose files
      // are listed anyway, or if it leads to a folder that contains the current one. With root
      // /lib/, a link in /lib/A/ to /lib/B/ fails the second test and one to / the third, while
      // one to /ext/ is followed.
      if (canonical.IsEmpty() || canonical.StartsWith(root) ||
          current.StartsWith(target.Path())) {
        continue;
      }
    }
    ListRecursively(sub, root, canonical, wildcards, paths);
  }
  SortNatural(files);
  for (const TString& name : files) {
    // The path keeps the links it was reached through, so it still begins with the library folder
    // from which the shown name is derived.
    paths.Append(folder.Path() + name);
  }
}

}  // namespace

TStringList ListPresetFilesRecursively(const TDirectory& folder, const TStringList& wildcards) {
  TStringList paths;
  const TString root = CanonicalPath(folder);
  if (!root.IsEmpty()) {
    ListRecursively(folder, root, root, wildcards, paths);
  }
  return paths;
}

int64_t ListedPresetFolderCount() { return sListedFolders.load(std::memory_order_relaxed); }

namespace {

void AppendLibraryPresets(const TPresetLibrary& library, const TStringList& wildcards,
                          TList<TPresetDocumentNode::TPresetInfo>& listing) {
  // A library whose folder is missing adds nothing and does not stop the others.
  if (!library.mFirst.Exists()) {
    return;
  }
  for (const TString& path : ListPresetFilesRecursively(library.mFirst, wildcards)) {
    listing.Append({library.mSecond, PresetNameFromPath(path, library.mFirst, wildcards), path});
  }
}

}  // namespace

const TList<TPresetDocumentNode::TPresetInfo>& CachedPresetInfos(
    const TDirectory& key, const TList<TPresetLibrary>& libraries, const TStringList& wildcards,
    const TList<TPresetDocumentNode::TPresetInfo>& fixedEntries,
    TList<TPresetDocumentNode::TPresetInfo>& uncached) {
  if (TPresetFileCache* pCache = TPresetFileCache::Instance()) {
    return pCache->PresetInfos(key, libraries, wildcards, fixedEntries);
  }
  // Assigning the fixed entries also discards what an earlier call left in the list.
  uncached = fixedEntries;
  for (const TPresetLibrary& library : libraries) {
    AppendLibraryPresets(library, wildcards, uncached);
  }
  return uncached;
}

TPresetFileCache::TPresetFileCache() { AddFileSystemObserver(CacheObserver(this)); }

TPresetFileCache::~TPresetFileCache() { RemoveFileSystemObserver(CacheObserver(this)); }

const TList<TPresetFileCache::TPresetInfo>& TPresetFileCache::PresetInfos(
    const TDirectory& key, const TList<TPresetLibrary>& libraries, const TStringList& wildcards,
    const TList<TPresetInfo>& fixedEntries) {
  // The key alone selects the entry. While it is clean, the other arguments are not looked at, so
  // a key must be used with the same libraries, wildcards and fixed entries each time. A later
  // rebuild rewrites the returned list in place.
  TEntry& entry = mEntries[key];
  if (entry.mDirty) {
    entry.mListing = fixedEntries;
    for (const TPresetLibrary& library : libraries) {
      AppendLibraryPresets(library, wildcards, entry.mListing);
    }
    // Cleared only after the listing is complete.
    entry.mDirty = false;
  }
  return entry.mListing;
}

template <typename TTest>
void TPresetFileCache::MarkDirtyWhere(TTest test) {
  for (auto& [folder, entry] : mEntries) {
    if (test(folder)) {
      entry.mDirty = true;
    }
  }
}

void TPresetFileCache::InvalidateFolder(const TDirectory& folder) {
  const auto found = mEntries.find(folder);
  if (found != mEntries.end()) {
    found->second.mDirty = true;
  }
}

void TPresetFileCache::InvalidateFoldersInside(const TDirectory& folder) {
  // Looks downwards: given /presets/, an entry for /presets/Synths/ becomes dirty.
  MarkDirtyWhere([&](const TDirectory& key) { return folder.IsParentOf(key); });
}

void TPresetFileCache::OnFolderChanged(const TDirectory& folder) {
  // Looks upwards, as listings include subfolders: a change in /presets/Synths/Pads/ makes the
  // entry for /presets/Synths/ dirty.
  MarkDirtyWhere([&](const TDirectory& key) { return key == folder || key.IsParentOf(folder); });
}

void TPresetFileCache::InvalidateUserLibrary() { InvalidateFoldersInside(UserPresetLibraryPath()); }

void TPresetFileCache::InvalidateLibrary() { InvalidateFoldersInside(FactoryLibraryFolder()); }

bool TPresetFileCache::IsDirty(const TDirectory& key) const {
  const auto found = mEntries.find(key);
  // A folder that was never requested has no entry and counts as not dirty.
  return found != mEntries.end() && found->second.mDirty;
}

}  // namespace velmora
