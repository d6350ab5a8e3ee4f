#pragma once

#include <atomic>
#include <cstdint>

#include "plugin_shell/framework/ScriptingToolApplication.h"

namespace velmora {

// The song views' layer of the application: besides the documents it opens
// content library bundles ("*.xvml") given to it (dropped or named), which
// it installs. GUI role.
class TVelmoraSongViewsApp : public TScriptingToolApplication {
 public:
  TVelmoraSongViewsApp();
  ~TVelmoraSongViewsApp() override;

  // True when a path is a bundle or a document.
  bool CanOpenFiles(const TStringList& paths) override;
  // Installs the bundles among the paths, asking before one replaces an
  // installed library (Cancel drops everything); when none was queued the
  // other paths open as documents. A bundle that is none is reported and
  // skipped; a failed installation is reported once and opens nothing else.
  void OpenFiles(const TStringList& paths) override;

  // The bundles of the running installation, the index of the one being
  // installed (-1 while none is) and the reason of the last failure.
  const TStringList& InstallQueue() const { return mInstallQueue; }
  int InstallIndex() const { return mInstallIndex.load(); }
  const TString& InstallError() const { return mInstallError; }

 protected:
  // Installs the queue behind a progress dialog under the title, modally;
  // returns when the work ended and the dialog closed.
  virtual void RunInstallation(const TString& title);

 private:
  // The dialog's three callbacks: the work of each phase (the queue in
  // phase 1, in the dialog's thread), the progress and the status text.
  void InstallWork(int32_t phase);
  float InstallProgress() const;
  TString InstallStatusText() const;
  void InstallQueued();

  // Not changed while the dialog's thread works on it.
  TStringList mInstallQueue;
  // Written by the dialog's thread, read by the GUI once the work ended.
  TString mInstallError;
  // Read by the status text while the dialog's thread advances it.
  std::atomic<int> mInstallIndex{-1};
  std::atomic<bool> mInstallCancelled{false};
};

}  // namespace velmora
