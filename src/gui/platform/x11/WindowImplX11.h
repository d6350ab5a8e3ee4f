#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "foundation/text/String.h"
#include "foundation/threads/WeakPtr.h"
#include "gui/platform/events/InputEvents.h"
#include "gui/platform/windows/Window.h"

namespace velmora {

// The X11 window behind a TWindow. Kinds 0 to 3 are top-level windows of
// the product's class (dialogs for 1 to 3, transient for their owner,
// undecorated without a system frame); kind 4 is a child of the host's
// window while attached, else an undecorated top-level transient for its
// owner; kinds 5 and 6 are override-redirect children of the root of the
// product's "_Lists" class. The window's X events become the toolkit's
// events in ProcessEvents. GUI role only.
class TX11WindowImpl : public TWindowImpl {
 public:
  // Files dropped by XDND (DropTarget.h).
  class TDragAndDropTarget;

  // Installs the maker of X11 windows for every TWindow made from now on.
  static void Install();
  // Throws TReadableException "CreateWindow failed (Error: %s)!" with the
  // X error code when the window cannot be made.
  explicit TX11WindowImpl(TWindow& window);
  ~TX11WindowImpl() override;

  // The next kind-4 window is made as a child of the host's window.
  static void SetNextHostWindow(unsigned long hostWindow);
  // The toolkit window of a native window; null for windows gone or not
  // ours.
  static TWindow* WindowOfHandle(unsigned long handle);
  static TX11WindowImpl* ImplOfHandle(unsigned long handle);
  // Turns the pending X events of the connection into the windows' state
  // and the toolkit's events.
  static void ProcessEvents();
  // Takes one waiting X event and handles it; false when none waits.
  static bool ProcessNextEvent();
  // Where a frame of the size sits centred in the area: horizontally in
  // the middle, vertically a bit above it, never before the area's corner.
  static TPoint CenteredFramePosition(const TRect& area, const TSurfaceSize& frameSize);
  // The text of the title bar: the title's file name, " - " and the
  // subtitle, each when not empty.
  static TString TitleText(const TString& title, const TString& subTitle);
  // Writes the text to a window's name property as UTF8_STRING.
  static void WriteUtf8Name(unsigned long window, unsigned long property, const TString& text);
  // The top-level window above (or at) a native window: the root's child or
  // the first with WM_STATE (a window manager's client), or first a window
  // of class "TPluginForm" in any case when asked; a window gone answers
  // itself.
  static unsigned long TopLevelOf(unsigned long window, bool orPluginForm);

  unsigned long Handle() const { return mHandle; }
  unsigned long KeyboardWindow() const { return mKeyboardWindow; }
  TDragAndDropTarget* DropTarget() const { return mpDropTarget.get(); }

  // ---- the seam
  bool HasHandle() const override { return mHandle != 0; }
  void* NativeHandle() const override { return reinterpret_cast<void*>(mHandle); }
  bool IsVisible() const override;
  bool HasSystemFocus() const override;
  bool IsModal() const override { return false; }
  void Show(bool maximized, bool activate) override;
  void Hide() override;
  void DestroyNativeWindow() override;
  TSurfaceSize ClientSize() const override;
  void SetClientSize(const TSurfaceSize& size) override;
  void SetClientRect(const TRect& screenRect) override;
  void CenterOnParent() override;
  void CenterOnScreen() override;
  bool IsResizable() const override { return mIsResizable; }
  void SetResizable(bool resizable) override;
  bool IsMaximized() const override { return mIsMaximized; }
  bool IsMinimized() const override { return mIsMinimized; }
  void Maximize() override;
  void Restore() override;
  TPoint FramePosition() const override;
  TSurfaceSize FrameSize() const override;
  void MoveFrameTo(const TPoint& position) override;
  TSurfaceSize MinimumClientSize() const override { return mMinimumClientSize; }
  void SetMinimumClientSize(const TSurfaceSize& size) override;
  TPoint ClientPosition() const override;
  void SetClientPosition(const TPoint& position) override;
  bool HasBeenShown() const override { return mHasBeenShown; }
  bool HasSystemFrame() const override { return mHasSystemFrame; }
  void SetHasSystemFrame(bool hasFrame) override;
  bool IsCloseEnabled() const override { return mIsCloseEnabled; }
  void SetCloseEnabled(bool enabled) override { mIsCloseEnabled = enabled; }
  float Alpha() const override { return mAlpha; }
  // Shown through _NET_WM_WINDOW_OPACITY while visual effects are on.
  void SetAlpha(float alpha) override;
  // Writes _NET_WM_NAME.
  void UpdateTitleText() override;
  bool IsFullscreenStyle() const override { return mIsFullscreenStyle; }
  void EnterFullscreenStyle(const TRect& screenRect) override;
  void LeaveFullscreenStyle(const TSurfaceSize& clientSize) override;

  // ---- more of the window
  bool HasFocusFlag() const { return mHasFocus; }
  // The main window iconifies, any other window hides.
  void Minimize() override;
  // Left and top, then right and bottom border widths: the window
  // manager's _NET_FRAME_EXTENTS, 0 without one.
  TRect FrameExtents() const;
  bool IsAttached() const { return mIsAttached; }
  void AttachToHostWindow(unsigned long hostWindow);
  // Whether the window is the instance's main window.
  bool IsMainWindow() const;
  // Text input through the input method while the window wants it
  // (TWindow::WantsImeDisabled answers false): its keys then come from its
  // own key events, with the characters the input method makes, instead of
  // the keyboard handler's polling.
  void UpdateImeState() override;
  // The window whose keys are the window's: its own, or the host's window
  // while the host keeps the focus; registered with the keyboard handler.
  void SetKeyboardWindow(unsigned long handle);
  // Gives the keyboard window the X focus.
  void FocusKeyboardWindow();
  // The focus of the host's top-level window changed: the application's
  // activation follows it.
  void OnHostFocusChanged(bool focusIn);
  // The modal loop (MessageLoop.cpp).
  void RunModalLoop() override;

 private:
  // A dialog over a window of another client (the host's) cannot disable
  // it: it becomes transient for it and modal to the window manager.
  void MarkModalForForeignOwner();
  void ApplyHints();
  // Without a window manager the window keeps its _NET_WM_STATE itself,
  // adding or taking the atoms; with one it asks it.
  void ChangeState(bool add, const char* first, const char* second);
  // The states a window manager (or we) wrote: maximised, minimised.
  void ReadState();
  // Focus and client-area flags with their notifications.
  void GainClientArea();
  void LoseClientArea();
  void UpdateFocusFlag();
  // Hands the focus on when the window goes.
  void PassFocusOn();
  // An XEvent of the connection, with the extensions' event bases.
  static void DispatchEvent(void* event, int xkbEvents, int randrEvents);
  // An XEvent of the window.
  void HandleEvent(const void* event);
  void DispatchMouse(TMouseAction action, const TPoint& position);
  void OnConfigure(int x, int y, int width, int height);
  void OnExpose(const TRect& rect);
  void OnCloseRequest();
  void OnFocusIn();
  void OnFocusOut();
  // The application's deactivation when none of its windows has the focus.
  void LeaveApplicationIfFocusLeft();
  void OnDestroyedOutside();
  // A key of a window that takes text: its key code and its characters.
  void OnTextKey(const void* event);
  void ReleaseInputContext();

  TWindow& mWindow;
  int32_t mInstanceIndex;
  unsigned long mHandle = 0;
  unsigned long mKeyboardWindow = 0;
  TSurfaceSize mMinimumClientSize;
  TPoint mClientPosition;
  TSurfaceSize mClientSize;
  bool mIsAttached = false;
  bool mIsResizable = false;
  bool mHasSystemFrame = false;
  bool mIsCloseEnabled = true;
  bool mHasBeenShown = false;
  bool mHasClientArea = false;
  bool mIsBeingShown = false;
  bool mHasFocus = false;
  bool mIsMaximized = false;
  bool mIsMinimized = false;
  bool mIsFullscreenStyle = false;
  float mAlpha = 1.0f;
  int mCloseRequestDepth = 0;
  // The last press, for double clicks.
  unsigned int mLastPressButton = 0;
  unsigned long mLastPressTime = 0;
  TPoint mLastPressPosition;
  bool mHoldsDisplay = false;
  // Made for a main or editor window made while the application has no
  // main window.
  std::unique_ptr<TDragAndDropTarget> mpDropTarget;
  // The input method's context (an XIC) while text input is on.
  void* mpInputContext = nullptr;
  // X key codes held, for the repeat flag of text keys.
  std::array<bool, 256> mTextKeysDown{};
};

}  // namespace velmora
