#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/nodes/DocumentNode.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinTestSupport.h"
#include "gui/views/Control.h"
#include "gui/views/ViewTestSupport.h"
#include "support/AllocationCounter.h"

namespace velmora {

namespace ControlsTest {

// A control that logs like a probe and notes its enabled changes.
class TProbeControl : public ViewsTest::TProbe<TControl> {
 public:
  using TProbe::TProbe;
  void OnEnabledChanged() override { Note(IsEnabled() ? "enabled" : "disabled"); }
  void OnOverlayViewChanged() override { Note("overlay changed"); }
};

// The font engine of the instance while it lives, so that captions measure
// and draw as on screen.
class TScopedFonts {
 public:
  TScopedFonts() { TFontEngine::CreateInstance(); }
  ~TScopedFonts() { TFontEngine::DestroyInstance(); }
  TScopedFonts(const TScopedFonts&) = delete;
  TScopedFonts& operator=(const TScopedFonts&) = delete;
};

// A view window of 200 x 100 with a probe main frame, on a graph port that
// decodes the skin's generated images from the program's resource folder,
// with the default theme and skin. The capture and the clock are reset
// afterwards.
class ControlsFixture : public testing::Test {
 protected:
  ControlsFixture() {
    mpWindow = mRig.Window(kFrameWindowKind);
    mpWindow->Impl()->SetClientSize(TSurfaceSize{200, 100});
    mpFrame = mRig.FrameIn(*mpWindow);
    mRig.TakeViewLog();
  }
  ~ControlsFixture() override {
    ReleaseMouseCapture(0, 0, 0);
    TGuiEventTarget::SetClock(nullptr);
  }
  static void SetUpTestSuite() {
    RegisterDocumentCoreClasses();
    RegisterSkinColorsUpgrades();
  }
  static void TearDownTestSuite() { UnregisterDocumentCoreClasses(); }

  // A mouse event routed through the main frame, with the hover pass the
  // mouse handler makes before it.
  bool Mouse(int32_t x, int32_t y, TMouseAction kind, int32_t flags = 0) {
    mpFrame->UpdateMouseOver(x, y, flags);
    return mpFrame->HandleMouseEvent(x, y, kind, flags);
  }
  // A press and release of the button in the view's middle.
  void ClickCentre(const TView& view, bool right = false) {
    const TRect rect = view.AbsoluteRect();
    const int32_t x = rect.mX + rect.mWidth / 2;
    const int32_t y = rect.mY + rect.mHeight / 2;
    Mouse(x, y, right ? kMouseRightDown : kMouseLeftDown,
          right ? kMouseFlagRightHeld : kMouseFlagLeftHeld);
    Mouse(x, y, right ? kMouseRightUp : kMouseLeftUp, 0);
  }
  // What `change` invalidates alone: the window is painted first.
  template <typename TChange>
  std::vector<TRect> DirtyAfter(TChange change) {
    mRig.Draw(mpWindow.Get());
    EXPECT_TRUE(mpFrame->DirtyRects().IsEmpty());
    change();
    std::vector<TRect> rects;
    for (const TRect& rect : mpFrame->DirtyRects()) rects.push_back(rect);
    return rects;
  }
  // After a paint, a refresh pass with nothing changed allocates and
  // invalidates nothing.
  void ExpectIdleRefreshPass() {
    mpFrame->RefreshRecursive();
    mRig.Draw(mpWindow.Get());
    const uint64_t before = AllocationCounter::Count();
    mpFrame->RefreshRecursive();
    EXPECT_EQ(AllocationCounter::Count(), before);
    EXPECT_TRUE(mpFrame->DirtyRects().IsEmpty());
  }
  // Places the view in the frame.
  template <typename T>
  TPtr<T> Place(const TPtr<T>& view, const TRect& rect) {
    view->SetPosition(rect.mX, rect.mY);
    view->SetSize(rect.mWidth, rect.mHeight);
    mpFrame->AddChild(view);
    return view;
  }

  ViewsTest::TViewsRig mRig;
  SkinRig::TImageFilePort mPort;
  ViewsTest::TScopedSkin mSkin;
  TPtr<TViewWindow> mpWindow;
  TPtr<ViewsTest::TTestMainFrame> mpFrame;
};

}  // namespace ControlsTest

}  // namespace velmora
