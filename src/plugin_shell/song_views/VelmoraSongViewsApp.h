#pragma once

#include <functional>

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
  int InstallIndex() const { return mInstallIndex; }
  const TString& InstallError() const { return mInstallError; }

 protected:
  // Runs the installation's work under the title. Until the view toolkit's
  // progress dialog takes it, the title goes to the status line and the
  // work runs at once.
  virtual void RunInstallation(const TString& title, const std::function<void()>& work);

 private:
  void InstallQueued();

  TStringList mInstallQueue;
  TString mInstallError;
  int mInstallIndex = -1;
};

}  // namespace velmora
