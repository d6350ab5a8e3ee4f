#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/system/Colour.h"
#include "gui/platform/surface/MemorySurface.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/support/ViewRig.h"
#include "gui/views/MainFrameView.h"
#include "gui/views/ViewWindow.h"

namespace velmora {

namespace ViewsTest {

using TLog = std::vector<std::string>;

// The centre of the view in its window's pixels.
inline TPoint CentreOf(const TView& view) {
  const TRect rect = view.AbsoluteRect();
  return TPoint{rect.mX + rect.mWidth / 2, rect.mY + rect.mHeight / 2};
}

// The views of a type below the view, depth first.
template <typename T>
void CollectViews(TView& view, std::vector<T*>& found) {
  if (auto* typed = dynamic_cast<T*>(&view)) found.push_back(typed);
  for (const TPtr<TView>& child : view.Children()) CollectViews(*child, found);
}

template <typename T>
std::vector<T*> ViewsOf(TView& view) {
  std::vector<T*> found;
  CollectViews(view, found);
  return found;
}

// What a probe answers and how it draws.
struct TProbeSetup {
  bool mHandles = false;
  bool mWantsCapture = false;
  bool mAcceptsDrop = false;
  bool mOpaque = false;
  bool mHasColor = false;
  TColor mColor;
};

// A view that writes its hooks and handler calls to a log as
// "<name> <what>" and fills its rectangle with its colour.
template <typename TBase>
class TProbe : public TBase {
 public:
  TProbe(TLog& log, std::string name) : mLog(log), mName(std::move(name)) {}

  void Note(const std::string& what) { mLog.push_back(mName + " " + what); }
  static std::string At(int32_t x, int32_t y) {
    return std::to_string(x) + "," + std::to_string(y);
  }

  void OnAddedToParent() override { Note("added"); }
  void OnRemovedFromParent() override { Note("removed"); }
  void OnChildAdded(TView* child) override { Note("child added " + NameOf(child)); }
  void OnChildRemoved(TView* child) override { Note("child removed " + NameOf(child)); }
  void OnTimer() override { Note("timer"); }
  void Draw(TSurface& surface) override {
    Note("draw");
    if (mSetup.mHasColor) surface.FillRect(this->AbsoluteRect(), mSetup.mColor, 1.0f);
  }
  bool IsOpaqueInRect(const TRect& rect) const override {
    return mSetup.mOpaque || TBase::IsOpaqueInRect(rect);
  }
  bool WantsMouseCapture(int32_t x, int32_t y, int32_t flags) override {
    return mSetup.mWantsCapture || TBase::WantsMouseCapture(x, y, flags);
  }
  void OnCaptureEnded(int32_t x, int32_t y, int32_t) override { Note("capture ended " + At(x, y)); }
  bool CanAcceptDrop(int32_t, int32_t, TDragContent*, int32_t) override {
    return mSetup.mAcceptsDrop;
  }
  bool OnMouseDown(int32_t x, int32_t y, int32_t flags) override {
    Note("down " + At(x, y) + Flags(flags));
    return TBase::OnMouseDown(x, y, flags) || mSetup.mHandles;
  }
  bool OnMouseUp(int32_t x, int32_t y, int32_t flags) override {
    Note("up " + At(x, y) + Flags(flags));
    return TBase::OnMouseUp(x, y, flags) || mSetup.mHandles;
  }
  bool OnMouseDrag(int32_t x, int32_t y, int32_t) override {
    Note("drag " + At(x, y));
    return mSetup.mHandles;
  }
  bool OnMouseMove(int32_t x, int32_t y, int32_t) override {
    Note("move " + At(x, y));
    return mSetup.mHandles;
  }
  bool OnMouseWheelUp(int32_t x, int32_t y, int32_t) override {
    Note("wheel " + At(x, y));
    return mSetup.mHandles;
  }
  bool OnKeyboardEvent(const TKeyboardKey& key, int32_t released, bool repeat) override {
    Note("key " + std::to_string(key.KeyCode()) + (released ? " up" : " down"));
    return TBase::OnKeyboardEvent(key, released, repeat) || mSetup.mHandles;
  }

  static std::string NameOf(TView* view) {
    auto* probe = dynamic_cast<TProbe*>(view);
    return probe ? probe->mName : "?";
  }
  static std::string Flags(int32_t flags) {
    return flags ? " flags " + std::to_string(flags) : std::string();
  }

  TLog& mLog;
  std::string mName;
  TProbeSetup mSetup;
};

using TProbeView = TProbe<TView>;
using TProbeRoot = TProbe<TFocusRootView>;

// A main frame whose tab order the test sets.
class TTestMainFrame : public TProbe<TMainFrameView> {
 public:
  using TProbe::TProbe;
  void TabOrder(TList<TFocusRootView*>& roots) override { roots = mTabOrder; }
  TList<TFocusRootView*> mTabOrder;
};

// The view rig with helpers to build trees of probes.
class TViewsRig : public ViewTest::TViewRig {
 public:
  template <typename T = TProbeView>
  TPtr<T> Add(TView* parent, const std::string& name, const TRect& rect) {
    TPtr<T> view(new T(mViewLog, name));
    view->SetPosition(rect.mX, rect.mY);
    view->SetSize(rect.mWidth, rect.mHeight);
    if (parent) parent->AddChild(view);
    return view;
  }
  TPtr<TTestMainFrame> MainFrame(int32_t width, int32_t height) {
    TPtr<TTestMainFrame> frame(new TTestMainFrame(mViewLog, "frame"));
    frame->SetSize(width, height);
    return frame;
  }
  // A view window of the rig's platform.
  TPtr<TViewWindow> Window(TWindowKind kind = kMainWindowKind, TWindow* parent = nullptr) {
    TPtr<TViewWindow> window(new TViewWindow(parent, kind));
    if (!parent) mRoots.emplace_back(window.Get());
    return window;
  }
  // A main frame installed in the window, sized to its client area.
  TPtr<TTestMainFrame> FrameIn(TViewWindow& window) {
    TPtr<TTestMainFrame> frame(new TTestMainFrame(mViewLog, "frame"));
    window.SetMainFrameView(frame);
    return frame;
  }
  TLog TakeViewLog() {
    TLog log;
    log.swap(mViewLog);
    return log;
  }

  TLog mViewLog;
};

// Whether the theme names a texture set: without one ("None") faces are
// drawn flat and no texture bitmap is loaded.
enum class TSkinTextures { kDefault, kNone };

// The instance's theme and skin while it lives; `theme` sets colours of the
// theme before the skin is made from it.
class TScopedSkin {
 public:
  explicit TScopedSkin(TSkinTextures textures = TSkinTextures::kDefault,
                       const std::function<void(TSkinColors&)>& theme = {}) {
    TSkinColors* colors = TSkinColors::Create(false);
    if (textures == TSkinTextures::kNone) colors->TextureSet() = TString(u"None");
    if (theme) theme(*colors);
    TSkin::CreateInstance(false);
  }
  ~TScopedSkin() {
    TSkin::DestroyInstance();
    TSkinColors::Destroy();
  }
  TScopedSkin(const TScopedSkin&) = delete;
  TScopedSkin& operator=(const TScopedSkin&) = delete;
};

// Paints the main frame's dirty rectangles into a fresh surface.
inline TList<TRect> PaintInto(TMainFrameView& frame, TMemorySurface& surface) {
  TList<TRect> painted;
  surface.Lock();
  frame.DrawDirtyRects(painted, surface);
  surface.Unlock();
  return painted;
}

// A file name no earlier call of this process gave: bitmap failures are
// remembered by path for the whole process, so a test run again
// (--gtest_repeat) needs paths of its own to see a first failure again.
inline std::string FreshFileName(const std::string& stem, const std::string& extension) {
  static int sCount = 0;
  return stem + "-" + std::to_string(++sCount) + extension;
}

}  // namespace ViewsTest

}  // namespace velmora
