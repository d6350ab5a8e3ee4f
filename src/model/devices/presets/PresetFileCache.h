#pragma once

#include <cstdint>
#include <map>

#include "foundation/threads/Singleton.h"
#include "model/devices/presets/PresetDocumentNode.h"

namespace velmora {

// The preset listings of every kind, each kept under the folder it was
// listed for and rebuilt only after something marked it dirty: a preset
// operation of the program, the program changing files in or below the
// folder, the window's activation or a new content library. One per
// plug-in instance; used in the GUI role only.
class TPresetFileCache : public TSingleton<TPresetFileCache> {
 public:
  using TPresetInfo = TPresetDocumentNode::TPresetInfo;

  TPresetFileCache();
  ~TPresetFileCache() override;

  // The listing kept under the key folder: when dirty, rebuilt from the
  // fixed entries followed by the presets of each existing library folder.
  // The reference stays valid until the listing is next rebuilt.
  const TList<TPresetInfo>& PresetInfos(const TDirectory& key, const TList<TPresetLibrary>& libraries,
                                        const TStringList& wildcards,
                                        const TList<TPresetInfo>& fixedEntries);

  // Marks dirty the listing of exactly that folder.
  void InvalidateFolder(const TDirectory& folder);
  // Marks dirty every listing whose folder lies strictly inside the folder.
  void InvalidateFoldersInside(const TDirectory& folder);
  // The program changed files in the folder: marks dirty the listings of
  // that folder and of every folder that holds it.
  void OnFolderChanged(const TDirectory& folder);
  void InvalidateUserLibrary();
  void InvalidateLibrary();

  // Whether a listing is kept for the folder and dirty (tests).
  bool IsDirty(const TDirectory& key) const;

 private:
  struct TEntry {
    bool mDirty = true;
    TList<TPresetInfo> mListing;
  };
  // Folders whose paths differ only in letter case are different folders
  // here and keep their own listings.
  struct TFolderLess {
    bool operator()(const TDirectory& a, const TDirectory& b) const { return a.IsLessNoCase(b); }
  };
  template <typename TTest>
  void MarkDirtyWhere(TTest test);

  std::map<TDirectory, TEntry, TFolderLess> mEntries;
};

// The listing of the key folder through the calling instance's cache; built
// into `uncached` when no cache runs.
const TList<TPresetDocumentNode::TPresetInfo>& CachedPresetInfos(
    const TDirectory& key, const TList<TPresetLibrary>& libraries, const TStringList& wildcards,
    const TList<TPresetDocumentNode::TPresetInfo>& fixedEntries,
    TList<TPresetDocumentNode::TPresetInfo>& uncached);

// The preset files below the folder that match a wildcard: the contents of
// every sub-folder first, then the folder's own files, each level in
// natural order. Unreadable folders give nothing; a link to a folder of
// the walked tree, or to one that holds it, is not followed.
TStringList ListPresetFilesRecursively(const TDirectory& folder, const TStringList& wildcards);
// How many folders the listings read so far, process-wide (tests and
// benchmarks count with it).
int64_t ListedPresetFolderCount();

}  // namespace velmora
