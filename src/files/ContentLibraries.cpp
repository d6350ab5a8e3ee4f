// Content libraries: bundles checked by their manifest, installed into the
// installed-libraries folder, and the process-wide list of what is there,
// which the preset browsers list as further libraries.

#include "files/ContentLibraries.h"

#include <atomic>
#include <mutex>
#include <optional>

#include "files/DocumentArchives.h"
#include "foundation/files/File.h"
#include "foundation/formats/zip/ZipArchive.h"
#include "foundation/system/Log.h"
#include "foundation/system/Messages.h"
#include "foundation/system/SystemServices.h"
#include "foundation/text/Exceptions.h"
#include "foundation/text/ValueText.h"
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
// Held while an installation of this process extracts and swaps: its work
// folders are no leftovers then.
std::mutex gInstallMutex;

// Work folders live beside the libraries (a rename between them stays on
// one file system), named "<id><suffix><process id>": an Id has two dots,
// these three, so no library scan takes them for one.
const char16_t kStagingSuffix[] = u".installing-";
const char16_t kSetAsideSuffix[] = u".replaced-";

TDirectory WorkFolder(const TDirectory& installed, const TString& id, const char16_t* suffix) {
  TDirectory folder = installed;
  folder.Descend(id + TString(suffix) + IntToString(int(CurrentProcessId())));
  return folder;
}

// The library Id and the process of a work folder's name.
bool ParseWorkFolderName(const TString& name, const char16_t* suffix, TString& id, pid_t& process) {
  const TString marker(suffix);
  const int at = name.Find(marker);
  int number = 0;
  if (at < 0 || !StringToInt(number, name.SubString(at + marker.Length())) || number <= 0) {
    return false;
  }
  id = name.SubString(0, at);
  process = pid_t(number);
  return id.CountChar(u'.') == 2;
}

bool IsWorkFolderName(const TString& name) {
  TString id;
  pid_t process = 0;
  return ParseWorkFolderName(name, kStagingSuffix, id, process) ||
         ParseWorkFolderName(name, kSetAsideSuffix, id, process);
}

// Work folders of an installation that stopped with its process (or that
// could not be deleted): a staged one goes; a set-aside version goes back
// when no version took its place, else it goes too. Callers hold the
// install mutex, so this process's own are leftovers.
void CleanWorkFolders(const TDirectory& installed) {
  TStringList names;
  installed.SubDirectoryNames(names, TString(u"*"));
  for (const TString& name : names) {
    TString id;
    pid_t process = 0;
    const bool staged = ParseWorkFolderName(name, kStagingSuffix, id, process);
    if (!staged && !ParseWorkFolderName(name, kSetAsideSuffix, id, process)) {
      continue;
    }
    if (process != CurrentProcessId() && IsProcessRunning(process)) {
      continue;  // another process is installing
    }
    TDirectory folder = installed;
    folder.Descend(name);
    TDirectory library = installed;
    library.Descend(id);
    if (!staged && !library.Exists() && MoveFileOrDirectory(folder.Path(), library.Path())) {
      TLog::Log(kLogTopic, "Restored library '%s' from '%s'", id.CString(), name.CString());
      continue;
    }
    TLog::Log(kLogTopic, "Removing '%s' left by an installation", name.CString());
    folder.DeleteTree();
  }
}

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
  const TDirectory installed = InstalledPresetLibrariesPath();
  TDirectory libraryFolder = installed;
  libraryFolder.Descend(id);
  bool installedNow = false;
  {
    const std::lock_guard<std::mutex> lock(gInstallMutex);
    CleanWorkFolders(installed);
    // Extracted aside: a cancel or failure leaves the installed version as
    // it was, and the scan never lists a half extracted one.
    const TDirectory staging = WorkFolder(installed, id, kStagingSuffix);
    const TDirectory setAside = WorkFolder(installed, id, kSetAsideSuffix);
    try {
      SetInstallProgress(0.0f);
      TZipArchive archive(path);
      if (!archive.Open(TZipArchive::kOpenForReading)) {
        Refuse(TString::Format(TString(u"Failed to open the library zip archive '%s' for reading."), path));
      }
      const TString extractError =
          TString::Format(TString(u"Failed to extract library archive contents from '%s'."), path);
      if (!staging.Create(true)) {
        Refuse(extractError);
      }
      const int count = archive.EntryCount();
      bool cancelled = false;
      for (int i = 0; i < count && !cancelled; ++i) {
        cancelled = gCancelInstall.load();
        if (!cancelled) {
          if (!archive.ExtractEntryToFile(i, staging.Path(), true)) {
            Refuse(extractError);
          }
          SetInstallProgress(float(i) / float(count));
        }
      }
      archive.Close();
      if (!cancelled) {
        const TString replaceError =
            TString::Format(TString(u"Failed to replace the installed library '%s'."), libraryFolder.Path());
        // The old version is set aside until the new one is in place.
        if (libraryFolder.Exists() && !MoveFileOrDirectory(libraryFolder.Path(), setAside.Path())) {
          Refuse(replaceError);
        }
        if (!MoveFileOrDirectory(staging.Path(), libraryFolder.Path())) {
          if (setAside.Exists()) {
            MoveFileOrDirectory(setAside.Path(), libraryFolder.Path());
          }
          Refuse(replaceError);
        }
        if (setAside.Exists()) {
          setAside.DeleteTree();
        }
        SetInstallProgress(1.0f);
        installedNow = true;
      }
    } catch (const TReadableException& exception) {
      error = exception.Message();
    }
    if (staging.Exists()) {
      staging.DeleteTree();
    }
  }
  RescanInGuiRole();
  if (!error.IsEmpty()) {
    ReportFailure(error, outError);
  }
  return installedNow;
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
    // Leftovers are cleaned unless an installation of this process runs.
    if (gInstallMutex.try_lock()) {
      CleanWorkFolders(installed);
      gInstallMutex.unlock();
    }
    TStringList names;
    installed.SubDirectoryNames(names, TString(u"*"));
    for (const TString& name : names) {
      if (IsWorkFolderName(name)) {
        continue;
      }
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
