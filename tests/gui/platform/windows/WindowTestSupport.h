#pragma once

#include <functional>
#include <string>
#include <vector>

#include "gui/platform/events/GuiPreferenceValues.h"
#include "gui/platform/events/InputEvents.h"
#include "gui/platform/windows/Window.h"

namespace velmora {

namespace WindowTest {

// What the windows of a test did, one line each.
using TWindowLog = std::vector<std::string>;

// A platform window of the tests' own: a native window that is there and
// shown until the test says otherwise.
class TTestWindowImpl : public TWindowImpl {
 public:
  bool HasHandle() const override { return mHandle; }
  void* NativeHandle() const override { return mHandle ? mpNativeHandle : nullptr; }
  bool IsVisible() const override { return mHandle && mShown; }
  bool HasSystemFocus() const override { return mHandle && mFocus; }
  bool IsModal() const override { return mHandle && mModal; }
  void Show(bool, bool) override { mShown = true; }
  void Hide() override {
    mShown = false;
    mModal = false;
  }
  void DestroyNativeWindow() override { mHandle = false; }
  TSurfaceSize ClientSize() const override { return mClientSize; }
  void SetClientSize(const TSurfaceSize& size) override { mClientSize = size; }
  void SetClientRect(const TRect& rect) override {
    mClientSize = TSurfaceSize{rect.mWidth, rect.mHeight};
    mPosition = TPoint{rect.mX, rect.mY};
  }
  TSurfaceSize MinimumClientSize() const override { return mMinimumClientSize; }
  void SetMinimumClientSize(const TSurfaceSize& size) override { mMinimumClientSize = size; }
  TPoint ClientPosition() const override { return mPosition; }
  void SetClientPosition(const TPoint& position) override { mPosition = position; }
  void CenterOnParent() override { mCentredOn = "parent"; }
  void CenterOnScreen() override { mCentredOn = "screen"; }
  float Alpha() const override { return mAlpha; }
  void SetAlpha(float alpha) override { mAlpha = alpha; }
  bool IsResizable() const override { return mResizable; }
  void SetResizable(bool resizable) override { mResizable = resizable; }
  bool HasSystemFrame() const override { return mSystemFrame; }
  void SetHasSystemFrame(bool hasFrame) override { mSystemFrame = hasFrame; }
  bool IsCloseEnabled() const override { return mCloseEnabled; }
  void SetCloseEnabled(bool enabled) override { mCloseEnabled = enabled; }
  bool IsMaximized() const override { return mMaximized; }
  bool IsMinimized() const override { return mMinimized; }
  void Maximize() override { mMaximized = true; }
  void Restore() override { mMaximized = mMinimized = false; }
  void Minimize() override { mMinimized = true; }
  void UpdateTitleText() override { ++mTitleUpdates; }
  // Runs the body given by RunNextModalLoop with the window modal.
  void RunModalLoop() override;

  TWindow* mpWindow = nullptr;
  bool mHandle = true;
  bool mShown = true;
  bool mFocus = false;
  bool mModal = false;
  TSurfaceSize mClientSize{40, 30};
  TSurfaceSize mMinimumClientSize;
  // What the window answers as its native handle; none unless a test sets
  // one.
  void* mpNativeHandle = nullptr;
  float mAlpha = 1.0f;
  TPoint mPosition;
  std::string mCentredOn;
  bool mResizable = true;
  bool mSystemFrame = true;
  bool mCloseEnabled = true;
  bool mMaximized = false;
  bool mMinimized = false;
  int mTitleUpdates = 0;
};

// What the next modal run on the tests' platform does while its window is
// modal: the input a user gives the dialog; the run then ends. Without a
// body a run returns at once.
void RunNextModalLoop(const std::function<void(TWindow& window)>& body);

// A window that writes its notifications as "<name> <what>".
class TTestWindow : public TWindow {
 public:
  TTestWindow(TWindowLog& log, std::string name, TWindow* parent, TWindowKind kind);

  TTestWindowImpl& Platform() const { return *static_cast<TTestWindowImpl*>(Impl()); }

  bool AllowsClosing() override { return mAllowsClosing; }
  bool QueryClose(bool quitting) override;
  void OnDestroy() override { Note("destroyed"); }
  void OnClientResized() override { Note("resized"); }
  void OnChildWindowAdded(TWindow*) override { Note("child added"); }
  void OnChildWindowRemoved(TWindow*) override { Note("child removed"); }
  void OnAppActivated() override { Note("activated"); }
  void OnAppDeactivated() override { Note("deactivated"); }
  TList<TRect> Paint() override;
  void InvalidateAll() override { Note("invalidated"); }
  void OnClipboardChanged() override { Note("clipboard"); }
  void OnHardwareDevicesChanged() override { Note("hardware"); }
  void OnKeyboardEvent(const TKeyboardEvent& event) override;
  void OnMouseEvent(const TMouseEvent& event) override;
  void OnMouseEventOutside(const TMouseEvent& event) override;

  void Note(const std::string& what) { mLog.push_back(mName + " " + what); }

  TWindowLog& mLog;
  std::string mName;
  // What the window draws into its surface when it paints.
  std::function<void(TSurface&)> mDraw;
  bool mAllowsClosing = true;
  bool mAgreesToClose = true;
};

// The platform a window test runs on: platform windows, a graph port of
// memory surfaces, a cursor, GUI preferences and the application's main
// window, all for the calling instance.
class TTestWindowPlatform : public TGraphPort, public TCursor, public TGuiPreferenceValues {
 public:
  explicit TTestWindowPlatform(TWindowLog& log);
  ~TTestWindowPlatform() override;

  TPtr<TSurface> CreateWindowSurface(TWindow& window, const TSurfaceSize& size) override;
  void PresentDirtyRects(TWindow& window, const TList<TRect>& rects) override;
  int32_t CurrentCursor() const override { return mCursor; }
  void SetCursor(int32_t cursorId) override { mCursor = cursorId; }
  TPoint MousePosition() const override { return mMousePosition; }
  void SetMousePosition(const TPoint& position) override {
    if (!mRefusesWarps) mMousePosition = position;
  }
  bool IsButtonDown(TMouseButton button) const override { return mButtonsDown & (1 << button); }
  bool UseRightSideModifiersAsMappableKeys() const override { return false; }
  bool VisualEffects() const override { return mVisualEffects; }
  int MaxFrameRate() const override { return mMaxFrameRate; }

  // The next platform window fails to be made.
  static void FailNextPlatformWindow();

  // "<window name> presented <x> <y> <width> <height>" per rectangle.
  TWindowLog& mLog;
  bool mMakesSurfaces = true;
  int mButtonsDown = 0;
  int32_t mCursor = -1;
  // Screen coordinates; warps move it unless the server refuses them.
  TPoint mMousePosition;
  bool mRefusesWarps = false;
  bool mVisualEffects = true;
  int mMaxFrameRate = 0;
  TWindow* mpMainWindow = nullptr;
  bool mQuits = false;
};

}  // namespace WindowTest

}  // namespace velmora
