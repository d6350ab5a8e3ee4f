#include "editors/browser/DirOrFileDialogs.h"

#include <algorithm>
#include <sys/stat.h>

#include "editors/browser/FileListBrowser.h"
#include "foundation/files/Directory.h"
#include "foundation/system/Messages.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/graphport/TextFitting.h"

namespace velmora {

namespace {

constexpr int32_t kDialogPathMargin = 40;
constexpr int32_t kLeastDialogWidth = 200;

int32_t DialogWidthOfPath(const TString& path, int32_t most) {
  const int32_t width = TextWidthInRole(path, TFontRole::kStandard) + kDialogPathMargin;
  return std::clamp(width, kLeastDialogWidth, most);
}

// Anything at the path, a dangling link too.
bool EntryExists(const TString& path) {
  struct stat info;
  return lstat(TPathBytes(path).CStr(), &info) == 0;
}

const char16_t* const kModifyHint =
    u"\n\nPlease make sure that you have permissions to modify the given directory.";

}  // namespace

int32_t NewDirectoryDialogWidth(const TString& parentFolder) {
  return DialogWidthOfPath(parentFolder, 600);
}

int32_t RenameDialogWidth(const TString& folder, const TString& name) {
  return DialogWidthOfPath(folder + name, 500);
}

int32_t RenameSelectionEnd(const TString& name) {
  if (ExtractFileExtension(name).IsEmpty()) {
    return 0;
  }
  return RemoveFileExtension(name).Length();
}

bool CreateNamedDirectory(TFileListBrowser* browser, const TString& parentFolder,
                          const TString& name) {
  if (name.IsEmpty()) {
    return true;
  }
  TDirectory folder(parentFolder);
  folder.Descend(name);
  if (folder.Exists()) {
    return true;
  }
  folder.Create(false);
  if (browser) {
    browser->Rescan();
  }
  const bool created = folder.Exists();
  if (!created) {
    ShowErrorMessage(
        TString::Format(TString(u"Failed to create a new directory in '%s'.") + kModifyHint,
                        parentFolder),
        TString());
  }
  return created;
}

bool RenameDirOrFile(TFileListBrowser* browser, const TString& folder, const TString& oldName,
                     const TString& newName) {
  if (newName.IsEmpty() || newName == oldName) {
    return true;
  }
  const TString source = folder + oldName;
  const TString target = folder + newName;
  // Names differ only in case are still two names here: the target must
  // not be some other entry, which the move would replace.
  const bool moved = !EntryExists(target) && MoveFileOrDirectory(source, target);
  if (moved) {
    if (browser) {
      browser->Rescan();
    }
  } else {
    ShowErrorMessage(TString::Format(TString(u"Failed to rename '%s'.") + kModifyHint, source),
                     TString());
  }
  return moved;
}

}  // namespace velmora
