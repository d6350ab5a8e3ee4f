/*
 * Routes the plug-in editors' calls up to the GUI through one replaceable table of function
 * pointers, where each wrapper tests the pointer it needs and an entry left null gives a default
 * instead of a call.
 */
#include "hosting/editors/PluginEditorGuiServices.h"

#include "foundation/system/Seam.h"

namespace velmora {

namespace {

TSeam<TPluginEditorGuiServices> gServices("plug-in editor GUI services");

TPluginEditorGuiServices Services() { return gServices.Get(); }

}  // namespace

void SetPluginEditorGuiServices(const TPluginEditorGuiServices& services) {
  gServices.Set(services);
}

TPluginEditorGuiServices PluginEditorGuiServices() { return Services(); }

bool EditorKeyboardAccess() {
  const TPluginEditorGuiServices services = Services();
  return services.mpKeyboardAccess && services.mpKeyboardAccess();
}

void SetEditorKeyboardAccess(bool on) {
  if (const auto set = Services().mpSetKeyboardAccess) {
    set(on);
  }
}

TObservable* EditorKeyboardAccessObservable() {
  const auto observable = Services().mpKeyboardAccessObservable;
  return observable ? observable() : nullptr;
}

void AddEditorKeyboardWindow(unsigned long handle) {
  if (const auto add = Services().mpAddKeyboardWindow) {
    add(handle);
  }
}

void RemoveEditorKeyboardWindow(unsigned long handle) {
  if (const auto remove = Services().mpRemoveKeyboardWindow) {
    remove(handle);
  }
}

// A null entry falls back to the X display's work area; the same goes for the monitor query, which
// then ignores its point.
X11::TScreenRect EditorDesktopWorkArea() {
  const auto area = Services().mpDesktopWorkArea;
  return area ? area() : X11::DesktopWorkArea();
}

X11::TScreenRect EditorMonitorWorkAreaAt(int x, int y) {
  const auto area = Services().mpMonitorWorkAreaAt;
  return area ? area(x, y) : X11::DesktopWorkArea();
}

}  // namespace velmora
