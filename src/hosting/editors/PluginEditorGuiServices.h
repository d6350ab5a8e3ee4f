#pragma once

#include "platform/x11/X11Display.h"

namespace velmora {

class TObservable;
class TGenericAudioPluginEditor;
class TGenericEditorWindow;

// What the plug-in editors use of the GUI above them: the keyboard access
// preference of the editor windows, the keyboard handler that turns keys
// typed into a foreign window into the main window's keys, the work areas
// of the screen and the generic editor's window. The GUI fills it (one table for all instances, each
// function answering for the calling one); without it access counts as
// off, nothing is registered and the work areas are the X display's.
struct TPluginEditorGuiServices {
  bool (*mpKeyboardAccess)() = nullptr;
  void (*mpSetKeyboardAccess)(bool on) = nullptr;
  // Notifies a change of the preference; null without preferences.
  TObservable* (*mpKeyboardAccessObservable)() = nullptr;
  // A native window whose keys the application's main window gets while
  // it has the focus; removing one not added does nothing.
  void (*mpAddKeyboardWindow)(unsigned long handle) = nullptr;
  void (*mpRemoveKeyboardWindow)(unsigned long handle) = nullptr;
  X11::TScreenRect (*mpDesktopWorkArea)() = nullptr;
  // The work area of the monitor nearest the point.
  X11::TScreenRect (*mpMonitorWorkAreaAt)(int x, int y) = nullptr;
  // Opens the generic editor's window over the parent (a native handle)
  // at the editor's stored position; null when it cannot. The views fill
  // it.
  TGenericEditorWindow* (*mpOpenGenericEditorWindow)(TGenericAudioPluginEditor& editor,
                                                     void* parentWindow) = nullptr;

  bool operator==(const TPluginEditorGuiServices& other) const = default;
};
// An empty table clears the services.
void SetPluginEditorGuiServices(const TPluginEditorGuiServices& services);
TPluginEditorGuiServices PluginEditorGuiServices();

bool EditorKeyboardAccess();
void SetEditorKeyboardAccess(bool on);
TObservable* EditorKeyboardAccessObservable();
void AddEditorKeyboardWindow(unsigned long handle);
void RemoveEditorKeyboardWindow(unsigned long handle);
X11::TScreenRect EditorDesktopWorkArea();
X11::TScreenRect EditorMonitorWorkAreaAt(int x, int y);

}  // namespace velmora
