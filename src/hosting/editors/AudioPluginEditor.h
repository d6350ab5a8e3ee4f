#pragma once

#include "document/observables/Observable.h"
#include "document/observables/Serializable.h"
#include "foundation/application/ApplicationEventQueue.h"
#include "foundation/text/String.h"
#include "foundation/threads/WeakPtr.h"
#include "hosting/api/AudioPlugin.h"

namespace velmora {

using TPluginWindowPositionObservable = TObservableBaseType<TPluginWindowPosition>;

// A window's size in pixels.
struct TPluginEditorSize {
  int mWidth = 0;
  int mHeight = 0;
  bool operator==(const TPluginEditorSize&) const = default;
};

// The editor object every hosted plug-in owns: it keeps the open state,
// the stored window position of the plug-in's device (written back on
// close and before the document saves, moved onto the screen when the
// display changes), closes the editor when the document goes or the main
// window switches modes, and tells its observers before and after every
// open and close. The kinds fill the window operations. It listens to the
// application events of the instance it was made in. GUI role only.
class TAudioPluginEditor : public TObserver, public TApplicationEventListener {
 public:
  explicit TAudioPluginEditor(TAudioPlugin* plugin);
  ~TAudioPluginEditor() override;

  bool DeleteInGuiThread() const override { return true; }

  // Nothing while open. The stored position is moved onto the screen
  // first; the parent is the native handle of the owner window.
  void OpenEditor(TPluginWindowPositionObservable& position, void* parentWindow);
  // Nothing while closed; stores the window's position first.
  void CloseEditor();
  bool IsOpen() const { return mOpen; }
  // Null when the plug-in is gone.
  TAudioPlugin* Plugin() const { return mpPlugin.Get(); }
  TObservableBang& OpenedOrClosedObservable() { return mOpenedOrClosed; }
  // The stored position while open and while its document lives.
  TPluginWindowPositionObservable* PositionObservable() const { return mpPosition.Get(); }

  // ---- the kinds
  virtual void* WindowHandle() const = 0;
  // Creates and shows the window; the observable is null without a stored
  // position.
  virtual bool OpenWindow(TPluginWindowPositionObservable* position, void* parentWindow) = 0;
  virtual void CloseWindow() = 0;
  virtual TPluginEditorSize WindowSize() const = 0;
  // The plug-in asks for a client area of the size.
  virtual void ResizeWindow(const TPluginEditorSize& size) = 0;
  virtual TPluginWindowPosition WindowPosition() const = 0;
  virtual void SetWindowPosition(const TPluginWindowPosition& position) = 0;

  // ---- as a listener; always lets the event go on
  int32_t EventKindMask() const override { return kOtherEventKind; }
  bool HandleApplicationEvent(const TApplicationEvent& event) override;

 protected:
  // For windows that open or close by themselves.
  void SetOpen(bool open) { mOpen = open; }

 private:
  TWeakPtr<TPluginWindowPositionObservable> mpPosition;
  bool mOpen = false;
  TObservableBang mOpenedOrClosed;
  TWeakPtr<TAudioPlugin> mpPlugin;
};

class TGenericAudioPluginEditor;

// The window of the generic editor, which the GUI makes through the
// editor services' maker. It lives until closed: by the editor, or by the
// user, when it tells the editor (OnWindowClosed). The editor holds it
// weakly, as the window may die without passing either way.
class TGenericEditorWindow : public TWeakReferenceable {
 public:
  virtual ~TGenericEditorWindow() = default;
  // The editor let go of the window first.
  virtual void CloseEditorWindow() = 0;
  // The client area's.
  virtual TPluginEditorSize EditorSize() const = 0;
  virtual TPluginWindowPosition EditorPosition() const = 0;
  virtual void SetEditorPosition(const TPluginWindowPosition& position) = 0;
};

// The editor of plug-ins without one of their own: a window of a slider
// per parameter, made by the GUI. Without the GUI's maker it opens none.
class TGenericAudioPluginEditor final : public TAudioPluginEditor {
 public:
  explicit TGenericAudioPluginEditor(TAudioPlugin* plugin) : TAudioPluginEditor(plugin) {}
  ~TGenericAudioPluginEditor() override;

  // Null while closed.
  TGenericEditorWindow* Window() const { return mWindow.Get(); }
  // The user closed the window: the editor is closed, its observers told.
  void OnWindowClosed();

  void* WindowHandle() const override { return nullptr; }
  bool OpenWindow(TPluginWindowPositionObservable* position, void* parentWindow) override;
  void CloseWindow() override;
  TPluginEditorSize WindowSize() const override;
  void ResizeWindow(const TPluginEditorSize& /*size*/) override {}
  TPluginWindowPosition WindowPosition() const override;
  void SetWindowPosition(const TPluginWindowPosition& position) override;

 private:
  TWeakPtr<TGenericEditorWindow> mWindow;
};

// The title of a plug-in's editor window: the plug-in cache's display name
// of its device, else the plug-in's own; a bridged plug-in's carries the
// bridge mark after a blank.
TString EditorWindowTitle(const TAudioPlugin& plugin);

// A position moved into the work area of the monitor nearest it, so that
// at least 20 pixels of the window show; (-1, -1) and any position while no
// screen is known stay as they are.
TPluginWindowPosition ClampedEditorWindowPosition(const TPluginWindowPosition& position);
// Clamps a stored position the same way; nothing for null.
void ClampEditorWindowPosition(TPluginWindowPositionObservable* position);

// The smallest editor client side, and the status bar below the plug-in's
// own area in the editor windows.
inline constexpr int kEditorMinimumSide = 20;

}  // namespace velmora
