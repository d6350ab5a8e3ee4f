#pragma once

namespace velmora {

// The disk browser's process start and end hooks: the start installs the
// toolkit's file dialogs while ToolkitFileDialogsEnabled; the end forgets
// the folders those dialogs remembered.
void DiskBrowserModuleInit();
void DiskBrowserModuleExit();

}  // namespace velmora
