#pragma once

#include "foundation/files/Directory.h"

namespace velmora {

// The folder functions themselves are members of TDirectory (Temp,
// ModuleDirectory, Resources, UserPreferences, Desktop, UserDocuments,
// UserHome, VstPlugins, DevProjects); see WellKnownFolders.cpp for where
// each lives on this platform.

// Start-up task: deletes the temporary folders of this product whose owning
// process (recorded in the folder) no longer runs. Folders of live
// processes, links and other users' folders are never touched.
void CleanUpTempFolders();

// Another process runs the same executable as the host.
bool IsOtherInstanceOfExecutableRunning();

// The module lies in a development tree: a ".svn" folder three or four
// levels above it and a "Projects" folder holding the product's folder.
bool IsRunningInDevEnvironment();

// Runs once, inside the first call of TDirectory::UserPreferences.
void ImportOlderVersionPreferences();
// Fills an empty preferences folder (no "*.xml" or "*.db" file) from the
// newest sibling version folder older than this product's version: its
// sub-folders but "CrashBackups*", and its "*.xml", "*.db" and "Template*"
// files. True when something was imported.
bool ImportOlderVersionPreferencesInto(const TDirectory& preferences);

TDirectoryList UserHomeDirectoryList();
TDirectoryList ModuleDirectoryList();

}  // namespace velmora
