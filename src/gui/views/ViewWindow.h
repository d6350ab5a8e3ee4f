#pragma once

#include <cstdint>

#include "foundation/threads/WeakPtr.h"
#include "gui/platform/windows/Window.h"
#include "gui/views/MainFrameView.h"

namespace velmora {

class TDocumentRoot;
class TKeyboardEvent;
class TMouseEvent;

// Turns a window's mouse events into view events for one main frame: held
// buttons, mouse flags, hover, cursor and capture. The widgets' handler
// (tooltips, repeats, drags) derives from it.
class TBasicMouseEventHandler : public TReferenceCountable {
 public:
  explicit TBasicMouseEventHandler(TMainFrameView* mainFrame) : mMainFrame(mainFrame) {}

  virtual void HandleMouseEvent(const TMouseEvent& event);
  // An event the application routes here from another window.
  virtual void HandleMouseEventOutside(const TMouseEvent& event);
  virtual bool IsAnyButtonDown() const { return mHeldButtons != 0; }
  virtual void OnWindowFocusGained() {}
  // Forgets held buttons, cancels a drag and releases the capture.
  virtual void OnWindowFocusLost();

 protected:
  TMainFrameView* MainFrame() const { return mMainFrame.Get(); }
  // Modifiers of the main frame as mouse flags, with the held buttons.
  int32_t MouseFlags() const;

 private:
  TWeakPtr<TMainFrameView> mMainFrame;
  // kMouseFlagLeftHeld, kMouseFlagRightHeld, kMouseFlagMiddleHeld.
  int32_t mHeldButtons = 0;
};

// Tracks held keys for one window and passes key events to its main frame.
class TBasicKeyboardEventHandler : public TReferenceCountable {
 public:
  explicit TBasicKeyboardEventHandler(TMainFrameView* mainFrame) : mMainFrame(mainFrame) {}

  virtual void OnKeyboardEvent(const TKeyboardEvent& event);
  virtual void OnWindowFocusGained() {}
  virtual void OnWindowFocusLost() { mHeldKeys.ClearCount(); }
  bool IsKeyHeld(int32_t keyCode) const { return mHeldKeys.Contains(keyCode); }

 protected:
  TMainFrameView* MainFrame() const { return mMainFrame.Get(); }

 private:
  TWeakPtr<TMainFrameView> mMainFrame;
  TList<int32_t> mHeldKeys;
};

// The makers of a view window's handlers: the toolkit's own by default;
// the widgets install theirs (null goes back to the toolkit's).
using TMouseEventHandlerMaker = TPtr<TBasicMouseEventHandler> (*)(TMainFrameView* mainFrame);
using TKeyboardEventHandlerMaker = TPtr<TBasicKeyboardEventHandler> (*)(TMainFrameView* mainFrame);
void SetEventHandlerMakers(TMouseEventHandlerMaker mouse, TKeyboardEventHandlerMaker keyboard);

// The window that shows a view tree: one main frame sized to the client
// area, painted by its dirty rectangles, driven by the two handlers, and
// every mouse gesture and key press one undo step of its document.
class TViewWindow : public TWindow {
 public:
  enum TGesture : int32_t { kNoGesture = 0, kKeyGesture = 1, kMouseGesture = 2 };

  TViewWindow(TWindow* parent, TWindowKind kind);
  ~TViewWindow() override;

  void SetMainFrameView(const TPtr<TMainFrameView>& view);
  TMainFrameView* MainFrameView() const { return mpMainFrameView.Get(); }
  TBasicMouseEventHandler* MouseEventHandler() const { return mpMouseEventHandler.Get(); }
  TBasicKeyboardEventHandler* KeyboardEventHandler() const { return mpKeyboardEventHandler.Get(); }
  void SetDocumentRoot(TDocumentRoot* root) override;
  // This window's, else the nearest ancestor view window's; null when none.
  TDocumentRoot* DocumentRoot() const;
  TGesture Gesture() const { return mGesture; }
  // Opens the document's step for a gesture of this window unless one is
  // open; the window ends what it opened when it loses the focus or goes.
  void OpenGestureStep(TGesture gesture);
  // Runs the modal loop and reopens the gesture's step afterwards.
  void RunModalKeepingUndoState();

  void OnDestroy() override;
  void OnClientResized() override;
  void OnActivatedRedraw() override;
  void OnChildWindowAdded(TWindow* child) override { OnWindowOpenedOrClosed(child); }
  void OnChildWindowRemoved(TWindow* child) override { OnWindowOpenedOrClosed(child); }
  void OnVisibilityChanged() override;
  void OnFocusGained() override;
  void OnFocusLost(TWindow* receiving) override;
  void OnAppActivated() override;
  void OnAppDeactivated() override;
  TList<TRect> Paint() override;
  void InvalidateAll() override;
  void OnEnterMenuLoop() override;
  void OnClipboardChanged() override;
  void OnHardwareDevicesChanged() override;
  void OnKeyboardEvent(const TKeyboardEvent& event) override;
  void OnMouseEvent(const TMouseEvent& event) override;
  void OnMouseEventOutside(const TMouseEvent& event) override;
  // The input method is on while a focus root that takes composed text
  // holds the focus; its window opens below the root's caret line.
  bool WantsImeDisabled() override;
  TPoint ImeCaretPosition() override;
  void ImeText(const TString& text) override;

 private:
  void OnWindowOpenedOrClosed(TWindow* window);
  TFocusRootView* FocusedTextInputRoot() const;
  void EndOwnStep();
  TSurfaceSize MainFrameSize() const;

  TGesture mGesture = kNoGesture;
  TPtr<TMainFrameView> mpMainFrameView;
  TPtr<TBasicMouseEventHandler> mpMouseEventHandler;
  TPtr<TBasicKeyboardEventHandler> mpKeyboardEventHandler;
  TWeakPtr<TDocumentRoot> mDocumentRoot;
};

// InvalidateAll on the window and each child view window, recursively.
void InvalidateWindowRecursive(TWindow* window);
// The skin changed: the views of the window and its child view windows.
void SkinChangedWindowRecursive(TWindow* window);

}  // namespace velmora
