#include "plugin_shell/song_views/VelmoraSongViewsApp.h"

#include "files/ContentLibraries.h"
#include "foundation/files/Directory.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/system/Messages.h"
#include "model/devices/presets/PresetLibraries.h"

namespace velmora {

namespace {

const char16_t kCaption[] = u"Library installation";

bool IsBundle(const TString& path) {
  return TVelmoraContentLibrary::OpenBundle(path, nullptr, nullptr);
}

void ReportInstallationFailure(const TString& error) {
  ShowErrorMessage(TString::Format(TString(u"%s\n\nLibrary installation failed."), error),
                   TString(kCaption));
}

}  // namespace

TVelmoraSongViewsApp::TVelmoraSongViewsApp() = default;

TVelmoraSongViewsApp::~TVelmoraSongViewsApp() = default;

bool TVelmoraSongViewsApp::CanOpenFiles(const TStringList& paths) {
  for (const TString& path : paths) {
    if (IsBundle(path)) {
      return true;
    }
  }
  return TScriptingToolApplication::CanOpenFiles(paths);
}

void TVelmoraSongViewsApp::OpenFiles(const TStringList& paths) {
  TStringList others;
  TStringList queue;
  for (const TString& path : paths) {
    if (!IsBundle(path)) {
      others.Append(path);
      continue;
    }
    TString id;
    TString error;
    if (!TVelmoraContentLibrary::OpenBundle(path, &id, &error)) {
      ReportInstallationFailure(error);
      continue;
    }
    TDirectory target = InstalledPresetLibrariesPath();
    target.Descend(id);
    if (!target.Exists()) {
      queue.Append(path);
      continue;
    }
    const int answer = AskYesNoCancel(
        TString::Format(TString(u"The library '%s' is already installed. Would you like to "
                                u"update/overwrite the existing library with the new one?"),
                        id),
        TString(kCaption));
    if (answer == 1) {
      queue.Append(path);
    } else if (answer != 0) {
      return;
    }
  }
  if (!queue.IsEmpty()) {
    mInstallQueue = queue;
    mInstallIndex = 0;
    mInstallError.Clear();
    RunInstallation(ExpandProductMacros(TString(u"Install Content Libraries")),
                    [this] { InstallQueued(); });
    mInstallQueue = TStringList();
    mInstallIndex = -1;
    if (!mInstallError.IsEmpty()) {
      ReportInstallationFailure(mInstallError);
    }
    return;
  }
  if (!others.IsEmpty()) {
    TScriptingToolApplication::OpenFiles(others);
  }
}

void TVelmoraSongViewsApp::RunInstallation(const TString& title,
                                           const std::function<void()>& work) {
  ShowMessage(title, kInfoMessage);
  work();
}

void TVelmoraSongViewsApp::InstallQueued() {
  for (; mInstallIndex < mInstallQueue.Count(); ++mInstallIndex) {
    if (!TVelmoraContentLibrary::Install(mInstallQueue[mInstallIndex], &mInstallError)) {
      return;
    }
  }
}

}  // namespace velmora
