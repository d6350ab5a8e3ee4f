/*
 * Connects the plug-in hosting code to the GUI by handing it plain function pointers. Init
 * installs the maker of VST editors and a table of services for the keyboard preference, key
 * forwarding and work areas; Exit takes them back. The services look up the preferences, keyboard
 * handler and main window at each call, so they cope with these being absent.
 */
#include "gui/platform/plugin_editors/PluginEditorsModule.h"

#include "foundation/system/SystemServices.h"
#include "gui/platform/graphport/GraphPortImpl.h"
#include "gui/platform/plugin_editors/ThirdPartyVstEditor.h"
#include "gui/platform/windows/GraphPortPrefs.h"
#include "gui/platform/windows/WindowServices.h"
#include "gui/platform/x11/KeyboardHandler.h"
#include "gui/platform/x11/WindowImplX11.h"
#include "hosting/editors/PluginEditorGuiServices.h"
#include "hosting/vst/VstPlug.h"

namespace velmora {

namespace {

const char* gClassSuffix = " PlugWindow";

TPtr<TAudioPluginEditor> MakeVstEditor(TVstPlug& plug) {
  return TPtr<TAudioPluginEditor>(new TThirdPartyVstEditor(plug));
}

bool KeyboardAccess() {
  // Without preferences the answer is false, and SetKeyboardAccess then changes nothing.
  const TGraphPortPrefs* pPrefs = TGraphPortPrefs::Instance();
  return pPrefs && pPrefs->mEnableExternEditorKeyboardAccess.Value();
}

void SetKeyboardAccess(bool on) {
  if (TGraphPortPrefs* pPrefs = TGraphPortPrefs::Instance()) {
    pPrefs->mEnableExternEditorKeyboardAccess.SetValue(on);
  }
}

TObservable* KeyboardAccessObservable() {
  // Null without preferences, so callers must check before they add or remove an observer.
  TGraphPortPrefs* pPrefs = TGraphPortPrefs::Instance();
  return pPrefs ? &pPrefs->mEnableExternEditorKeyboardAccess : nullptr;
}

// The application's main window, whose keys a registered window's become.
TWindow* MainWindow() {
  const TWindowApplicationHooks& hooks = WindowApplicationHooks();
  // The application's hook is asked first; if it is not set or has no window, the window is looked
  // up from the native handle.
  if (hooks.mpMainWindow) {
    if (TWindow* pWindow = hooks.mpMainWindow()) {
      return pWindow;
    }
  }
  return TX11WindowImpl::WindowOfHandle(reinterpret_cast<unsigned long>(MainWindowHandle()));
}

void AddKeyboardWindow(unsigned long handle) {
  TWinKeyboardHandler* pKeyboard = TWinKeyboardHandler::Instance();
  TWindow* pMain = MainWindow();
  if (pKeyboard && pMain) {
    pKeyboard->AddWindow(pMain, handle, false);
  }
}

void RemoveKeyboardWindow(unsigned long handle) {
  TWinKeyboardHandler* pKeyboard = TWinKeyboardHandler::Instance();
  TWindow* pMain = MainWindow();
  if (pKeyboard && pMain) {
    pKeyboard->RemoveWindow(pMain, handle);
  }
}

X11::TScreenRect ScreenRectOf(const TRect& rect) {
  return {rect.mX, rect.mY, rect.mWidth, rect.mHeight};
}

X11::TScreenRect DesktopArea() { return ScreenRectOf(DesktopWorkArea()); }

X11::TScreenRect MonitorAreaAt(int x, int y) { return ScreenRectOf(MonitorWorkAreaAt({x, y})); }

}  // namespace

void PluginEditorsModuleInit() {
  TVstPlug::SetEditorCreator(&MakeVstEditor);
  TPluginEditorGuiServices services;
  services.mpKeyboardAccess = &KeyboardAccess;
  services.mpSetKeyboardAccess = &SetKeyboardAccess;
  services.mpKeyboardAccessObservable = &KeyboardAccessObservable;
  services.mpAddKeyboardWindow = &AddKeyboardWindow;
  services.mpRemoveKeyboardWindow = &RemoveKeyboardWindow;
  services.mpDesktopWorkArea = &DesktopArea;
  services.mpMonitorWorkAreaAt = &MonitorAreaAt;
  // The views' maker stays when the table is filled again.
  services.mpOpenGenericEditorWindow = PluginEditorGuiServices().mpOpenGenericEditorWindow;
  SetPluginEditorGuiServices(services);
}

// Keeps the pointer and not a copy, so the text must stay alive while editors can be opened.
void SetPluginEditorWindowClassSuffix(const char* suffix) { gClassSuffix = suffix; }

const char* PluginEditorWindowClassSuffix() { return gClassSuffix; }

void PluginEditorsModuleExit() {
  // Cleared only while it is still this module's maker, so one installed later by other code
  // stays.
  if (TVstPlug::EditorCreator() == &MakeVstEditor) {
    TVstPlug::SetEditorCreator(nullptr);
  }
  // Replaces the whole table, including the generic editor entry that Init carries over.
  SetPluginEditorGuiServices({});
}

}  // namespace velmora
