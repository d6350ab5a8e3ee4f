#include <gtest/gtest.h>
#include <poll.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "../VstEditorFixture.h"
#include "foundation/system/SystemServices.h"
#include "gui/platform/x11/WindowImplX11.h"
#include "platform/x11/X11Display.h"

// Last: the X headers define common words as macros.
#include <X11/Xlib.h>

namespace velmora {

namespace {

using namespace vst;
using EditorTest::TEditorFixture;

struct TGeometry {
  int mX = 0;
  int mY = 0;
  unsigned int mWidth = 0;
  unsigned int mHeight = 0;
  bool operator==(const TGeometry&) const = default;
};

// The host: a top-level window of its own connection, which the editor is
// opened in.
class VstEditorXvfbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY") || !(mpDisplay = XOpenDisplay(nullptr))) {
      GTEST_SKIP() << "no X display";
    }
    TX11WindowImpl::Install();
    mpEditor = std::make_unique<TEditorFixture>();
    mHost = XCreateSimpleWindow(mpDisplay, DefaultRootWindow(mpDisplay), 50, 50, 500, 400, 0, 0,
                                0x808080);
    XStoreName(mpDisplay, mHost, "Host Application");
    XMapWindow(mpDisplay, mHost);
    ASSERT_TRUE(WaitUntil([&] { return IsMappedAndViewable(mHost); }));
  }
  void TearDown() override {
    mpEditor.reset();
    SetWindowImplCreator(nullptr);
    if (mpDisplay) {
      if (mHost) XDestroyWindow(mpDisplay, mHost);
      XCloseDisplay(mpDisplay);
    }
  }

  void* HostHandle() const { return reinterpret_cast<void*>(static_cast<uintptr_t>(mHost)); }
  Window EditorWindow() const {
    return Window(
        reinterpret_cast<uintptr_t>(mpEditor->Editor()->Window()->Impl()->NativeHandle()));
  }
  // Both connections' requests reach the server, and ours are handled.
  void Settle() {
    if (auto* ours = static_cast<Display*>(X11::NativeDisplay())) XSync(ours, False);
    XSync(mpDisplay, False);
    if (!mpEditor) return;
    TScopedInstanceContext context(mpEditor->mIndex);
    TScopedGuiRole role;
    TX11WindowImpl::ProcessEvents();
  }
  // At most about two seconds of waiting for the server.
  bool WaitUntil(const std::function<bool()>& condition) {
    for (int round = 0; round < 200; ++round) {
      Settle();
      if (condition()) return true;
      pollfd waiting{ConnectionNumber(mpDisplay), POLLIN, 0};
      poll(&waiting, 1, 10);
    }
    return false;
  }
  bool IsMappedAndViewable(Window window) const {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(mpDisplay, window, &attributes) &&
           attributes.map_state == IsViewable;
  }
  std::vector<Window> Children(Window window) const {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    std::vector<Window> result;
    if (XQueryTree(mpDisplay, window, &root, &parent, &children, &count)) {
      result.assign(children, children + count);
      if (children) XFree(children);
    }
    return result;
  }
  TGeometry GeometryOf(Window window) const {
    Window root = 0;
    TGeometry geometry;
    unsigned int border = 0;
    unsigned int depth = 0;
    XGetGeometry(mpDisplay, window, &root, &geometry.mX, &geometry.mY, &geometry.mWidth,
                 &geometry.mHeight, &border, &depth);
    return geometry;
  }
  void* MainHandleOfInstance() const {
    TScopedInstanceContext context(mpEditor->mIndex);
    return MainWindowHandle();
  }

  Display* mpDisplay = nullptr;
  std::unique_ptr<TEditorFixture> mpEditor;
  Window mHost = 0;
};

TEST_F(VstEditorXvfbTest, TheGuiWindowLivesInTheHostsWindowWhileTheEditorIsOpen) {
  ASSERT_EQ(mpEditor->Dispatch(kEffEditOpen, 0, 0, HostHandle()), 1);
  const Window editor = EditorWindow();
  ASSERT_TRUE(WaitUntil([&] { return IsMappedAndViewable(editor); }));
  EXPECT_EQ(Children(mHost), std::vector<Window>{editor});
  EXPECT_EQ(GeometryOf(editor), (TGeometry{0, 0, 320, 200}));
  EXPECT_EQ(MainHandleOfInstance(), reinterpret_cast<void*>(static_cast<uintptr_t>(editor)));

  // Frames from the host's idle calls.
  EditorTest::TEditorFixture::SetFrameRate(50);
  mpEditor->mClock.mNow += 1000;
  for (int call = 0; call < 12; ++call) {
    mpEditor->Dispatch(kEffEditIdle);
    mpEditor->mClock.mNow += 20;
  }
  EXPECT_EQ(mpEditor->mpFrames->mBegins, 12);
  EXPECT_EQ(mpEditor->mpFrames->mIdles, 1);

  // The host's window grows with the GUI.
  {
    TScopedInstanceContext context(mpEditor->mIndex);
    TScopedGuiRole role;
    EXPECT_TRUE(mpEditor->Editor()->ResizeGluedWindow(400, 260));
  }
  ASSERT_TRUE(WaitUntil([&] { return GeometryOf(mHost).mWidth == 580; }));
  EXPECT_EQ(GeometryOf(mHost), (TGeometry{50, 50, 580, 460}));
  EXPECT_EQ(GeometryOf(editor), (TGeometry{0, 0, 400, 260}));

  mpEditor->Dispatch(kEffEditClose);
  Settle();
  EXPECT_TRUE(Children(mHost).empty());
  EXPECT_EQ(MainHandleOfInstance(), nullptr);
  {
    TScopedInstanceContext context(mpEditor->mIndex);
    TScopedGuiRole role;
    EXPECT_FALSE(mpEditor->Editor()->ResizeGluedWindow(400, 260));
  }
}

TEST_F(VstEditorXvfbTest, OpeningAgainReplacesTheWindowInTheHost) {
  ASSERT_EQ(mpEditor->Dispatch(kEffEditOpen, 0, 0, HostHandle()), 1);
  ASSERT_EQ(mpEditor->Dispatch(kEffEditOpen, 0, 0, HostHandle()), 1);
  EXPECT_EQ(mpEditor->mpGui->mWindowsShownIn, 2);
  const Window second = EditorWindow();
  ASSERT_TRUE(WaitUntil([&] { return IsMappedAndViewable(second); }));
  EXPECT_EQ(Children(mHost), std::vector<Window>{second});
  // The shell's end closes the open editor.
  mpEditor.reset();
  Settle();
  EXPECT_TRUE(Children(mHost).empty());
}

// Hosts may destroy their window before they close the editor; ours goes
// with it, and the instance must not keep its handle as the main window.
TEST_F(VstEditorXvfbTest, AHostThatDestroysItsWindowFirstLeavesNoMainWindowBehind) {
  ASSERT_EQ(mpEditor->Dispatch(kEffEditOpen, 0, 0, HostHandle()), 1);
  const Window editor = EditorWindow();
  ASSERT_TRUE(WaitUntil([&] { return IsMappedAndViewable(editor); }));
  XDestroyWindow(mpDisplay, mHost);
  mHost = 0;
  ASSERT_TRUE(
      WaitUntil([&] { return mpEditor->Editor()->Window()->Impl()->NativeHandle() == nullptr; }));
  mpEditor->Dispatch(kEffEditClose);
  EXPECT_FALSE(mpEditor->Editor()->IsOpen());
  EXPECT_EQ(MainHandleOfInstance(), nullptr);
}

}  // namespace

}  // namespace velmora
