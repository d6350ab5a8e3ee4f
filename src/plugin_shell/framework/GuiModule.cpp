#include "plugin_shell/framework/GuiModule.h"

#include <memory>
#include <string>

#include "foundation/application/ApplicationEventQueue.h"
#include "foundation/application/Clipboard.h"
#include "foundation/application/TimerDispatcher.h"
#include "foundation/system/Log.h"
#include "foundation/system/SystemServices.h"
#include "foundation/text/Exceptions.h"
#include "gui/keybindings/KeyboardBindings.h"
#include "gui/keybindings/KeyboardTranslator.h"
#include "gui/platform/clipboard/SystemClipboard.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/graphport/GraphPortImpl.h"
#include "gui/platform/plugin_editors/PluginEditorsModule.h"
#include "gui/platform/windows/GraphPortPrefs.h"
#include "gui/platform/windows/WindowImpl.h"
#include "gui/platform/windows/WindowServices.h"
#include "gui/platform/x11/CursorImpl.h"
#include "gui/platform/x11/KeyboardHandler.h"
#include "gui/platform/x11/WindowImplX11.h"
#include "gui/views/MenuEntry.h"
#include "model/devices/FilterDeviceViewFactory.h"
#include "platform/x11/X11Display.h"
#include "plugin_shell/framework/Application.h"
#include "plugin_shell/framework/ApplicationPreferences.h"

namespace velmora {

namespace {

// The maker of platform windows before the module's start, back at its end.
TWindowImplCreator gFormerWindowImplCreator = nullptr;
// The display is held from the start, so that the screen's work area sizes
// the GUI preferences' first window.
bool gHoldsDisplay = false;
// The device view classes the editors give while the GUI runs.
std::unique_ptr<TDeviceViewClassTable> gpDeviceViewClasses;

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

}  // namespace

void GuiModuleInitialize() {
  SetScreenGeometry(TScreenGeometry{&DesktopWorkArea, &MonitorWorkAreaAt, &MonitorRectAt});
  std::string displayError;
  gHoldsDisplay = X11::AcquireDisplay(displayError);
  if (!TGraphPortPrefs::Instance()) {
    TGraphPortPrefs::Create();
  }
  if (!TApplicationEventQueue::Instance()) {
    TApplicationEventQueue::CreateInstance();
  }
  if (!TTimerDispatcher::Instance()) {
    TTimerDispatcher::Create();
  }
  CreateForTheEditor("cursor", [] { TCursorImpl::CreateInstance(); });
  InstallSystemClipboard();
  TClipboard::CreateInstance();
  CreateForTheEditor("graph port", [] { TGraphPortImpl::CreateInstance(); });
  // With a display, native windows for every window made from now on.
  gFormerWindowImplCreator = WindowImplCreator();
  if (TGraphPort::Instance()) {
    TX11WindowImpl::Install();
  }
  if (!TFontEngine::Instance()) {
    CreateForTheEditor("font engine", [] { TFontEngine::CreateInstance(); });
  }
  if (!TWinKeyboardHandler::Instance()) {
    TWinKeyboardHandler::Create();
  }
  if (!TKeyboardTranslator::Instance()) {
    TKeyboardTranslator::Create();
  }
  RegisterKeyBindingClasses();
  SetMenuEntriesExtender(&ExtendMenuWithInstanceTools);
  // Process-wide, each service answering for the calling instance.
  PluginEditorsModuleInit();
  if (!gpDeviceViewClasses) {
    gpDeviceViewClasses = std::make_unique<TDeviceViewClassTable>();
  }
  SetDeviceViewClassTable(gpDeviceViewClasses.get());
}

void GuiModuleFinalize() {
  // The seams the start filled are empty again at the end.
  SetDeviceViewClassTable(nullptr);
  gpDeviceViewClasses.reset();
  PluginEditorsModuleExit();
  SetWindowKeyBindingsCreator(nullptr);
  SetMenuEntriesExtender(nullptr);
  TWinKeyboardHandler::Destroy();
  TKeyboardTranslator::Destroy();
  // The preferences root still holds the node.
  TGraphPortPrefs::Destroy();
  TApplicationPreferences::Destroy();
  TFontEngine::DestroyInstance();
  TGraphPortImpl::DestroyInstance();
  TClipboard::DestroyInstance();
  RemoveSystemClipboard();
  TCursorImpl::DestroyInstance();
  SetBusyCursorHooks(nullptr, nullptr);
  SetWindowImplCreator(gFormerWindowImplCreator);
  TTimerDispatcher::Destroy();
  TApplicationEventQueue::DestroyInstance();
  SetScreenGeometry(TScreenGeometry{});
  if (gHoldsDisplay) {
    gHoldsDisplay = false;
    X11::ReleaseDisplay();
  }
}

}  // namespace velmora
