#include "plugin_shell/server/PluginServerProgram.h"

#include "foundation/application/ApplicationEventQueue.h"
#include "foundation/application/ApplicationEvents.h"
#include "foundation/text/Exceptions.h"
#include "foundation/threads/Command.h"
#include "foundation/threads/InstanceGlobals.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/ThreadManager.h"
#include "foundation/threads/WeakPtr.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/plugin_editors/PluginEditorsModule.h"
#include "gui/platform/windows/GraphPortPrefs.h"
#include "gui/platform/x11/WindowImplX11.h"
#include "hosting/server/PluginServer.h"

namespace velmora {

namespace {

// After each idle and editor call of the client: the window's X events,
// then the editor's idle call, as a frame of the application gives them.
void GuiStep() {
  TX11WindowImpl::ProcessEvents();
  ProcessPendingCommands();
  if (TApplicationEventQueue* pQueue = TApplicationEventQueue::Instance()) {
    pQueue->SendEvent(new TGuiIdleEvent());
  }
}

void SetUpGui() {
  // The process is one instance whose main thread is the GUI role: the
  // editor's observers and commands reach it there. The server ends the
  // process itself, so nothing is torn down.
  static TScopedInstanceContext context(CreateInstanceGlobals());
  InitThreadSystem();
  CreateThreadCommunicator();
  CreateWeakReferenceMap();
  CreateCommandPools();
  TApplicationEventQueue::CreateInstance(false);
  TGraphPortPrefs::Create(false);
  try {
    TFontEngine::CreateInstance();
  } catch (const TReadableException&) {
    // The status bar is drawn without its texts.
  }
  PluginEditorsModuleInit();
  // The class the client's keyboard and focus know the server's windows by.
  SetPluginEditorWindowClassSuffix(" Plugin Server PlugWindow");
  SetPluginServerGuiStep(&GuiStep);
}

}  // namespace

int RunPluginServerProgram(int argc, const char* const* argv) {
  return RunPluginServer(argc, argv, &SetUpGui);
}

}  // namespace velmora
