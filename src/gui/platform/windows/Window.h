#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "document/observables/Serializable.h"
#include "foundation/application/ApplicationEventQueue.h"
#include "foundation/memory/List.h"
#include "foundation/memory/ReferenceCountable.h"
#include "gui/platform/surface/Geometry.h"
#include "gui/platform/windows/WindowImpl.h"
#include "gui/platform/windows/WindowServices.h"

namespace velmora {

class TDocumentRoot;
class TKeyboardEvent;
class TMouseEvent;
class TSurface;

enum TWindowKind : int32_t {
  kMainWindowKind = 0,
  kTopLevelWindowKind = 1,
  kModalDialogKind = 2,
  kModelessDialogKind = 3,
  kFrameWindowKind = 4,
  // Context menus, list and chooser popups: closed by clicks elsewhere.
  kPopupWindowKind = 5,
  // Tooltips and notifications: never activated.
  kTooltipWindowKind = 6,
};

// The application-level window: a node of a window tree that owns its
// children, its surface, its key bindings and its platform window. As a
// listener of its instance's queue it takes the keys and mouse actions that
// are its own, given the modal dialogs and popups open in its tree, closes
// popups on clicks elsewhere and tells the window the mouse left. GUI role.
class TWindow : public TReferenceCountable, public TApplicationEventListener {
 public:
  // Enters the window list and the parent's children, then makes the
  // platform window. A failure, here or in a subclass's constructor,
  // leaves neither the list nor the parent holding the window.
  TWindow(TWindow* parent, TWindowKind kind);
  ~TWindow() override;

  // ---- the tree
  TWindowKind WindowKind() const { return mKind; }
  TWindowImpl* Impl() const { return mpImpl.get(); }
  TWindow* ParentWindow() const { return mParent.Get(); }
  TWindow* TopLevelWindow();
  // The window itself, or its nearest ancestor that is no popup or tooltip.
  TWindow* FirstNonPopupAncestor();
  void AddChildWindow(TWindow* child);
  void RemoveChildWindow(TWindow* child);
  // A copy: windows may close while callers walk it.
  TList<TPtr<TWindow>> ChildWindows() const { return mChildren; }
  int32_t RegistrationNumber() const { return mRegistrationNumber; }

  bool ForwardsKeysToParent() const { return mForwardsKeysToParent; }
  void SetForwardsKeysToParent(bool forwards) { mForwardsKeysToParent = forwards; }
  bool IsTransient() const { return mTransient; }
  void SetTransient(bool transient) { mTransient = transient; }

  TWindowKeyBindings* KeyBindings() const { return mpKeyBindings.Get(); }
  // A new, empty document that keeps the note-input switch.
  void ResetKeyBindings();

  // ---- modal dialogs and popups in the tree below the window
  TWindow* InnermostModalChild();
  TWindow* InnermostPopupChild();
  TWindow* InnermostModalOrPopupChild();
  bool HasModalChild() { return InnermostModalChild() != nullptr; }
  bool HasPopupChild() { return InnermostPopupChild() != nullptr; }
  bool HasModalOrPopupChild() { return InnermostModalOrPopupChild() != nullptr; }
  // False while a modal dialog or popup other than this window is the
  // innermost one of the tree.
  bool AcceptsInput();
  bool CanBeActivated();
  // Process-wide: the first window of the list that has the keyboard focus.
  static TWindow* ActiveWindow();

  // ---- the platform window
  bool HasHandle() const;
  bool IsVisible() const;
  bool HasSystemFocus() const;
  bool IsModal() const;
  // Runs the window's modal loop: returns when the window is hidden or
  // destroyed, or a quit was asked. Loops nest.
  void RunModal();
  bool IsInModalLoop() const { return mIsInModalLoop; }
  void SetInModalLoop(bool inLoop) { mIsInModalLoop = inLoop; }
  void* NativeHandle() const;
  bool HasBeenShown() const;
  void Show(bool maximized, bool activate);
  void Hide();
  // The main window goes to its icon, any other window hides. Both leave
  // the graph port's full screen first when the window runs it.
  void Minimize();
  void Maximize();
  // Back from minimised or maximised.
  void Restore();
  bool IsMinimized() const;
  bool IsMaximized() const;
  // The view toolkit asks again when the focused view changes.
  void UpdateImeState();
  void ShowAt(const TRect& screenRect, bool maximized, bool activate);
  void ShowCentered(const TSurfaceSize& size, bool maximized, bool activate);
  // ---- geometry, of the client area unless named for the frame; the
  // stored values while the window is hidden
  TSurfaceSize ClientSize() const;
  void SetClientSize(const TSurfaceSize& size);
  // Screen coordinates.
  TPoint ClientPosition() const;
  void SetClientPosition(const TPoint& position);
  void SetClientRect(const TRect& screenRect);
  TPoint FramePosition() const;
  TSurfaceSize FrameSize() const;
  void SetFramePosition(const TPoint& position);
  void CenterOnScreen();
  // On the screen instead when the parent is hidden or the result would
  // leave the work area.
  void CenterOnParent();
  // (0, 0) for none.
  TSurfaceSize MinimumClientSize() const;
  void SetMinimumClientSize(const TSurfaceSize& size);

  // ---- frame and style
  bool IsResizable() const;
  void SetResizable(bool resizable);
  // The system's caption and borders; without it the toolkit draws its own.
  bool HasSystemFrame() const;
  void SetHasSystemFrame(bool hasFrame);
  bool IsCloseEnabled() const;
  void SetCloseEnabled(bool enabled);
  // 0 to 1; shown only while visual effects are on.
  float Alpha() const;
  void SetAlpha(float alpha);

  // ---- title bar text: the title's file name, " - " and the subtitle
  // (dialogs put their caption there). Setting the text held changes
  // nothing.
  const TString& Title() const { return mTitle.Value(); }
  void SetTitle(const TString& title);
  TObservableBaseType<TString>& TitleObservable() { return mTitle; }
  const TString& SubTitle() const { return mSubTitle.Value(); }
  void SetSubTitle(const TString& subTitle);
  TObservableBaseType<TString>& SubTitleObservable() { return mSubTitle; }

  // ---- focus
  // Fires after each OnFocusGained and OnFocusLost.
  TObservableBang& FocusObservable() { return mFocusBang; }
  // The platform window tells that the keyboard focus came or went.
  void FocusChanged(bool gained, TWindow* receiving);

  // Destroys the native window: the window then leaves its parent.
  void Destroy();
  // The platform window tells that the native window is gone.
  void NativeWindowDestroyed();

  // ---- closing
  bool IsClosable() const;
  // True when the window was closed.
  bool RequestClose();
  // True when a popup was closed.
  bool ClosePopupChildren();
  void CloseOpenChildWindows();
  void CloseChildWindowsOfKind(TWindowKind kind);
  // False at the first child that refuses.
  bool CloseChildWindowsOnQuit();

  // ---- drawing
  TSurface* Surface() const { return mpSurface.Get(); }
  void RecreateSurface();
  // Drops the surface; the next redraw makes a new one.
  void DropSurface();
  void Redraw();
  float DimFactor();

  // Process-wide: every window in construction order, and the window that
  // last took a mouse move while no button was held.
  static const TList<TWindow*>& Windows();
  static TWindow* HoveredWindow();
  // Dialogs take the system's frame outside full screen (the plug-in's
  // choice); without it they draw their own.
  static void EnableSystemDialogFrames();
  static void DisableSystemDialogFrames();
  static bool SystemDialogFramesEnabled();

  // ---- gestures
  // A user's gesture on the window's views, the one place where views open
  // an undo step: what the function changes in the application's document
  // forms one step, named by a gesture that names it (a drag). Inside a
  // step already open (a command batch) the gesture joins that step.
  void Gesture(const std::function<void()>& function) { Gesture(TString(), function); }
  void Gesture(const TString& stepName, const std::function<void()>& function);

  // ---- as a listener
  int32_t EventKindMask() const override {
    return kKeyboardEventKind | kMouseEventKind | kOtherEventKind;
  }
  bool HandleApplicationEvent(const TApplicationEvent& event) override;

  // ---- notifications, all doing nothing here
  virtual bool AllowsClosing() { return true; }
  virtual bool QueryClose(bool /*quitting*/) { return true; }
  virtual void OnDestroy() {}
  virtual void OnMinimize() {}
  virtual void OnMaximize() {}
  virtual void OnMoved() {}
  virtual void OnClientResized() {}
  virtual void OnMinimized() {}
  virtual void OnActivatedRedraw() {}
  virtual void OnChildWindowAdded(TWindow* /*child*/) {}
  virtual void OnChildWindowRemoved(TWindow* /*child*/) {}
  virtual void OnVisibilityChanged() {}
  virtual void OnFocusGained() {}
  // Told the window that takes the focus, null when none of ours does.
  virtual void OnFocusLost(TWindow* /*receiving*/) {}
  virtual void OnAppActivated() {}
  virtual void OnAppDeactivated() {}
  // The rectangles drawn.
  virtual TList<TRect> Paint() { return {}; }
  virtual void InvalidateAll() {}
  virtual void OnEnterMenuLoop() {}
  virtual void OnClipboardChanged() {}
  // The document the window's views show (the application's song); windows
  // without views take none.
  virtual void SetDocumentRoot(TDocumentRoot* /*document*/) {}
  virtual void OnHardwareDevicesChanged() {}
  virtual bool WantsImeDisabled() { return true; }
  virtual TPoint ImeCaretPosition() { return TPoint{0, 0}; }
  virtual void ImeText(const TString& /*text*/) {}
  virtual void OnKeyboardEvent(const TKeyboardEvent& /*event*/) {}
  virtual void OnMouseEvent(const TMouseEvent& /*event*/) {}
  virtual void OnMouseEventOutside(const TMouseEvent& /*event*/) {}

 private:
  TWindow* InnermostChildOfKind(TWindowKind kind);
  void LeaveFullscreen();
  bool OwnsKeyboardEvent(const TKeyboardEvent& event);
  bool OwnsMouseEvent(const TMouseEvent& event);
  bool HandleMouseEvent(const TMouseEvent& event);
  // Leaves the window list and gives up the registration number.
  void Unregister();

  TWeakPtr<TWindow> mParent;
  const TWindowKind mKind;
  int32_t mRegistrationNumber;
  bool mForwardsKeysToParent = false;
  bool mTransient = false;
  bool mCanBeActivated;
  bool mIsInModalLoop = false;
  TPtr<TSurface> mpSurface;
  TList<TPtr<TWindow>> mChildren;
  TPtr<TWindowKeyBindings> mpKeyBindings;
  TObservableBaseType<TString> mTitle;
  TObservableBaseType<TString> mSubTitle;
  TObservableBang mFocusBang;
  std::unique_ptr<TWindowImpl> mpImpl;
};

}  // namespace velmora
