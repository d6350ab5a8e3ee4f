#pragma once

#include "document/observables/Serializable.h"
#include "gui/platform/surface/Geometry.h"
#include "plugin_shell/base/AudioPluginShell.h"

namespace velmora {

class TMainFrameView;
class TPlexaDiskBrowserTabBar;
class TPlexaDiskBrowserView;
class TPlexaEditorFrameView;
class TPlexaKeyboardHandler;
class TPlexaPluginGuiResizeCornerView;
class TViewWindow;

// The plug-in's editor: a main frame holding the editor frame (the global
// properties bar, the tabs, the status line) and the resize corner, sized
// full or compact by the preference `mEditorIsVisible`. The frame is built
// with the first size request and lives as long as the instance, whether or
// not the host's editor window is open. It is also the focus class of the
// plug-in's own key commands.
class TPlexaPluginGui : public TAudioPluginShell::TGui {
 public:
  static constexpr int32_t kEditorWidth = 1320;
  static constexpr int32_t kEditorHeight = 720;
  static constexpr int32_t kMinEditorWidth = 1080;
  static constexpr int32_t kMinEditorHeight = 600;
  // Around the editor frame.
  static constexpr int32_t kFrameMargin = 2;

  explicit TPlexaPluginGui(TAudioPluginShell::TDocument* document);
  ~TPlexaPluginGui() override;

  // The size the editor asks for now: full or compact.
  int32_t Width() override { return EditorSize().mWidth; }
  int32_t Height() override { return EditorSize().mHeight; }
  bool WantsKeyboardInput() override { return mWantsKeyboardInput.Value(); }
  TObservable* WantsKeyboardInputObservable() override { return &mWantsKeyboardInput; }
  void SetEditorWindow(TWindow* window) override;

  // The full editor: the stored size within 1080 x 600 and the work area.
  TSurfaceSize FullEditorSize() const;
  TSurfaceSize CompactEditorSize();
  TSurfaceSize EditorSize();
  // Switches between the full and the compact editor; the host may refuse
  // the new size, and the old state then stays.
  void SetEditorVisible(bool visible);
  // Resizes the window to the current state and asks the host to follow;
  // false when the host refused.
  bool ApplyEditorVisibility();

  TPlexaEditorFrameView& EditorFrame();
  TPlexaDiskBrowserView& DiskBrowser();
  TPlexaDiskBrowserTabBar& DiskBrowserTabBar();
  TPlexaPluginGuiResizeCornerView& ResizeCorner();
  TMainFrameView& MainFrame();
  // Every key of the window passes it; it plays the computer keyboard.
  TPlexaKeyboardHandler& KeyboardHandler();
  TViewWindow* EditorWindow() const { return mpWindow; }

  // The window's main frame view.
  class TFrameView;

 private:
  void OnEditorVisibilityChanged(TObservable* sender, TNotificationKind kind);

  TPtr<TFrameView> mpFrameView;
  TViewWindow* mpWindow = nullptr;
  TObservableBaseType<bool> mWantsKeyboardInput{false};
};

// Makes the plug-in's side of the frame views the instance's (the
// preferences, the window, the application); cleared with null.
void InstallPlexaViewsHost(bool install);

}  // namespace velmora
