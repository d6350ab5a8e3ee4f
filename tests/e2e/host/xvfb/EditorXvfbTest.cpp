// First sight in a host: our own host loads the built module, opens its
// editor in a window of its own X connection and looks at what it shows.

#include <gtest/gtest.h>
#include <poll.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "e2e/host/PluginHost.h"
#include "gui/support/GoldenImage.h"
#include "support/TestEnvironment.h"

// Last: the X headers define common words as macros.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace velmora {

namespace {

using PluginHost::HostCallback;
using PluginHost::TModule;

class EditorXvfbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY") || !(mpDisplay = XOpenDisplay(nullptr))) {
      GTEST_SKIP() << "no X display";
    }
    mpModule = std::make_unique<TModule>(VELMORA_PLUGIN_PATH);
    ASSERT_NE(mpModule->mpMain, nullptr);
    mpEffect = mpModule->mpMain(HostCallback);
    ASSERT_NE(mpEffect, nullptr);
    Dispatch(vst::kEffOpen);
    mHost = XCreateSimpleWindow(mpDisplay, DefaultRootWindow(mpDisplay), 20, 20, 1400, 800, 0, 0,
                                0x000000);
    XStoreName(mpDisplay, mHost, "Host");
    XMapWindow(mpDisplay, mHost);
    XSync(mpDisplay, False);
  }
  void TearDown() override {
    if (mpEffect) {
      Dispatch(vst::kEffEditClose);
      Dispatch(vst::kEffClose);
    }
    if (mpDisplay) {
      if (mHost) XDestroyWindow(mpDisplay, mHost);
      XCloseDisplay(mpDisplay);
    }
  }

  vst::TIntPtr Dispatch(int32_t opcode, int32_t index = 0, vst::TIntPtr value = 0,
                        void* ptr = nullptr) {
    return mpEffect->mDispatcher(mpEffect, opcode, index, value, ptr, 0.0f);
  }
  // The host window's pixel, with what the editor drew in it.
  uint32_t Pixel(int x, int y) {
    XImage* image = XGetImage(mpDisplay, mHost, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return 0xffffffffu;
    const uint32_t pixel = static_cast<uint32_t>(XGetPixel(image, 0, 0)) & 0xffffffu;
    XDestroyImage(image);
    return pixel;
  }
  // Idles the editor as hosts do until the pixel shows the colour; at most
  // about three seconds.
  bool IdleUntil(int x, int y, uint32_t color) {
    for (int round = 0; round < 300; ++round) {
      Dispatch(vst::kEffEditIdle);
      XSync(mpDisplay, False);
      if (Pixel(x, y) == color) return true;
      pollfd waiting{ConnectionNumber(mpDisplay), POLLIN, 0};
      poll(&waiting, 1, 10);
    }
    return false;
  }
  void WriteScreenshot(const std::string& name) {
    XImage* image = XGetImage(mpDisplay, mHost, 0, 0, 1320, 720, AllPlanes, ZPixmap);
    ASSERT_TRUE(image);
    ViewTest::TRgbImage rgb;
    rgb.mWidth = 1320;
    rgb.mHeight = 720;
    for (int y = 0; y < 720; ++y) {
      for (int x = 0; x < 1320; ++x) {
        const uint32_t pixel = static_cast<uint32_t>(XGetPixel(image, x, y));
        rgb.mRgb.push_back(uint8_t(pixel >> 16));
        rgb.mRgb.push_back(uint8_t(pixel >> 8));
        rgb.mRgb.push_back(uint8_t(pixel));
      }
    }
    XDestroyImage(image);
    EXPECT_TRUE(ViewTest::WritePng(VelmoraTest::TempRoot() + "/" + name + ".png", rgb));
  }

  Display* mpDisplay = nullptr;
  Window mHost = 0;
  std::unique_ptr<TModule> mpModule;
  vst::TEffect* mpEffect = nullptr;
};

// The editor asks for 1320 x 720 and shows the skin's body panel: the
// default theme's body colour inside, its lighter bevel on the edge.
TEST_F(EditorXvfbTest, TheEditorOpensInTheHostsWindowAndShowsTheBodyPanel) {
  EXPECT_NE(mpEffect->mFlags & vst::kFlagHasEditor, 0);
  vst::TEditorRect* rect = nullptr;
  ASSERT_EQ(Dispatch(vst::kEffEditGetRect, 0, 0, &rect), 1);
  ASSERT_TRUE(rect);
  EXPECT_EQ(rect->mRight - rect->mLeft, 1320);
  EXPECT_EQ(rect->mBottom - rect->mTop, 720);
  ASSERT_EQ(Dispatch(vst::kEffEditOpen, 0, 0, reinterpret_cast<void*>(mHost)), 1);
  EXPECT_TRUE(IdleUntil(660, 360, 0xc4c4c4)) << std::hex << Pixel(660, 360);
  // The raised bevel of the body bevel amount 1.25: lit top, darker bottom.
  EXPECT_EQ(Pixel(660, 0), 0xdfdfdfu);
  EXPECT_EQ(Pixel(660, 719), 0xa9a9a9u);
  EXPECT_EQ(Pixel(660, 720), 0u);
  WriteScreenshot("editor-first-sight");
}

}  // namespace

}  // namespace velmora
