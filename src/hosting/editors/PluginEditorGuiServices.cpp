#include "hosting/editors/PluginEditorGuiServices.h"

namespace velmora {

namespace {

// Function pointers only: constant-initialised, nothing to destroy.
TPluginEditorGuiServices gServices;

TPluginEditorGuiServices& Services() { return gServices; }

}  // namespace

void SetPluginEditorGuiServices(const TPluginEditorGuiServices& services) { Services() = services; }

const TPluginEditorGuiServices& PluginEditorGuiServices() { return Services(); }

bool EditorKeyboardAccess() { return Services().mpKeyboardAccess && Services().mpKeyboardAccess(); }

void SetEditorKeyboardAccess(bool on) {
  if (Services().mpSetKeyboardAccess) {
    Services().mpSetKeyboardAccess(on);
  }
}

TObservable* EditorKeyboardAccessObservable() {
  return Services().mpKeyboardAccessObservable ? Services().mpKeyboardAccessObservable() : nullptr;
}

void AddEditorKeyboardWindow(unsigned long handle) {
  if (Services().mpAddKeyboardWindow) {
    Services().mpAddKeyboardWindow(handle);
  }
}

void RemoveEditorKeyboardWindow(unsigned long handle) {
  if (Services().mpRemoveKeyboardWindow) {
    Services().mpRemoveKeyboardWindow(handle);
  }
}

X11::TScreenRect EditorDesktopWorkArea() {
  return Services().mpDesktopWorkArea ? Services().mpDesktopWorkArea() : X11::DesktopWorkArea();
}

X11::TScreenRect EditorMonitorWorkAreaAt(int x, int y) {
  return Services().mpMonitorWorkAreaAt ? Services().mpMonitorWorkAreaAt(x, y)
                                        : X11::DesktopWorkArea();
}

}  // namespace velmora
