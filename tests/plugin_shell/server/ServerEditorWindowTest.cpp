#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "foundation/product/Product.h"
#include "hosting/bridge/RemoteAudioPlugin.h"
#include "hosting/bridge/RemoteAudioPluginEditor.h"
#include "hosting/plugin/AudioPluginHostPrefs.h"
#include "hosting/support/EditorGuiStandIn.h"
#include "hosting/vst/VstTestSupport.h"
#include "support/TestText.h"

// Last: the X headers define common words as macros.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace velmora {

namespace {

using VelmoraTest::Text;

std::atomic<uint64_t> sNow{1000};
uint64_t TestClock() { return sNow.load(); }

// The equalizer bridged to the real server program, with its own editor,
// and a top-level window of the test's own X connection as the client's
// main window; that connection also reads the server's window and plays the
// user through XTest. Skips without a display.
class ServerEditorWindowTest : public VelmoraTest::TVstTest {
 protected:
  ServerEditorWindowTest() {
    SetBridgeServerProgramOverride(Text(VELMORA_PLUGIN_SERVER));
    SetBridgeClock(&TestClock);
    BridgeHostingModuleInit();
    TAudioPluginHostPrefs::Create(false);
    TAudioPluginHostPrefs::Instance()->mBridgePluginsWithSameArchitecture = true;
    mpDisplay = XOpenDisplay(nullptr);
    if (!mpDisplay) {
      return;
    }
    mParent =
        XCreateSimpleWindow(mpDisplay, DefaultRootWindow(mpDisplay), 30, 40, 400, 300, 0, 0, 0);
    XMapWindow(mpDisplay, mParent);
    XSync(mpDisplay, False);
  }
  ~ServerEditorWindowTest() override {
    if (mpPlugin) {
      mpPlugin->Unload();
      mpPlugin = TPtr<TRemoteAudioPlugin>();
    }
    RunGuiCommands();
    if (mpDisplay) {
      XDestroyWindow(mpDisplay, mParent);
      XCloseDisplay(mpDisplay);
    }
    TAudioPluginHostPrefs::Destroy();
    BridgeHostingModuleExit();
    SetBridgeClock(nullptr);
    SetBridgeServerProgramOverride(TString());
  }

  void SetUp() override {
    if (!mpDisplay) {
      GTEST_SKIP() << "no display";
    }
    TPtr<TAudioPlugin> plugin = TAudioPluginHost::Instance()
                                    ->ArchitectureHost(kPluginArchitectureVst)
                                    ->CreatePlugin(Text(VelmoraTest::kEqualizerPlugin));
    mpPlugin = TPtr<TRemoteAudioPlugin>(dynamic_cast<TRemoteAudioPlugin*>(plugin.Get()));
    ASSERT_TRUE(mpPlugin);
    ASSERT_TRUE(mpPlugin->Load(Text(VelmoraTest::kEqualizerPlugin), TString(), nullptr, 1, 48000,
                               kBridgeMaxFrames));
    ASSERT_TRUE(mpPlugin->HasEditor());
  }

  TRemoteAudioPluginEditor& Editor() {
    return *dynamic_cast<TRemoteAudioPluginEditor*>(mpPlugin->Editor());
  }
  void Open() { Editor().OpenEditor(mPosition, reinterpret_cast<void*>(uintptr_t(mParent))); }
  unsigned long ServerWindow() {
    return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(Editor().WindowHandle()));
  }

  // Idle calls of the client's GUI, each one 20 ms of the bridge's clock
  // later, until the condition holds: the server handles its window's
  // events in them, and the X server has queued ours for it already.
  bool IdleUntil(const std::function<bool()>& condition) {
    for (int round = 0; round < 200; ++round) {
      RunGuiCommands();
      if (condition()) {
        return true;
      }
      sNow += 20;
      mpPlugin->Idle();
    }
    return condition();
  }

  struct TGeometry {
    int mX = 0;
    int mY = 0;
    int mWidth = 0;
    int mHeight = 0;
  };
  // The window's client area on the screen; all zero when it is gone.
  TGeometry Geometry(unsigned long window) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(mpDisplay, window, &attributes)) {
      return {};
    }
    Window child = 0;
    TGeometry geometry;
    XTranslateCoordinates(mpDisplay, window, DefaultRootWindow(mpDisplay), 0, 0, &geometry.mX,
                          &geometry.mY, &child);
    geometry.mWidth = attributes.width;
    geometry.mHeight = attributes.height;
    return geometry;
  }
  bool Exists(unsigned long window) {
    int (*previous)(Display*, XErrorEvent*) =
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    XWindowAttributes attributes;
    const bool exists = XGetWindowAttributes(mpDisplay, window, &attributes) != 0;
    XSync(mpDisplay, False);
    XSetErrorHandler(previous);
    return exists;
  }
  std::string ClassOf(unsigned long window) {
    XClassHint hint{};
    if (!XGetClassHint(mpDisplay, window, &hint)) {
      return "";
    }
    const std::string name = hint.res_class ? hint.res_class : "";
    XFree(hint.res_name);
    XFree(hint.res_class);
    return name;
  }
  std::string Title(unsigned long window) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(mpDisplay, window, XInternAtom(mpDisplay, "_NET_WM_NAME", False), 0, 1024,
                       False, XInternAtom(mpDisplay, "UTF8_STRING", False), &type, &format, &count,
                       &left, &data);
    const std::string title = data ? reinterpret_cast<const char*>(data) : "";
    if (data) {
      XFree(data);
    }
    return title;
  }
  unsigned long TransientFor(unsigned long window) {
    Window owner = 0;
    return XGetTransientForHint(mpDisplay, window, &owner) ? owner : 0;
  }
  void Click(int x, int y) {
    XTestFakeMotionEvent(mpDisplay, DefaultScreen(mpDisplay), x, y, CurrentTime);
    XTestFakeButtonEvent(mpDisplay, 1, True, CurrentTime);
    XTestFakeButtonEvent(mpDisplay, 1, False, CurrentTime);
    XSync(mpDisplay, False);
  }

  VelmoraTest::TEditorGuiStandIn mGui;
  TPluginWindowPositionObservable mPosition;
  Display* mpDisplay = nullptr;
  unsigned long mParent = 0;
  TPtr<TRemoteAudioPlugin> mpPlugin;
};

TEST_F(ServerEditorWindowTest, TheServerShowsTheEditorInAWindowOwnedByTheClientsAndStoresItsPlace) {
  Open();
  // Open when the opening call returned, with the server's window.
  ASSERT_TRUE(Editor().IsOpen());
  const unsigned long window = ServerWindow();
  ASSERT_NE(window, 0u);
  EXPECT_EQ(ClassOf(window), std::string(ProductString().CString()) + " Plugin Server PlugWindow");
  EXPECT_EQ(TransientFor(window), mParent);
  // Named as the client names a bridged plug-in's window.
  EXPECT_EQ(Title(window), "DISTRHO: 3BandEQ-vst (\u279C64bit)");
  // The equalizer's 392 x 372 with the status bar below, centred on the
  // 1280 x 1024 screen without a window manager.
  const TGeometry placed = Geometry(window);
  EXPECT_EQ(placed.mWidth, 392);
  EXPECT_EQ(placed.mHeight, 392);
  EXPECT_EQ(placed.mX, (1280 - 392) / 2);
  EXPECT_EQ(placed.mY, (1024 - 392) / 2);
  // With keyboard access off, its keys are the application's.
  EXPECT_EQ(mGui.mKeyboardWindows, std::vector<unsigned long>{window});

  Editor().CloseEditor();
  EXPECT_FALSE(Editor().IsOpen());
  EXPECT_FALSE(Exists(window));
  EXPECT_EQ(mPosition.Value(), (TPluginWindowPosition{placed.mX, placed.mY}));
  EXPECT_TRUE(mGui.mKeyboardWindows.empty());

  // Opened again where it was moved to.
  mPosition.SetValue({100, 120});
  Open();
  ASSERT_TRUE(Editor().IsOpen());
  const TGeometry moved = Geometry(ServerWindow());
  EXPECT_EQ(moved.mX, 100);
  EXPECT_EQ(moved.mY, 120);
}

TEST_F(ServerEditorWindowTest, ClicksAndTheKeyboardBoxInTheServersWindowReachTheClient) {
  Open();
  ASSERT_TRUE(Editor().IsOpen());
  const TGeometry area = Geometry(ServerWindow());
  const VelmoraTest::TListBangCount clicks(mpPlugin->EditorClickedObservable());
  Click(area.mX + area.mWidth / 2, area.mY + area.mHeight / 3);
  EXPECT_TRUE(IdleUntil([&] { return clicks.mCount == 1; }));

  // "Enable Keyboard" in the bar below the plug-in: the client's preference
  // follows and the window leaves the keyboard handler.
  Click(area.mX + 4 + 8, area.mY + area.mHeight - 20 + 2 + 8);
  EXPECT_TRUE(IdleUntil([&] { return mGui.mKeyboardAccess.Value(); }));
  EXPECT_TRUE(mGui.mKeyboardWindows.empty());
  EXPECT_EQ(clicks.mCount, 1);  // the bar is not the plug-in's
  // Switched off here: the server's box follows, so a click on it switches
  // it on again.
  mGui.mKeyboardAccess.SetValue(false);
  EXPECT_EQ(mGui.mKeyboardWindows, std::vector<unsigned long>{ServerWindow()});
  Click(area.mX + 4 + 8, area.mY + area.mHeight - 20 + 2 + 8);
  EXPECT_TRUE(IdleUntil([&] { return mGui.mKeyboardAccess.Value(); }));
}

TEST_F(ServerEditorWindowTest, TheUserClosingTheServersWindowClosesTheEditorAtItsPlace) {
  mPosition.SetValue({200, 150});
  Open();
  ASSERT_TRUE(Editor().IsOpen());
  const unsigned long window = ServerWindow();
  const VelmoraTest::TListBangCount changes(Editor().OpenedOrClosedObservable());
  // The window manager's close request, as a close button sends it.
  XEvent close{};
  close.xclient.type = ClientMessage;
  close.xclient.window = window;
  close.xclient.message_type = XInternAtom(mpDisplay, "WM_PROTOCOLS", False);
  close.xclient.format = 32;
  close.xclient.data.l[0] = long(XInternAtom(mpDisplay, "WM_DELETE_WINDOW", False));
  close.xclient.data.l[1] = CurrentTime;
  XSendEvent(mpDisplay, window, False, NoEventMask, &close);
  XSync(mpDisplay, False);
  ASSERT_TRUE(IdleUntil([&] { return !Editor().IsOpen(); }));
  EXPECT_EQ(changes.mCount, 1);
  EXPECT_EQ(mPosition.Value(), (TPluginWindowPosition{200, 150}));
  EXPECT_EQ(Editor().WindowHandle(), nullptr);
  EXPECT_TRUE(mGui.mKeyboardWindows.empty());
  EXPECT_FALSE(Exists(window));
}

}  // namespace
}  // namespace velmora
