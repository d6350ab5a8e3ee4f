#pragma once

#include <cstdint>

#include "foundation/text/String.h"
#include "foundation/threads/WeakPtr.h"
#include "gui/platform/surface/Geometry.h"
#include "gui/platform/surface/Surface.h"
#include "hosting/editors/AudioPluginEditor.h"

namespace velmora {

class TVstPlug;

// The own editor of a VST plug-in in this process, in a top-level X window
// of ours on the process's connection: class product + " PlugWindow" (or
// the suffix the program set, PluginEditorsModule.h),
// utility type, transient for the top level of the owner, titled by
// EditorWindowTitle. The plug-in's editor opens inside it (effEditOpen gets
// its window id); a 20-pixel status bar below it, drawn with a surface and
// the GUI's fonts, holds "Enable Keyboard" and "Random". A passive button
// grab sees every press first (editor clicked, wheel notches) and replays
// it to the plug-in's window. With keyboard access off the window takes no
// input focus and hands a focus it gets back to its owner, so typed keys
// reach the application. The plug-in handles its events in its editor
// calls; a crash there is reported as its window's crash. GUI role only.
class TThirdPartyVstEditor final : public TAudioPluginEditor {
 public:
  static constexpr int kStatusBarHeight = 20;
  // The longest side an X window can have.
  static constexpr int kLargestWindowSide = 32767;
  // The status bar's controls, relative to the bar.
  static constexpr TRect kKeyboardCheckBox{4, 2, 100, 16};
  static constexpr int kRandomButtonWidth = 50;
  static constexpr int kRandomButtonHeight = 16;

  explicit TThirdPartyVstEditor(TVstPlug& plug);
  ~TThirdPartyVstEditor() override;

  // ---- the window
  void* WindowHandle() const override;
  bool OpenWindow(TPluginWindowPositionObservable* position, void* parentWindow) override;
  void CloseWindow() override;
  TPluginEditorSize WindowSize() const override;
  void ResizeWindow(const TPluginEditorSize& size) override;
  TPluginWindowPosition WindowPosition() const override;
  void SetWindowPosition(const TPluginWindowPosition& position) override;
  bool HandleApplicationEvent(const TApplicationEvent& event) override;

  // The idle step of every GUI idle event: the plug-in's editor idle while
  // open and not opening.
  void OnGuiIdle();

  // ---- what the window shows, for its tests
  unsigned long EditorWindow() const { return mEditorWindow; }
  // The client area: the plug-in's and the bar below it.
  TSurfaceSize ClientSize() const { return mClientSize; }
  TRect RandomButtonRect() const;
  // The bar as last drawn; null while closed.
  TSurface* StatusBarSurface() const { return mpStatusBar.Get(); }

  // Hands an X event of the connection to the editor whose window it is
  // (the connection's event filter, which TX11WindowImpl::ProcessEvents
  // runs); true when one took it.
  static bool FilterEvent(void* event);

 private:
  // The plug-in this editor was made for (gone: null).
  TVstPlug* Plug() const;
  void DestroyEditorWindow();
  void PlaceWindow(TPluginWindowPositionObservable* position);
  void LayOutStatusBar();
  void DrawStatusBar();
  void HandleEvent(const void* event);
  void OnButtonPress(const void* event);
  void OnStatusBarPress(int x, int y);
  void OnFocusIn();
  void OnKeyboardAccessChanged(TObservable* sender, TNotificationKind kind);
  void ApplyKeyboardAccess(bool on, bool focusPlugin);
  // Reports a crash of the plug-in's window code.
  void ShowWindowCrash() const;
  // Who takes the focus back: the owner, else the main window, when
  // shown; 0 for none.
  unsigned long FocusOwner() const;
  // The plug-in's own window inside ours; 0 when it made none.
  unsigned long PluginWindow() const;

  unsigned long mParentWindow = 0;
  unsigned long mEditorWindow = 0;
  bool mOpening = false;
  bool mHoldsDisplay = false;
  bool mObservesKeyboardAccess = false;
  bool mKeyboardChecked = false;
  TSurfaceSize mClientSize;
  TPoint mPosition;
  int mRandomButtonX = 0;
  TPtr<TSurface> mpStatusBar;
};

}  // namespace velmora
