#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "X11TestSupport.h"
#include "gui/platform/graphport/GraphPortImpl.h"
#include "gui/platform/surface/ScopedUiScale.h"
#include "gui/platform/surface/Surface.h"
#include "platform/x11/X11Display.h"

// Last: the X headers define common words as macros.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace velmora {
namespace {

using WindowTest::TTestWindow;
using WindowTest::TWindowLog;
using X11Test::TX11Fixture;

class X11ScaleTest : public testing::Test, public TX11Fixture {
 protected:
  void SetUp() override {
    if (!HasDisplay()) GTEST_SKIP() << "no X display";
  }
  bool Logged(const std::string& line) const {
    return std::find(mLog.begin(), mLog.end(), line) != mLog.end();
  }
  // The window's place and size as the server has them.
  TRect ServerGeometry(const TWindow* window) const {
    XWindowAttributes attributes{};
    XGetWindowAttributes(XDisplay(), HandleOf(window), &attributes);
    const TPoint origin = ScreenOriginOf(window);
    return TRect{origin.mX, origin.mY, attributes.width, attributes.height};
  }

  TScopedUiScale mScale{2};
};

// The window lies in device pixels on the server; the toolkit sees logical
// ones: its place, its size, clicks and exposed parts, halved.
TEST_F(X11ScaleTest, TheServerHasDevicePixelsTheWindowLogicalOnes) {
  TTestWindow* main = Make("main", nullptr, kMainWindowKind);
  Impl(main).SetClientRect(TRect{50, 40, 150, 100});
  ShowAndWait(main);
  EXPECT_EQ(ServerGeometry(main), (TRect{100, 80, 300, 200}));
  EXPECT_EQ(main->ClientSize(), (TSurfaceSize{150, 100}));
  EXPECT_EQ(Impl(main).ClientPosition(), (TPoint{50, 40}));
  ASSERT_NE(main->Surface(), nullptr);
  EXPECT_EQ(main->Surface()->Size(), (TSurfaceSize{150, 100}));
  EXPECT_EQ(main->Surface()->DeviceSurface()->Size(), (TSurfaceSize{300, 200}));
  TakeLog();
  // Device (201, 101) of the window is logical (100, 50).
  Click(100 + 201, 80 + 101);
  ASSERT_TRUE(WaitUntil([&] { return Logged("main mouse 4 at 100,50"); }));
  EXPECT_TRUE(Logged("main mouse 1 at 100,50"));
  // A cover going away between logical pixels: the logical pixels it
  // touched are presented.
  ASSERT_TRUE(FlashCover(TRect{100 + 5, 80 + 7, 9, 3}));
  EXPECT_TRUE(WaitUntil([&] { return Logged("main presented 2,3,5,2"); }));
  // Resized by another client to an odd device size: the logical size
  // rounds down.
  TakeLog();
  XResizeWindow(XDisplay(), HandleOf(main), 201, 121);
  ASSERT_TRUE(WaitUntil([&] { return main->ClientSize() == TSurfaceSize{100, 60}; }));
}

// Through the real graph port: one logical pixel is a 2x2 block on the
// screen, and the block's neighbours stay untouched.
TEST_F(X11ScaleTest, ALogicalPixelIsATwoByTwoBlockOnTheScreen) {
  mpPlatform.reset();
  TX11WindowImpl::Install();
  TGraphPortImpl::CreateInstance();
  TTestWindow* main = Make("main", nullptr, kMainWindowKind);
  Impl(main).SetClientRect(TRect{20, 20, 60, 40});
  ShowAndWait(main);
  TSurface* surface = main->Surface();
  ASSERT_NE(surface, nullptr);
  ASSERT_EQ(surface->DeviceScale(), 2);
  ASSERT_TRUE(surface->Lock());
  surface->Fill(TColor{255, 255, 255});
  surface->FillRect(TRect{10, 10, 1, 1}, TColor{0, 0, 0}, 1.0f);
  surface->Unlock();
  TList<TRect> rects;
  rects.Append(TRect{0, 0, 60, 40});
  TGraphPort::Instance()->PresentDirtyRects(*main, rects);
  XSync(XDisplay(), False);
  const unsigned long white = WhitePixel(XDisplay(), DefaultScreen(XDisplay()));
  const unsigned long black = BlackPixel(XDisplay(), DefaultScreen(XDisplay()));
  EXPECT_EQ(WindowPixel(main, 19, 20), white);
  EXPECT_EQ(WindowPixel(main, 20, 20), black);
  EXPECT_EQ(WindowPixel(main, 21, 21), black);
  EXPECT_EQ(WindowPixel(main, 22, 21), white);
  EXPECT_EQ(WindowPixel(main, 21, 22), white);
  EXPECT_EQ(WindowPixel(main, 119, 79), white);
  mRoots.clear();
  TGraphPortImpl::DestroyInstance();
}

// What xrdb loaded is read from the server as it is now.
TEST_F(X11ScaleTest, TheServersDpiIsReadFromItsResourcesNow) {
  const std::string resources = "Xft.antialias:\t1\nXft.dpi:\t192\n";
  XChangeProperty(XDisplay(), Root(), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(resources.data()),
                  static_cast<int>(resources.size()));
  XSync(XDisplay(), False);
  const std::string text = X11::ResourceManagerText();
  XDeleteProperty(XDisplay(), Root(), XA_RESOURCE_MANAGER);
  XSync(XDisplay(), False);
  const std::string dpi = ResourceValue(text, "Xft.dpi");
  EXPECT_EQ(dpi, "192");
  EXPECT_EQ(ChooseUiScale(nullptr, dpi.c_str()), 2);
  EXPECT_EQ(X11::ResourceManagerText(), "");
}

}  // namespace
}  // namespace velmora
