#pragma once

#include "gui/keybindings/KeyboardBindings.h"

namespace velmora {

// The commands of the "Disk Browser" category, in registration order.
enum TDiskBrowserCommand : int32_t {
  kSelectPreviousFile,
  kSelectNextFile,
  kCollapseFolder,
  kExpandFolder,
  kSelectFirstEntry,
  kSelectLastEntry,
  kSelectOnPreviousPage,
  kSelectOnNextPage,
  kSelectAllFiles,
  kToggleDirFileList,
  kToggleDirFileList2nd,
  kLoadSelectedFiles,
  kLoadSelectedFilesWithOptions,
  kSelectCurrentDirAsRoot,
  kSwitchToParentRootDirectory,
  kRescanContents,
  kRenameSelectedFileOrDir,
  kCreateANewDirectory,
  kDeleteTheSelectedFileOrDir,
  kShowSelectedFileOrDirInFileManager,
  kRecallFavorite1,
  kRecallFavorite2,
  kRecallFavorite3,
  kRecallFavorite4,
  kStoreFavorite1,
  kStoreFavorite2,
  kStoreFavorite3,
  kStoreFavorite4,
  kDiskBrowserCommandCount
};

// The handler a command's binding registers: menus show its key.
TKeyBindingHandler::TFunction DiskBrowserKeyHandler(TDiskBrowserCommand command);

// The "Disk Browser" category: 28 commands on the current disk browser,
// bound to the browser class given. Keys a user set stay.
void RegisterDiskBrowserKeyBindings(TKeyboardBindings& bindings, TKeyBindingScope browserClass);

}  // namespace velmora
