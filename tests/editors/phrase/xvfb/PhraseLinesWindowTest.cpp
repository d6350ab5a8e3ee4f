/*
 * Paints a sample phrase grid into an offscreen surface, blits it into a real X window and
 * compares what the server holds with the surface, pixel by pixel. The test needs a display and a
 * skin folder of its own with the font files in it. The font engine, colours and preferences are
 * created before the fonts and renderer and destroyed after them, while the graph port lives only
 * around the blit and the comparison.
 */
#include <gtest/gtest.h>
#include <poll.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "editors/phrase/PhraseRendererRig.h"
#include "foundation/system/TestPluginInstance.h"
#include "foundation/threads/ThreadRole.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/fonts/FontLibrary.h"
#include "gui/platform/graphport/GraphPortImpl.h"
#include "gui/platform/graphport/x11/XWindowImpl.h"
#include "gui/platform/windows/Window.h"
#include "gui/skins/SkinColors.h"
#include "model/song/PatternLine.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

// Last: the X headers define common words as macros.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace velmora {

namespace {

using PhraseLinesTest::MakeShowcasePhrase;
using PhraseLinesTest::PaintGrid;
using PhraseLinesTest::SelectShowcaseBlock;
using PhraseLinesTest::TTestPhraseRenderer;

// Waits for an event of the type on the window, at most two seconds.
bool WaitForMapping(Display* display, Window window) {
  XEvent event;
  for (int round = 0; round < 200; ++round) {
    // Empty Xlib's own queue before sleeping: poll sees only the socket, not events already read
    // from it. XPending also flushes the pending map request when the queue is empty.
    while (XPending(display)) {
      XNextEvent(display, &event);
      if (event.type == MapNotify && event.xany.window == window) return true;
    }
    pollfd descriptor{ConnectionNumber(display), POLLIN, 0};
    poll(&descriptor, 1, 10);
  }
  return false;
}

// The phrase grid painted by the renderer into a graph port surface of the
// display's format, shown in an X window and read back from the server.
TEST(PhraseLinesWindowTest, TheGridReachesTheWindowPixelForPixel) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
  TTestPluginInstance instance;
  TScopedThreadRole guiRole(kThreadRoleGui);
  const std::string folder = VelmoraTest::CurrentTestFolder("phrase-window-");
  std::filesystem::create_directories(folder + "Fonts");
  ASSERT_TRUE(
      VelmoraTest::WriteFileText(folder + "Fonts/PatternConfig.xml",
                                 VelmoraTest::ReadFileText(std::string(VELMORA_PLUGIN_SKIN_FOLDER) +
                                                           "Fonts/PatternConfig.xml")));
  ASSERT_TRUE(VelmoraTest::WriteFileBytes(
      folder + "Fonts/DejaVuSansMono.ttf",
      VelmoraTest::ReadFileBytes("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf")));
  SetFontSkinFolder(TDirectory(VelmoraTest::Text(folder)));

  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  // The comparison packs pixels as red, green and blue bytes, which fits a display of this depth.
  ASSERT_EQ(DefaultDepth(display, DefaultScreen(display)), 24);
  {
    TFontEngine::CreateInstance();
    TSkinColors::Create(false);
    TPatternEditorPrefs::Create(false);
    TPtr<TPatternMasterFont> master(new TPatternMasterFont());
    TPtr<TPatternFont> font(new TPatternFont(master.Get()));
    TPtr<TInstrumentPhrase> phrase = MakeShowcasePhrase();
    TPtr<TTestPhraseRenderer> renderer(new TTestPhraseRenderer(font.Get(), phrase.Get()));
    SelectShowcaseBlock(*renderer);
    const int rows = 30;
    const int width = renderer->TotalWidth() + 6;
    const int height = rows * font->CellHeight() + 6;

    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0,
                                              unsigned(width), unsigned(height), 0, 0, 0);
    // Selected before mapping, or the MapNotify could pass unreported and the wait would run out.
    XSelectInput(display, window, StructureNotifyMask);
    XMapWindow(display, window);
    // XGetImage fails on a window that is not viewable, so nothing is drawn or read before this.
    ASSERT_TRUE(WaitForMapping(display, window));
    // The TWindow below is given no X handle, so the X window is registered here first and
    // released after that view has gone.
    X11Test::TXWindowImpl::Use(window, TSurfaceSize{width, height});
    TGraphPortImpl::CreateInstance();
    {
      TPtr<TWindow> view(new TWindow(nullptr, kMainWindowKind));
      TPtr<TSurface> surface =
          TGraphPort::Instance()->CreateLockedOffscreenSurface(TSurfaceSize{width, height}, {});
      ASSERT_NE(surface, nullptr);
      PaintGrid(*renderer, *surface, 4, rows, 20, 12);
      // Created locked for painting, the surface is unlocked for the blit and locked again to read
      // its pixels.
      surface->Unlock();
      TGraphPort::Instance()->BlitSurfaceToWindow(*view, TPoint{0, 0}, *surface,
                                                  TRect{0, 0, width, height});
      // Waits until the server has handled the requests sent so far, so the image is taken after
      // the drawing.
      XSync(display, False);
      XImage* image =
          XGetImage(display, window, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
      ASSERT_NE(image, nullptr);
      ASSERT_TRUE(surface->Lock());
      // Two tallies: wrong pixels, and changes from one pixel to the next in reading order. The
      // second does not count colours: 5, 5, 7, 5 after the initial 0 gives 3.
      int differing = 0;
      int distinct = 0;
      unsigned long previous = 0;
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
          const TColor c = surface->Pixel(TPoint{x, y});
          // Red 0x12, green 0x34 and blue 0x56 make 0x123456.
          const unsigned long expected = (unsigned long)(c.mRed << 16 | c.mGreen << 8 | c.mBlue);
          const unsigned long shown = XGetPixel(image, x, y);
          differing += shown != expected ? 1 : 0;
          distinct += shown != previous ? 1 : 0;
          previous = shown;
        }
      }
      surface->Unlock();
      XDestroyImage(image);
      EXPECT_EQ(differing, 0);
      // Not a plain fill: glyphs and rows of several colours arrived.
      EXPECT_GT(distinct, 1000);
    }
    X11Test::TXWindowImpl::StopUsing();
    TGraphPortImpl::DestroyInstance();
    XDestroyWindow(display, window);
    // Released by hand, users before what they were built from; left to the closing brace they
    // would outlive the font engine.
    renderer = nullptr;
    font = nullptr;
    master = nullptr;
    TPatternEditorPrefs::Destroy();
    TSkinColors::Destroy();
    TFontEngine::DestroyInstance();
  }
  XCloseDisplay(display);
  SetFontSkinFolder(TDirectory());
}

}  // namespace

}  // namespace velmora
