#pragma once

#include <cstdint>

#include "editors/browser/DiskBrowserSortOption.h"
#include "foundation/files/Directory.h"
#include "foundation/memory/List.h"
#include "foundation/memory/ReferenceCountable.h"

namespace velmora {

class TDragContent;
class TFileListViewNode;
class TFileProperties;
class TKeyboardKey;

// What the file list and the browser's dialogs ask of the browser that
// owns them: the disk browser frame fills it. The defaults are a browser
// that loads nothing and shows no columns. GUI role.
class TFileListBrowser {
 public:
  virtual ~TFileListBrowser() = default;

  // Opens or loads the paths; with `optionsFromControl` the browser reads
  // the with-options choice from the Control key.
  virtual void LoadFiles(const TStringList& /*paths*/, bool /*optionsFromControl*/,
                         bool /*withOptions*/) {}
  // The selection rests on one file (`explicitly`: the user asked).
  virtual void FileSelected(const TDirectory& /*folder*/, const TString& /*name*/,
                            bool /*explicitly*/) {}
  virtual void StopPrehearing() {}
  // Every 5 s while the list shows, and before each FileSelected.
  virtual void PrehearIdle() {}
  // The row of one listed file; plain file rows by default.
  virtual TPtr<TFileListViewNode> CreateFileNode(const TString& folder,
                                                 const TPtr<TFileProperties>& entry);
  // The content of a drag of these file rows; null lets the list drag
  // their paths.
  virtual TPtr<TDragContent> CreateDragContent(const TList<TFileListViewNode*>& /*rows*/) {
    return TPtr<TDragContent>();
  }
  // True leaves the key to the key bindings.
  virtual bool LeavesKeysToBindings(const TKeyboardKey& /*key*/, int32_t /*released*/,
                                    bool /*repeat*/) {
    return false;
  }
  virtual bool ShowSize() const { return false; }
  virtual bool ShowModificationDate() const { return false; }
  virtual void ChangeSortOption(TDiskBrowserSortOption /*option*/) {}
  virtual void ChangeShowSize(bool /*show*/) {}
  virtual void ChangeShowModificationDate(bool /*show*/) {}
  virtual bool HoldsKeyboardFocus() const { return false; }
  // The browser lists its folders anew (after a dialog changed the disk).
  virtual void Rescan() {}
};

}  // namespace velmora
