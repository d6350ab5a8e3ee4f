#pragma once

#include <cstdint>

#include "foundation/text/String.h"

namespace velmora {

class TFileListBrowser;

// What the new-folder and rename dialogs do once confirmed, and their
// sizes; the dialogs' windows only collect the name.

// The content width: the path's width in the standard font plus 40,
// within 200 .. 600 (new folder) or 200 .. 500 (rename).
int32_t NewDirectoryDialogWidth(const TString& parentFolder);
int32_t RenameDialogWidth(const TString& folder, const TString& name);
// Where the rename field's first selection ends: the name without its
// extension ("kick" of "kick.wav"); 0 selects nothing (".hidden", "readme").
int32_t RenameSelectionEnd(const TString& name);

// Creates the sub-folder (without parents); "x/../y" resolves first. An
// existing folder is success without a rescan; otherwise the browser
// rescans and a failure is reported. An empty name does nothing (true).
bool CreateNamedDirectory(TFileListBrowser* browser, const TString& parentFolder,
                          const TString& name);
// Renames folder + oldName to folder + newName; nothing for an empty or
// unchanged name. A rename never replaces another entry. Success rescans,
// failure is reported with the old path.
bool RenameDirOrFile(TFileListBrowser* browser, const TString& folder, const TString& oldName,
                     const TString& newName);

}  // namespace velmora
