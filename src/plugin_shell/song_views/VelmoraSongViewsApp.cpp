/*
 * Sorts the paths given to the application into content library bundles, which it installs, and
 * other files, which it opens. OpenFiles builds the queue on the GUI side, then RunInstallation
 * blocks behind a progress dialog whose callbacks do the work and report on it. The queue, the
 * index, the error text and the cancel flag are shared between the two sides, so the queue must
 * stay unchanged while the work runs.
 */
#include "plugin_shell/song_views/VelmoraSongViewsApp.h"

#include "editors/browser/DiskBrowserView.h"
#include "files/ContentLibraries.h"
#include "foundation/files/Directory.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/system/Messages.h"
#include "gui/widgets/ProgressDialog.h"
#include "model/devices/presets/PresetLibraries.h"

namespace velmora {

namespace {

const char16_t kCaption[] = u"Library installation";

// Null outputs: only the yes or no matters here.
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

// One bundle is enough to accept the whole list; without one the base class decides about all the
// paths.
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
    // An installed library lives in a folder named by its id, so an existing folder means that
    // installing would replace it.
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
    // 1 queues the bundle and 0 skips just this one. Any other answer leaves at once, before
    // anything is installed, so bundles queued earlier in the loop are dropped too.
    if (answer == 1) {
      queue.Append(path);
    } else if (answer != 0) {
      return;
    }
  }
  if (!queue.IsEmpty()) {
    // Set before the dialog starts, because its callbacks read these members.
    mInstallQueue = queue;
    mInstallIndex = 0;
    mInstallError.Clear();
    RunInstallation(ExpandProductMacros(TString(u"Install Content Libraries")));
    // The work has ended by now, so the queue can be released; -1 makes the status text empty
    // again.
    mInstallQueue = TStringList();
    mInstallIndex = -1;
    if (!mInstallError.IsEmpty()) {
      ReportInstallationFailure(mInstallError);
    }
    return;
  }
  if (others.IsEmpty()) {
    return;
  }
  // The window's browser loads them as its own files; without one the
  // scripting tools' road opens them.
  if (TDiskBrowserView* browser = TDiskBrowserView::Current()) {
    browser->LoadFiles(others, true, false);
  } else {
    TScriptingToolApplication::OpenFiles(others);
  }
}

void TVelmoraSongViewsApp::RunInstallation(const TString& title) {
  // The callbacks capture this object, which is sound because RunUntilDone returns only after the
  // work.
  TPtr<TProgressDialog> dialog(new TProgressDialog(
      title, [this](TProgressPhase phase) { InstallWork(phase); },
      [this] { return InstallProgress(); }, [this] { return InstallStatusText(); }));
  dialog->RunUntilDone();
}

void TVelmoraSongViewsApp::InstallWork(int32_t phase) {
  switch (phase) {
    case kProgressPhaseBegin:
      mInstallError.Clear();
      mInstallCancelled = false;
      break;
    case kProgressPhaseWork: InstallQueued(); break;
    case kProgressPhaseCancel:
      // The queue stays until the dialog has waited for the work, which
      // still reads it; RunInstallation's caller releases it.
      mInstallCancelled = true;
      // Meant for the bundle being installed; the flag set above keeps the loop in InstallQueued
      // from going on to the next.
      CancelContentLibraryInstall();
      break;
    case kProgressPhaseEnd:
      mInstallQueue = TStringList();
      mInstallIndex = -1;
      break;
    default: break;
  }
}

float TVelmoraSongViewsApp::InstallProgress() const { return ContentLibraryInstallProgress(); }

TString TVelmoraSongViewsApp::InstallStatusText() const {
  // Loaded once, so that the range test and the lookup use the same value even if the work
  // advances the index in between. After the last of three bundles the index is 3, which gives an
  // empty text.
  const int index = mInstallIndex.load();
  if (index < 0 || index >= mInstallQueue.Count()) return TString();
  return TString::Format(TString(u"Installing %s'"), ExtractFileName(mInstallQueue[index]));
}

void TVelmoraSongViewsApp::InstallQueued() {
  // A cancel between two bundles stops before the next one: each bundle's
  // installation clears the request it was given before it.
  for (int index = mInstallIndex; index < mInstallQueue.Count() && !mInstallCancelled;
       mInstallIndex = ++index) {
    // The first failure ends the run with its reason in mInstallError; bundles installed before it
    // stay, later ones are not tried.
    if (!TVelmoraContentLibrary::Install(mInstallQueue[index], &mInstallError)) {
      return;
    }
  }
}

}  // namespace velmora
