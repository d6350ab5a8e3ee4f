/*
 * Checks the X11 side of the graph port against a live display by reading the window's pixels
 * back. The fixture opens its own connection, maps a small window and hands it to the platform
 * window class before the port is created, so what the port presents lands where the test can
 * look. A marker colour laid down by the server shows which pixels were left alone. One test works
 * without the fixture and points DISPLAY at a server that does not exist.
 */
#include <gtest/gtest.h>
#include <poll.h>

#include <cstdlib>
#include <string>

#include "foundation/text/Exceptions.h"

#include "foundation/system/TestPluginInstance.h"
#include "gui/platform/graphport/DirtyRects.h"
#include "gui/platform/graphport/GraphPortImpl.h"
#include "gui/platform/graphport/x11/XWindowImpl.h"
#include "gui/platform/windows/GraphPortPrefs.h"
#include "gui/platform/windows/Window.h"

// Last: the X headers define common words as macros.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace velmora {

namespace {

constexpr int kWidth = 96;
constexpr int kHeight = 64;

// Waits for an event of the type on the window, at most two seconds.
bool WaitForEvent(Display* display, Window window, int type) {
  XEvent event;
  // 200 rounds of 10 milliseconds make the two seconds. The queue is emptied before each wait,
  // because events that Xlib has already read no longer wake poll. Events of other kinds are
  // dropped on the way.
  for (int round = 0; round < 200; ++round) {
    while (XPending(display)) {
      XNextEvent(display, &event);
      if (event.type == type && event.xany.window == window) return true;
    }
    pollfd descriptor{ConnectionNumber(display), POLLIN, 0};
    poll(&descriptor, 1, 10);
  }
  return false;
}

class X11GraphPortTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    mpDisplay = XOpenDisplay(nullptr);
    ASSERT_NE(mpDisplay, nullptr);
    const int screen = DefaultScreen(mpDisplay);
    mWindow = XCreateSimpleWindow(mpDisplay, RootWindow(mpDisplay, screen), 0, 0, kWidth, kHeight,
                                  0, 0, 0);
    // Selected before mapping, or the MapNotify awaited below would not be delivered.
    XSelectInput(mpDisplay, mWindow, StructureNotifyMask);
    XMapWindow(mpDisplay, mWindow);
    // Presenting and reading back need a window that is really on the screen, and mapping is only
    // a request until this event arrives.
    ASSERT_TRUE(WaitForEvent(mpDisplay, mWindow, MapNotify));
    // Has to come before a TWindow is built, since it tells the platform class which X window to
    // use.
    X11Test::TXWindowImpl::Use(mWindow, TSurfaceSize{kWidth, kHeight});
    TGraphPortImpl::CreateInstance();
  }
  void TearDown() override {
    X11Test::TXWindowImpl::StopUsing();
    TGraphPortImpl::DestroyInstance();
    // The display is null when SetUp was skipped or could not open it. Otherwise the port is
    // already gone here, so nothing presents to the window being destroyed.
    if (mpDisplay) {
      XDestroyWindow(mpDisplay, mWindow);
      XCloseDisplay(mpDisplay);
    }
  }
  // The window filled with the marker colour by the server itself.
  void FillWithMarker(unsigned long pixel) {
    XSetWindowBackground(mpDisplay, mWindow, pixel);
    XClearWindow(mpDisplay, mWindow);
    // The port is not given this connection, and requests on different connections have no fixed
    // order. Waiting for the server makes sure that the marker is down before the port draws.
    XSync(mpDisplay, False);
  }

  TTestPluginInstance mInstance;
  Display* mpDisplay = nullptr;
  Window mWindow = 0;
};

TEST_F(X11GraphPortTest, PresentsOnlyTheMergedDirtyRectangles) {
  for (const bool compatibility : {true, false}) {
    TGraphPortPrefs prefs(TPoint{800, 600});
    // Set before the window and its surface are created, so that both use the chosen transfer:
    // plain when true, shared memory when false.
    prefs.mCompatibilityBlitMode = compatibility;
    TPtr<TWindow> window(new TWindow(nullptr, kMainWindowKind));
    window->RecreateSurface();
    TSurface* surface = window->Surface();
    ASSERT_NE(surface, nullptr);
    const unsigned long marker = 0x1234;
    FillWithMarker(marker);
    ASSERT_TRUE(surface->Lock());
    // The whole surface turns white, but only the dirty rectangles may reach the window;
    // everywhere else the marker must remain.
    surface->Fill(TColor{255, 255, 255});
    surface->Unlock();
    TList<TRect> rects;
    TDirtyScanlines merged(TRect{0, 0, kWidth, kHeight});
    for (int index = 0; index < 50; ++index) {
      // The rectangles stay inside the window: x is at most 91 and y at most 55. Even indexes fall
      // into the upper band and odd ones 36 rows lower, for example 0,0 for index 0 and 7,49 for
      // index 1.
      const TRect rect{(index * 7) % (kWidth - 4), (index * 13) % 20 + (index % 2) * 36, 3, 2};
      rects.Append(rect);
      merged.AddRect(rect);
    }
    TGraphPort::Instance()->PresentDirtyRects(*window, rects);
    TList<TRect> expected;
    merged.GetRects(expected);
    // Read over the test's own connection right after presenting, so the port must have got its
    // drawing to the server by the time it returns.
    XImage* image = XGetImage(mpDisplay, mWindow, 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    const unsigned long white = WhitePixel(mpDisplay, DefaultScreen(mpDisplay));
    int wrong = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        bool inside = false;
        for (int index = 0; index < expected.Count(); ++index) {
          const TRect& r = expected[index];
          inside |= x >= r.mX && x < r.mX + r.mWidth && y >= r.mY && y < r.mY + r.mHeight;
        }
        // Counts mistakes both ways: white outside the merged rectangles and marker left inside
        // them.
        wrong += XGetPixel(image, x, y) != (inside ? white : marker);
      }
    }
    XDestroyImage(image);
    EXPECT_EQ(wrong, 0) << (compatibility ? "plain transfer" : "shared memory");
    // The rows between the two bands stay clear, so merging into a single rectangle would mean
    // that too much was presented.
    EXPECT_GT(expected.Count(), 1);
  }
}

TEST_F(X11GraphPortTest, SurfacesTakeTheDisplaysFormat) {
  const int depth = DefaultDepth(mpDisplay, DefaultScreen(mpDisplay));
  const TPtr<TSurface> surface = TGraphPort::Instance()->CreateOffscreenSurface(TSurfaceSize{4, 4});
  ASSERT_NE(surface, nullptr);
  // Depths other than 24 and 16 get 5-5-5 surfaces.
  EXPECT_EQ(surface->BitsPerPixel(), depth == 24 ? 32 : 16);
  // A size that cannot be created gives null instead of an exception.
  EXPECT_EQ(TGraphPort::Instance()->CreateOffscreenSurface(TSurfaceSize{40000, 4}), nullptr);
}

TEST_F(X11GraphPortTest, BlitsOneRectangleToAPlace) {
  TPtr<TWindow> window(new TWindow(nullptr, kMainWindowKind));
  const TPtr<TSurface> surface =
      TGraphPort::Instance()->CreateLockedOffscreenSurface(TSurfaceSize{8, 8}, {});
  surface->Fill(TColor{255, 255, 255});
  surface->Unlock();
  FillWithMarker(BlackPixel(mpDisplay, DefaultScreen(mpDisplay)));
  TGraphPort::Instance()->BlitSurfaceToWindow(*window, TPoint{20, 10}, *surface, TRect{2, 2, 4, 3});
  XImage* image = XGetImage(mpDisplay, mWindow, 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
  ASSERT_NE(image, nullptr);
  const unsigned long white = WhitePixel(mpDisplay, DefaultScreen(mpDisplay));
  int whiteCount = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) whiteCount += XGetPixel(image, x, y) == white;
  }
  EXPECT_EQ(XGetPixel(image, 20, 10), white);
  EXPECT_EQ(XGetPixel(image, 23, 12), white);
  // The 4 x 3 source part covers x 20 to 23 and y 10 to 12. Two opposite corners fix its place,
  // and the count of 12 rules out white anywhere else.
  EXPECT_EQ(whiteCount, 12);
  XDestroyImage(image);
}

TEST_F(X11GraphPortTest, WorkAreaComesFromTheRootWindow) {
  const Atom workArea = XInternAtom(mpDisplay, "_NET_WORKAREA", False);
  // Xlib takes format 32 property data as C longs, even where a long has 64 bits.
  const long values[4] = {0, 0, 1024, 738};
  XChangeProperty(mpDisplay, DefaultRootWindow(mpDisplay), workArea, XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(values), 4);
  XSync(mpDisplay, False);
  EXPECT_EQ(DesktopWorkArea(), (TRect{0, 0, 1024, 738}));
  EXPECT_EQ(MonitorWorkAreaAt(TPoint{0, 0}), (TRect{0, 0, 1024, 738}));
  // Matches 95 percent of the work area rounded down: 972.8 becomes 972 and 701.1 becomes 701.
  EXPECT_EQ(DefaultWindowClientSize(), (TPoint{972, 701}));
  XDeleteProperty(mpDisplay, DefaultRootWindow(mpDisplay), workArea);
  XSync(mpDisplay, False);
  // Without the property the work area falls back to the whole screen.
  EXPECT_EQ(DesktopWorkArea(), (TRect{0, 0, 1024, 768}));
  // A point outside the screen still gets a monitor and not an empty rectangle.
  const TRect monitor = MonitorRectAt(TPoint{5000, 5000});
  EXPECT_EQ(monitor, (TRect{0, 0, 1024, 768}));
}

// Restores an environment variable when it goes.
class TScopedEnvironment {
 public:
  TScopedEnvironment(const char* name, const char* value) : mName(name) {
    if (const char* old = std::getenv(name)) {
      // Copied, because the pointer from getenv may go stale once setenv changes the variable. The
      // name is kept only as a pointer and must outlive the object, as a literal does.
      mOld = old;
      mHadOld = true;
    }
    setenv(name, value, 1);
  }
  ~TScopedEnvironment() {
    if (mHadOld) {
      setenv(mName, mOld.c_str(), 1);
    } else {
      unsetenv(mName);
    }
  }

 private:
  const char* mName;
  std::string mOld;
  // Tells a variable that was set to an empty text from one that was not set at all.
  bool mHadOld = false;
};

TEST(X11HeadlessTest, WithoutADisplayOnlyTheGraphPortFails) {
  TTestPluginInstance instance;
  const TScopedEnvironment display("DISPLAY", ":987654");
  // Stays empty if nothing is thrown, and then the search below fails the test.
  std::string text;
  try {
    TGraphPortImpl::CreateInstance();
  } catch (const TReadableException& exception) {
    text = exception.Message().CString(kStringEncodingUtf8);
  }
  EXPECT_EQ(text.find("The X11 display failed to open (:987654)."), 0u) << text;
  EXPECT_NE(text.find("needs an X11 display to show its editor."), std::string::npos);
  // The failed creation leaves no half-built port behind. The queries that follow work without
  // one: rectangles come back empty and the colour comes back unchanged.
  EXPECT_EQ(TGraphPort::Instance(), nullptr);
  EXPECT_EQ(DesktopWorkArea(), TRect{});
  EXPECT_EQ(MonitorRectAt(TPoint{0, 0}), TRect{});
  EXPECT_EQ(ChooseSystemColor(TColor{1, 2, 3}), (TColor{1, 2, 3}));
}

}  // namespace

}  // namespace velmora
