// Content libraries: bundles checked by their manifest, installed into the
// installed-libraries folder, and the process-wide list of what is there,
// which the preset browsers list as further libraries.

#include "files/ContentLibraries.h"

#include <atomic>
#include <optional>

#include "files/DocumentArchives.h"
#include "foundation/files/File.h"
#include "foundation/formats/zip/ZipArchive.h"
#include "foundation/system/Log.h"
#include "foundation/system/Messages.h"
#include "foundation/text/Exceptions.h"
#include "foundation/threads/Command.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/ThreadManager.h"
#include "model/devices/presets/PresetFileCache.h"

namespace velmora {

namespace {

const char16_t kManifestEntry[] = u"manifest.xml";
const char kLogTopic[] = "Content Libraries";

// The progress dialog reads the progress and sets the flag from its own
// thread while the installation runs.
std::atomic<float> gInstallProgress{-1.0f};
std::atomic<bool> gCancelInstall{false};
std::atomic<TContentLibraryProgressHook> gProgressHook{nullptr};

TList<TPtr<TVelmoraContentLibrary>>& Libraries() {
  static TList<TPtr<TVelmoraContentLibrary>> sLibraries;
  return sLibraries;
}

void SetInstallProgress(float progress) {
  gInstallProgress.store(progress);
  if (TContentLibraryProgressHook hook = gProgressHook.load()) {
    hook(progress);
  }
}

// The list is the GUI role's: an installation on another thread (the
// progress dialog's) has it rebuilt there.
class TRescanContentLibrariesCommand : public TCommand {
 public:
  void Execute() override { RescanContentLibraries(); }
};

void RescanInGuiRole() {
  TThreadCommunicator* communicator = TThreadCommunicator::Instance();
  if (!communicator || !TThreadManager::Instance() || InThreadRole(kThreadRoleGui)) {
    RescanContentLibraries();
    return;
  }
  if (TCommand* command = new TRescanContentLibrariesCommand()) {
    communicator->PostCommand(kThreadRoleGui, command);
  }
}

[[noreturn]] void Refuse(const TString& text) { throw TReadableException(text); }
[[noreturn]] void Refuse(const char16_t* text) { Refuse(TString(text)); }

// The folder's own name, without its separator.
TString FolderName(const TDirectory& folder) {
  const TString& path = folder.Path();
  return ExtractFileName(path.SubString(0, path.Length() - 1));
}

void ReportFailure(const TString& error, TString* outError) {
  if (outError) {
    *outError = error;
  } else {
    ShowErrorMessage(TString::Format(TString(u"%s\n\nLibrary installation failed."), error),
                     TString(u"Library installation"));
  }
}

}  // namespace

TVelmoraContentLibrary::TVelmoraContentLibrary(const TDirectory& rootFolder) : mRootFolder(rootFolder) {
  VELMORA_ADD_MEMBER(mId, kMemberWritten);
  VELMORA_ADD_MEMBER(mName, kMemberWritten);
  VELMORA_ADD_MEMBER(mAuthor, kMemberWritten);
  VELMORA_ADD_MEMBER(mVersion, kMemberWritten);
  VELMORA_ADD_MEMBER(mDescription, kMemberWritten);
  UpdateElementName();
}

void TVelmoraContentLibrary::CheckManifest() const {
  const TString id = mId.Value();
  if (id.IsEmpty()) {
    Refuse(u"Expected a non empty 'Id' text field in the manifest.xml file.");
  }
  if (id.CountChar(u'.') != 2 || !IsValidFileName(id)) {
    Refuse(
        u"Expected a 'Id' text field value in the form 'abc.def.ghi' e.g. 'xyz.qwerty.demo' in the manifest.xml "
        u"file.");
  }
  if (!mRootFolder.IsEmpty() && id != FolderName(mRootFolder)) {
    Refuse(u"Expected the 'Id' text field in the manifest.xml file to match the library folder name.");
  }
  if (mName.Value().IsEmpty()) {
    Refuse(u"Expected a non empty 'Name' text field in the manifest.xml file.");
  }
  if (mAuthor.Value().IsEmpty()) {
    Refuse(u"Expected a non empty 'Author' text field in the manifest.xml file.");
  }
  if (!(mVersion.Value() > 0.0)) {
    Refuse(u"Expected a 'Version' field > 0 (floating point) in the manifest.xml file.");
  }
}

bool TVelmoraContentLibrary::OpenBundle(const TString& path, TString* outId, TString* outError) {
  if (outId) outId->Clear();
  if (outError) outError->Clear();
  const auto fail = [&](const TString& error) {
    if (outError) *outError = error;
    return false;
  };
  if (!path.MatchesWildcardNoCase(ContentLibraryWildcard())) {
    return fail(TString::Format(TString(u"The file '%s' is not a library file."), path));
  }
  if (!outId) {
    return true;
  }
  if (!FileExists(path)) {
    return fail(TString::Format(TString(u"The file '%s' (no longer?) exists."), path));
  }
  try {
    TZipArchive archive(path);
    if (!archive.Open(TZipArchive::kOpenForReading)) {
      Refuse(TString::Format(TString(u"Failed to open the library zip archive '%s' for reading."), path));
    }
    const int entry = archive.FindEntry(TString(kManifestEntry));
    if (entry < 0) {
      Refuse(TString::Format(TString(u"No manifest.xml file present in the library zip archive '%s'."), path));
    }
    // A folder of its own: other instances check bundles at the same time.
    TExtractionFolder folder;
    if (!archive.ExtractEntryToFile(entry, folder.Path(), true)) {
      Refuse(u"Failed to extract manifest.xml to the temp dir.");
    }
    archive.Close();
    TPtr<TVelmoraContentLibrary> manifest(new TVelmoraContentLibrary());
    manifest->LoadFromFile(folder.Path() + kManifestEntry);
    manifest->CheckManifest();
    *outId = manifest->Id();
  } catch (const TReadableException& error) {
    return fail(error.Message());
  }
  return true;
}

bool TVelmoraContentLibrary::Install(const TString& path, TString* outError) {
  SetInstallProgress(-1.0f);
  gCancelInstall.store(false);
  if (outError) outError->Clear();
  TString id;
  TString error;
  if (!OpenBundle(path, &id, &error)) {
    ReportFailure(error, outError);
    return false;
  }
  TDirectory libraryFolder = InstalledPresetLibrariesPath();
  libraryFolder.Descend(id);
  try {
    // A new version replaces the old one whole.
    if (libraryFolder.Exists()) {
      libraryFolder.DeleteTree();
    }
    SetInstallProgress(0.0f);
    TZipArchive archive(path);
    if (!archive.Open(TZipArchive::kOpenForReading)) {
      Refuse(TString::Format(TString(u"Failed to open the library zip archive '%s' for reading."), path));
    }
    const int count = archive.EntryCount();
    for (int i = 0; i < count; ++i) {
      if (gCancelInstall.load()) {
        if (libraryFolder.Exists()) {
          libraryFolder.DeleteTree();
        }
        RescanInGuiRole();
        archive.Close();
        return false;
      }
      if (!archive.ExtractEntryToFile(i, libraryFolder.Path(), true)) {
        Refuse(TString::Format(TString(u"Failed to extract library archive contents from '%s'."), path));
      }
      SetInstallProgress(float(i) / float(count));
    }
    SetInstallProgress(1.0f);
    RescanInGuiRole();
    archive.Close();
  } catch (const TReadableException& exception) {
    RescanInGuiRole();
    ReportFailure(exception.Message(), outError);
    return false;
  }
  return true;
}

TList<TPresetLibrary> TVelmoraContentLibrary::LibraryFoldersFor(const TString& subPath) {
  TList<TPresetLibrary> folders;
  for (const TPtr<TVelmoraContentLibrary>& library : Libraries()) {
    TDirectory folder = library->RootFolder();
    folder.Descend(subPath);
    if (folder.Exists()) {
      folders.Append(TPresetLibrary{folder, library->Name()});
    }
  }
  return folders;
}

TString ContentLibraryWildcard() { return TString(u"*.xvml"); }

float ContentLibraryInstallProgress() { return gInstallProgress.load(); }

void CancelContentLibraryInstall() { gCancelInstall.store(true); }

void SetContentLibraryProgressHook(TContentLibraryProgressHook hook) { gProgressHook.store(hook); }

const TList<TPtr<TVelmoraContentLibrary>>& InstalledContentLibraries() { return Libraries(); }

void RescanContentLibraries() {
  TList<TPtr<TVelmoraContentLibrary>>& libraries = Libraries();
  libraries.ReleaseAll();
  const TDirectory installed = InstalledPresetLibrariesPath();
  if (installed.Exists()) {
    TStringList names;
    installed.SubDirectoryNames(names, TString(u"*"));
    for (const TString& name : names) {
      TDirectory root = installed;
      root.Descend(name);
      if (!FileExists(root.Path() + kManifestEntry)) {
        TLog::Log(kLogTopic, "Ignoring library '%s' (no manifest.xml present)", name.CString());
        continue;
      }
      try {
        TPtr<TVelmoraContentLibrary> library(new TVelmoraContentLibrary(root));
        library->LoadFromFile(root.Path() + kManifestEntry);
        library->CheckManifest();
        TLog::Log(kLogTopic, "Found library '%s'", name.CString());
        libraries.Append(library);
      } catch (const TReadableException& error) {
        TLog::Log(kLogTopic, "Ignoring library '%s' (error: %s)", name.CString(), error.Message().CString());
      }
    }
  }
  if (TPresetFileCache* cache = TPresetFileCache::Instance()) {
    cache->InvalidateLibrary();
  }
}

void ContentLibraryModuleInit() {
  RescanContentLibraries();
  SetContentLibraryFoldersProvider(&TVelmoraContentLibrary::LibraryFoldersFor);
}

void ContentLibraryModuleExit() {
  SetContentLibraryFoldersProvider(nullptr);
  Libraries().ReleaseAll();
}

}  // namespace velmora
