// The plug-in's own parts, made by the entry for every instance.

#include "plugin_shell/PluginParts.h"
#include "plugin_shell/plugin/PlexaPluginApp.h"
#include "plugin_shell/plugin/PlexaPluginDocument.h"
#include "plugin_shell/plugin/PlexaPluginEngine.h"
#include "plugin_shell/plugin/PlexaPluginGui.h"

namespace velmora {

void CreatePluginApplication() { (new TPlexaPluginApp())->AddReference(); }

void ReleasePluginApplication() {
  // No main window until the GUI frame exists.
  if (TApplication* pApplication = TApplication::Instance()) {
    pApplication->Shutdown();
    pApplication->ReleaseReference();
  }
}

TPtr<TAudioPluginShell::TDocument> CreatePluginDocument() {
  return TPtr<TAudioPluginShell::TDocument>(new TPlexaPluginDocument());
}

TPtr<TAudioPluginShell::TEngine> CreatePluginEngine(TAudioPluginShell::TDocument* document) {
  return TPtr<TAudioPluginShell::TEngine>(new TPlexaPluginEngine(static_cast<TPlexaPluginDocument*>(document)));
}

TPtr<TAudioPluginShell::TGui> CreatePluginGui(TAudioPluginShell::TDocument* document) {
  return TPtr<TAudioPluginShell::TGui>(new TPlexaPluginGui(document));
}

}  // namespace velmora
