#pragma once

#include "document/observables/Serializable.h"
#include "foundation/files/Directory.h"
#include "foundation/memory/List.h"

namespace velmora {

// A library folder and the name its presets are listed under.
using TPresetLibrary = TPair<TDirectory, TString>;

// The name of the initial preset of every kind, "Init".
TString DefaultPresetName();
// The library of the presets that come with the product, "Bundled Content".
TString DefaultLibraryName();
// The library of the user's own presets, "User Library".
TString UserLibraryName();

// The folders given by the plug-in at its first start, before the start
// hooks run; an empty text means none was given.
void SetUserLibraryFolder(const TString& path);
void SetInstalledLibrariesFolder(const TString& path);
// The given folder, else "User Library" (or "Installed Libraries") in the
// product's folder of the user's documents.
TDirectory UserPresetLibraryPath();
TDirectory InstalledPresetLibrariesPath();
// The factory content: the folder given at start, else "Library" in the
// resource folder.
void SetFactoryLibraryFolder(const TString& path);
TDirectory FactoryLibraryFolder();

// The folders of the installed content libraries that hold the sub-path
// ("Effect Chains", "Effect Presets/Delay"), each with its library's name.
// The content libraries answer through the provider they install; without
// one there are none.
using TContentLibraryFoldersProvider = TList<TPresetLibrary> (*)(const TString& subPath);
void SetContentLibraryFoldersProvider(TContentLibraryFoldersProvider provider);
TList<TPresetLibrary> ContentLibraryFoldersFor(const TString& subPath);

// The "Bundled Content" copy of a sub-folder, then every content library's.
TList<TPresetLibrary> PresetLibrariesFor(const TString& subPath);
// The user library's copy of a sub-folder.
TDirectory UserPresetFolderFor(const TString& subPath);

// The shown name of a preset file: the path below the library folder,
// without a known extension, sub-folders joined by " - ".
TString PresetNameFromPath(const TString& path, const TDirectory& libraryFolder,
                           const TStringList& wildcards);
// The folder, the name and the wildcard without its "*".
TString PresetFilePath(const TString& name, const TDirectory& folder, const TString& wildcard);

// The refusal of a name that can't be a file name.
TString InvalidPresetNameMessage();

// The process-wide text whose forced value names the preset document class
// whose user presets changed (empty for all). Null outside the device
// model's start and end hooks.
TObservableBaseType<TString>* UserPresetsChangedNotifier();
void ForceUserPresetsChangedNotifier(const TString& className);

// The device model's start and end hooks call these once per process.
void InitPresetLibraries();
void FinalizePresetLibraries();

}  // namespace velmora
