#include "plugin_shell/framework/GuiModule.h"

#include <FreeImage.h>

#include "foundation/application/ApplicationEventQueue.h"
#include "foundation/application/Clipboard.h"
#include "foundation/application/TimerDispatcher.h"
#include "foundation/system/Log.h"
#include "foundation/text/Exceptions.h"
#include "gui/keybindings/KeyboardBindings.h"
#include "gui/keybindings/KeyboardTranslator.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/graphport/GraphPortImpl.h"
#include "gui/platform/windows/GraphPortPrefs.h"
#include "gui/platform/windows/WindowServices.h"
#include "plugin_shell/framework/ApplicationPreferences.h"

namespace velmora {

namespace {

// Process-wide, changed on the GUI thread of the first and last instance.
bool gFreeImageInitialized = false;

void FreeImageErrorHandler(FREE_IMAGE_FORMAT /*format*/, const char* message) {
  TLog::Log("Graphport", "Image import error: %s", message ? message : "");
}

// The X11 cursor joins here when it lands.
void CreateCursor() {}

// Without a display or the skin's fonts the instance runs without an
// editor: the host keeps a working instrument.
template <typename TCreate>
void CreateForTheEditor(const char* what, TCreate create) {
  try {
    create();
  } catch (const TReadableException& exception) {
    TLog::Log("Graphport", "No %s: %s", what, exception.Message().CString());
  }
}

// The X11 keyboard handler joins here when it lands.
void CreateKeyboardHandler() {}
void ReleaseKeyboardHandler() {}

}  // namespace

void FreeImageInitialize() {
  if (gFreeImageInitialized) {
    return;
  }
  TLog::Log("Graphport", "Initializing Freeimage...");
  gFreeImageInitialized = true;
  FreeImage_Initialise(FALSE);
  FreeImage_SetOutputMessage(&FreeImageErrorHandler);
}

void FreeImageFinalize() {
  if (!gFreeImageInitialized) {
    return;
  }
  gFreeImageInitialized = false;
  FreeImage_DeInitialise();
}

bool IsFreeImageInitialized() { return gFreeImageInitialized; }

void GuiModuleInitialize() {
  FreeImageInitialize();
  SetScreenGeometry(TScreenGeometry{&DesktopWorkArea, &MonitorWorkAreaAt});
  if (!TGraphPortPrefs::Instance()) {
    TGraphPortPrefs::Create();
  }
  if (!TApplicationEventQueue::Instance()) {
    TApplicationEventQueue::CreateInstance();
  }
  if (!TTimerDispatcher::Instance()) {
    TTimerDispatcher::Create();
  }
  CreateCursor();
  TClipboard::CreateInstance();
  CreateForTheEditor("graph port", [] { TGraphPortImpl::CreateInstance(); });
  if (!TFontEngine::Instance()) {
    CreateForTheEditor("font engine", [] { TFontEngine::CreateInstance(); });
  }
  CreateKeyboardHandler();
  if (!TKeyboardTranslator::Instance()) {
    TKeyboardTranslator::Create();
  }
  RegisterKeyBindingClasses();
}

void GuiModuleFinalize() {
  ReleaseKeyboardHandler();
  TKeyboardTranslator::Destroy();
  // The preferences root still holds the node.
  TGraphPortPrefs::Destroy();
  TApplicationPreferences::Destroy();
  TFontEngine::DestroyInstance();
  TGraphPortImpl::DestroyInstance();
  TClipboard::DestroyInstance();
  TCursor::Destroy();
  TTimerDispatcher::Destroy();
  TApplicationEventQueue::DestroyInstance();
  FreeImageFinalize();
  SetScreenGeometry(TScreenGeometry{});
}

}  // namespace velmora
