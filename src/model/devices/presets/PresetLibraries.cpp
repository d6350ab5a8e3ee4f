/*
 * Works out where presets live and how their files and shown names relate. The plug-in hands in
 * folders at its start, which are kept in one process-wide record behind a lock. The path
 * functions read that record and fall back to fixed places when a text is empty. Sub-paths are
 * then appended to build the user folder or the list of libraries. A separate process-wide
 * notifier, which exists between the init and finalize calls, tells listeners which class's user
 * presets changed.
 */
#include "model/devices/presets/PresetLibraries.h"

#include "foundation/product/ProductMacros.h"
#include "foundation/threads/Lock.h"

namespace velmora {

TString DefaultPresetName() { return TString(u"Init"); }

TString DefaultLibraryName() { return TString(u"Bundled Content"); }

TString UserLibraryName() { return TString(u"User Library"); }

namespace {

// Set once at the first start, read by every instance's threads.
struct TLibraryFolders {
  TCriticalSection mLock;
  TString mUserLibrary;
  TString mInstalledLibraries;
  TString mFactoryLibrary;
  TContentLibraryFoldersProvider mpProvider = nullptr;
};

// A function-local static is built at the first call, so the setters work whatever the order of
// static initialisation.
TLibraryFolders& Folders() {
  static TLibraryFolders sFolders;
  return sFolders;
}

// Descend changes the folder in place, so the chained calls below extend the very object that is
// returned.
TDirectory GivenOrDocumentsFolder(const TString& given, const char16_t* name) {
  if (!given.IsEmpty()) {
    return TDirectory(given);
  }
  TDirectory folder = TDirectory::UserDocuments();
  folder.Descend(ExpandProductMacros(TString(u"$MProductString"))).Descend(TString(name));
  return folder;
}

// Not covered by the folders' lock: the start hook creates it and the end hook deletes it, so
// calls from other threads must fall between the two.
TObservableBaseType<TString>* gpUserPresetsChanged = nullptr;

}  // namespace

void SetUserLibraryFolder(const TString& path) {
  TScopedLock lock(Folders().mLock);
  Folders().mUserLibrary = path;
}

void SetInstalledLibrariesFolder(const TString& path) {
  TScopedLock lock(Folders().mLock);
  Folders().mInstalledLibraries = path;
}

TDirectory UserPresetLibraryPath() {
  TString given;
  {
    TScopedLock lock(Folders().mLock);
    given = Folders().mUserLibrary;
  }
  return GivenOrDocumentsFolder(given, u"User Library");
}

TDirectory InstalledPresetLibrariesPath() {
  TString given;
  {
    TScopedLock lock(Folders().mLock);
    given = Folders().mInstalledLibraries;
  }
  return GivenOrDocumentsFolder(given, u"Installed Libraries");
}

void SetFactoryLibraryFolder(const TString& path) {
  TScopedLock lock(Folders().mLock);
  Folders().mFactoryLibrary = path;
}

TDirectory FactoryLibraryFolder() {
  {
    TScopedLock lock(Folders().mLock);
    if (!Folders().mFactoryLibrary.IsEmpty()) {
      // The result is built before the scoped lock is released, so the text can't change while it
      // is read.
      return TDirectory(Folders().mFactoryLibrary);
    }
  }
  TDirectory folder = TDirectory::Resources();
  folder.Descend(TString(u"Library"));
  return folder;
}

void SetContentLibraryFoldersProvider(TContentLibraryFoldersProvider provider) {
  TScopedLock lock(Folders().mLock);
  Folders().mpProvider = provider;
}

TList<TPresetLibrary> ContentLibraryFoldersFor(const TString& subPath) {
  TContentLibraryFoldersProvider provider;
  {
    TScopedLock lock(Folders().mLock);
    provider = Folders().mpProvider;
  }
  // Called on a copy of the pointer after the lock is released, so the provider's own work never
  // runs under the lock.
  return provider ? provider(subPath) : TList<TPresetLibrary>();
}

TList<TPresetLibrary> PresetLibrariesFor(const TString& subPath) {
  TList<TPresetLibrary> libraries;
  TDirectory bundled = FactoryLibraryFolder();
  bundled.Descend(subPath);
  // The bundled folder comes first and is added without a check that it exists.
  libraries.Append(TPresetLibrary{bundled, DefaultLibraryName()});
  libraries.AppendList(ContentLibraryFoldersFor(subPath));
  return libraries;
}

TDirectory UserPresetFolderFor(const TString& subPath) {
  TDirectory folder = UserPresetLibraryPath();
  folder.Descend(subPath);
  return folder;
}

TString PresetNameFromPath(const TString& path, const TDirectory& libraryFolder,
                           const TStringList& wildcards) {
  TString name = path;
  if (!libraryFolder.IsEmpty()) {
    // Relies on Path() ending in a separator. With the folder "/L/" and the wildcard "*.abc",
    // "/L/Dub/Long.abc" becomes "Dub/Long.abc", then "Dub/Long" and finally "Dub - Long".
    name.ReplaceFirst(libraryFolder.Path(), TString());
  }
  name = RemoveKnownFileExtension(name, wildcards);
  name.ReplaceAll(TString(u"/"), TString(u" - "));
  return name;
}

TString PresetFilePath(const TString& name, const TDirectory& folder, const TString& wildcard) {
  TString extension = wildcard;
  // "*.abc" leaves ".abc", so the wildcard must be a single pattern. The name is joined as given,
  // without a check for forbidden letters.
  extension.ReplaceAll(TString(u"*"), TString());
  return folder.Path() + name + extension;
}

TString InvalidPresetNameMessage() {
  return TString(
      u"A preset name must not contain the letters '/\\|*?<>:\"'\nPlease use a different name.");
}

TObservableBaseType<TString>* UserPresetsChangedNotifier() { return gpUserPresetsChanged; }

void ForceUserPresetsChangedNotifier(const TString& className) {
  if (gpUserPresetsChanged) {
    gpUserPresetsChanged->ForceValue(className);
  }
}

void InitPresetLibraries() {
  if (!gpUserPresetsChanged) {
    gpUserPresetsChanged = new TObservableBaseType<TString>();
  }
}

void FinalizePresetLibraries() {
  delete gpUserPresetsChanged;
  // Back to null, so later forced changes do nothing and a new init can create the notifier again.
  gpUserPresetsChanged = nullptr;
}

}  // namespace velmora
