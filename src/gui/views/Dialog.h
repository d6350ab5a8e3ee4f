#pragma once

#include <cstdint>
#include <functional>

#include "document/observables/Serializable.h"
#include "foundation/threads/WeakPtr.h"
#include "gui/views/AlignerRack.h"
#include "gui/views/BackgroundView.h"
#include "gui/views/MainFrameView.h"
#include "gui/views/ViewWindow.h"

namespace velmora {

class TDialog;
class TDialogMainFrameView;

// The body panel a dialog's own views go on.
class TDialogBackgroundView : public TBackgroundView {
 public:
  explicit TDialogBackgroundView(TDialogMainFrameView* frame);

  TDialogMainFrameView* Frame() const { return mFrame.Get(); }

 private:
  TWeakPtr<TDialogMainFrameView> mFrame;
};

// The root view of a dialog: the system's frame, or an own one (an outline,
// a resize border while the window is resizable and an optional caption
// bar) around the content view. A content view that changes size resizes
// the window. Keys the focused view leaves go to the dialog's key handler.
class TDialogMainFrameView : public TMainFrameView {
 public:
  static constexpr int32_t kCaptionBarHeight = 22;

  // captionButtons: the caption bar's button set (bit 1 its close button).
  TDialogMainFrameView(TDialog* dialog, int32_t captionButtons, bool hasCaptionBar);
  ~TDialogMainFrameView() override;

  TDialog* Dialog() const { return mDialog.Get(); }
  TDialogBackgroundView* Content() const { return mpContent.Get(); }
  // Null when the widgets did not make one.
  TView* CaptionBar() const { return mpCaptionBar.Get(); }
  TView* ResizeBorder() const { return mpResizeBorder.Get(); }
  int32_t CaptionButtons() const { return mCaptionButtons; }
  bool HasCaptionBar() const { return mHasCaptionBar; }
  bool UsesSystemFrame() const { return mUsesSystemFrame; }
  // An own frame's border is 3 pixels while the window is resizable, else 1.
  bool HasThickBorder() const;

  TSurfaceSize WindowSizeForContent(const TSurfaceSize& content) const;
  // Chooses the frame, titles the window and places the content view for
  // the content size; answers the window's client size.
  TSurfaceSize SetupFrame(const TString& title, const TSurfaceSize& content);

  bool OnKeyboardEvent(const TKeyboardKey& key, int32_t released, bool repeat) override;
  void Draw(TSurface& surface) override;
  void OnResized() override;
  void OnChildResized(TView* child) override;
  TFocusRootView* DefaultFocusView() override;
  void TabOrder(TList<TFocusRootView*>& roots) override;

 private:
  void OnResizableChanged(TObservable* sender, TNotificationKind kind);
  // The switch-to-other-application key of the main window's bindings.
  bool HandleApplicationSwitchKey(const TKeyboardKey& key, int32_t released, bool repeat);
  // Frame pieces and content for the main frame's size.
  void Layout();

  TWeakPtr<TDialog> mDialog;
  TPtr<TView> mpResizeBorder;
  TPtr<TView> mpCaptionBar;
  int32_t mCaptionButtons;
  bool mUsesSystemFrame = true;
  bool mHasCaptionBar;
  int32_t mLayoutLock = 0;
  TPtr<TDialogBackgroundView> mpContent;
};

// The window of every dialog: a view window of a dialog kind (1, 2 or 3)
// whose main frame gives it a frame and a content view, with OK and Cancel
// handlers bound to keys, a key handler for the keys its views leave, and
// a place and size it can keep in observable values so that it reopens
// where it was left. Modal dialogs run in RunModalKeepingUndoState; their
// callers read results from the dialog afterwards. GUI role.
class TDialog : public TViewWindow {
 public:
  using THandler = std::function<void()>;
  // Answers whether it took the key.
  using TKeyHandler =
      std::function<bool(TDialog& dialog, const TKeyboardKey& key, int32_t released, bool repeat)>;

  // A null parent means DefaultDialogParent. captionButtons: the caption
  // bar's button set (bit 1 its close button). The window is not resizable.
  TDialog(TWindow* parent, TWindowKind kind, int32_t captionButtons, bool hasCaptionBar);
  ~TDialog() override;

  // ---- handlers; a key of 0 is none
  void SetButtonHandlers(const THandler& ok, char16_t okKey, const THandler& cancel,
                         char16_t cancelKey);
  void Ok();
  void Cancel();
  char16_t OkKey() const { return mOkKey; }
  char16_t CancelKey() const { return mCancelKey; }
  void SetKeyHandler(const TKeyHandler& handler) { mKeyHandler = handler; }
  const TKeyHandler& KeyHandler() const { return mKeyHandler; }
  // Escape and the Cancel key cancel, Return, Space and the OK key press
  // OK; repeats are taken but do nothing.
  static bool DefaultKeyHandler(TDialog& dialog, const TKeyboardKey& key, int32_t released,
                                bool repeat);
  // Asks the window to close: a modal run ends.
  void CloseCallback() { RequestClose(); }

  // ---- frame and placing
  TDialogMainFrameView* DialogFrame() const;
  TDialogBackgroundView* ContentView() const;
  TSurfaceSize SetupFrame(const TString& title, const TSurfaceSize& content);
  TSurfaceSize WindowSizeForContent(const TSurfaceSize& content) const;
  // Sizes the client, centres the window on its parent (or the screen)
  // and shows it activated.
  void SetupWindow(const TSurfaceSize& clientSize, bool maximized);
  // Binds the place, the client size (as a point) and the maximised state
  // weakly and opens the window by them: a place off every monitor opens
  // centred and not maximised, a size below the minimum opens at the
  // default size.
  void BindWindowMetrics(const TSurfaceSize& defaultSize, TObservableBaseType<TPoint>* position,
                         TObservableBaseType<TPoint>* size, TObservableBaseType<bool>* maximized);
  // The client position and size into the bound values.
  void StoreWindowMetrics();

  // ---- the focus of the dialog's views
  virtual TFocusRootView* DefaultFocusView() { return nullptr; }
  virtual void TabOrder(TList<TFocusRootView*>& /*roots*/) {}

  void OnDestroy() override;
  void OnMinimize() override { StoreWindowMetrics(); }
  void OnMaximize() override { StoreWindowMetrics(); }

 private:
  THandler mCancelHandler;
  THandler mOkHandler;
  char16_t mCancelKey = u'c';
  char16_t mOkKey = 0;
  TKeyHandler mKeyHandler;
  TWeakPtr<TObservableBaseType<TPoint>> mPosition;
  TWeakPtr<TObservableBaseType<TPoint>> mSize;
  TWeakPtr<TObservableBaseType<bool>> mMaximized;
};

// The key is the one the main window's bindings give the "Global" command
// of the topic and name.
bool IsMainWindowKey(const TKeyboardKey& key, const TString& topic, const TString& name);
// Hands the key to the main window's bindings, in the scope of its focused
// view; their answer.
bool HandleKeyInMainWindow(const TKeyboardKey& key, int32_t released, bool repeat);

// The application's main window, or the innermost modal dialog in front
// of it; null without a main window.
TWindow* DefaultDialogParent();
// The window that shows the view, transient windows skipped to their
// parents; DefaultDialogParent when that window is hidden or the view is
// in no window.
TWindow* DialogParentOfView(const TView* view);
// The key of the code, alone or with Control: how dialogs take Escape,
// Return and Space.
bool IsPlainOrControlKey(const TKeyboardKey& key, int32_t code);
// Lets the dialog's native window go and the dialog leave its parent; a
// dialog that never had a native window leaves all the same.
void CloseDialogWindow(TWindow& dialog);
// The button row of dialogs: the children spread evenly, the margin on
// every side.
TPtr<THorizontalAligner> NewHorizontalAligner(int32_t margin);

}  // namespace velmora
