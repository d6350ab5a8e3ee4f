/*
 * Fills one hook table with TOpenFileDialog's functions and installs it in a single call, so
 * folder, open and save requests can reach them; when disabled, no hooks are installed.
 */
#include "editors/browser/DiskBrowserModule.h"

#include "editors/browser/OpenFileDialog.h"
#include "foundation/system/FileDialogs.h"

namespace velmora {

void DiskBrowserModuleInit() {
  if (!ToolkitFileDialogsEnabled()) {
    return;
  }
  TFileDialogHooks hooks;
  hooks.mpBrowseForFolder = &TOpenFileDialog::BrowseForFolderHook;
  hooks.mpOpenFile = &TOpenFileDialog::OpenFileHook;
  hooks.mpOpenMultipleFiles = &TOpenFileDialog::OpenMultipleFilesHook;
  hooks.mpSaveFile = &TOpenFileDialog::SaveFileHook;
  InstallFileDialogHooks(hooks);
}

void DiskBrowserModuleExit() { ClearRememberedDialogFolders(); }

}  // namespace velmora
