/*
 * Checks the caption, resize border and corner grip of a frameless window by dragging it about and
 * reading its geometry back from the X server. PointerAt moves the real pointer but hands the
 * matching mouse event to the main frame itself, so no X button is pressed. The chrome then moves
 * or resizes the window, and ServerRectBecomes polls until the server reports the expected
 * rectangle. A drag needs its press first, since the later moves reach the chrome part through the
 * mouse capture taken there. The cursor test sends no such events and relies on the window
 * receiving the pointer's motion from X.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "document/nodes/DocumentNode.h"
#include "foundation/threads/InstanceGlobals.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/windows/WindowServices.h"
#include "gui/platform/x11/CursorImpl.h"
#include "gui/platform/x11/xvfb/X11TestSupport.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinTestSupport.h"
#include "gui/views/BackgroundView.h"
#include "gui/views/Button.h"
#include "gui/views/TextView.h"
#include "gui/views/ViewTestSupport.h"
#include "gui/views/xvfb/ViewsXvfbTestSupport.h"
#include "gui/widgets/WindowChrome.h"
#include "gui/widgets/xvfb/WidgetsXvfbTestSupport.h"

// Last: the X headers define common words as macros.
#include <X11/Xlib.h>

namespace velmora {

namespace {

using ViewsTest::TLog;
using ViewsTest::TTestMainFrame;
using WidgetsXvfbTest::TScopedRealCursor;
using X11Test::TX11Fixture;

// The tests press the bar 10 pixels below the window's top, well inside this height.
constexpr int32_t kCaptionHeight = 22;

// A dialog's own frame: the caption across the top, a text below, the
// resize border over everything and the corner grip at the bottom right,
// all following the frame's size.
class TChromeFrame : public TTestMainFrame {
 public:
  TChromeFrame(TLog& log, TWindow* window) : TTestMainFrame(log, "frame") {
    // Caption, corner and border are given the window because they act on it, not just on this
    // frame.
    mpCaption = new TWindowCaption(
        window, kCaptionCloseButton | kCaptionMaximizeButton | kCaptionMinimizeButton);
    AddChild(mpCaption);
    mpText = new TTextView(TString(u"Frameless dialog"));
    mpText->SetPosition(12, kCaptionHeight + 12);
    mpText->SetSize(200, 18);
    AddChild(mpText);
    mpCorner = new TWindowResizeCorner(window);
    AddChild(mpCorner);
    // Added last so that it lies above the other children. It also lies over the corner grip,
    // which is why the grip's test hides it.
    mpBorder = new TWindowResizeBorder(window);
    AddChild(mpBorder);
  }
  // Keeps the chrome fitted while a drag changes the window: at 300 x 200 the caption becomes 300
  // x 22 and the border covers the whole frame. The grip stays 3 pixels off the right and bottom
  // edges, and the text keeps its place.
  void OnResized() override {
    TTestMainFrame::OnResized();
    mpCaption->SetSize(Width(), kCaptionHeight);
    mpBorder->SetSize(Width(), Height());
    mpCorner->SetPosition(Width() - mpCorner->Width() - 3, Height() - mpCorner->Height() - 3);
  }

  TPtr<TWindowCaption> mpCaption;
  TPtr<TTextView> mpText;
  TPtr<TWindowResizeCorner> mpCorner;
  TPtr<TWindowResizeBorder> mpBorder;
};

// A frameless, resizable window of 300 x 200 at (100, 100) with a minimum
// client size of 200 x 120.
class WindowChromeXvfbTest : public testing::Test, public TX11Fixture {
 protected:
  static void SetUpTestSuite() { RegisterDocumentCoreClasses(); }
  static void TearDownTestSuite() { UnregisterDocumentCoreClasses(); }

  void SetUp() override {
    if (!HasDisplay()) GTEST_SKIP() << "no X display";
    TFontEngine::CreateInstance();
    // Replaces the global cursor before the window exists, so that cursor shapes and positions are
    // the X server's.
    mpCursor = std::make_unique<TScopedRealCursor>();
    // Colours, skin and fonts are in place before the window and its views are built; the frame's
    // background colour below is read from this instance.
    TSkinColors::Create(false);
    TSkin::CreateInstance(false);
    mpWindow = new TViewWindow(nullptr, kMainWindowKind);
    mRoots.emplace_back(mpWindow.Get());
    mpWindow->SetHasSystemFrame(false);
    mpWindow->SetResizable(true);
    mpWindow->SetMinimumClientSize(TSurfaceSize{200, 120});
    mpWindow->SetClientRect(TRect{100, 100, 300, 200});
    // A full path on purpose: the caption is expected to show only its last part, followed by the
    // subtitle.
    mpWindow->SetTitle(TString(u"/home/user/Instruments/Soft Pad.xvmi"));
    mpWindow->SetSubTitle(TString(u"Keyzones"));
    mpFrame = new TChromeFrame(mViewLog, mpWindow.Get());
    mpFrame->mSetup.mHasColor = true;
    mpFrame->mSetup.mColor = TSkinColors::Instance()->MainColor(TSkinColors::kBodyBack).Value();
    mpWindow->SetMainFrameView(mpFrame);
    ShowAndWait(mpWindow.Get());
    // Showing is asynchronous. The tests start from exact coordinates, so they may not run before
    // the frame has its full size.
    ASSERT_TRUE(WaitUntil([&] { return mpFrame->Size() == TSurfaceSize{300, 200}; }));
  }
  void TearDown() override {
    // A test that stops at a failed ASSERT can still hold the capture of an unfinished drag. Frame
    // and window then go before the skin, the colours and the fonts they draw with.
    ReleaseMouseCapture(0, 0, 0);
    mpFrame.Reset();
    mRoots.clear();
    mpWindow.Reset();
    mpCursor.reset();
    TSkin::DestroyInstance();
    TSkinColors::Destroy();
    TFontEngine::DestroyInstance();
  }

  // The client area as the server has it.
  TRect ServerRect() {
    Settle();
    XWindowAttributes attributes{};
    XGetWindowAttributes(XDisplay(), HandleOf(mpWindow.Get()), &attributes);
    // Only width and height are taken from the attributes: their x and y are relative to the
    // parent window, which under a window manager need not be the root.
    const TPoint origin = ScreenOriginOf(mpWindow.Get());
    return TRect{origin.mX, origin.mY, attributes.width, attributes.height};
  }
  bool ServerRectBecomes(const TRect& rect) {
    // Moves and resizes reach the server with a delay, so the rectangle is read afresh on each
    // try.
    return WaitUntil([&] { return ServerRect() == rect; });
  }
  // Moves the real pointer to a screen point, then hands the toolkit's
  // event for it to the main frame in the window's coordinates.
  bool PointerAt(int32_t screenX, int32_t screenY, TMouseAction kind, int32_t flags) {
    MovePointer(screenX, screenY);
    Settle();
    // Read anew for each event because a drag shifts the window under the pointer. With the window
    // moved to (140, 130), a pointer at (120, 125) becomes (-20, -5), outside the frame, and only
    // the capture brings it to the drag bar.
    const TPoint origin = ScreenOriginOf(mpWindow.Get());
    const int32_t x = screenX - origin.mX;
    const int32_t y = screenY - origin.mY;
    // The view under the pointer is brought up to date before the event itself is handled, as it
    // would be with real motion.
    mpFrame->UpdateMouseOver(x, y, flags);
    return mpFrame->HandleMouseEvent(x, y, kind, flags);
  }
  void Screenshot(const std::string& name) {
    ViewsXvfbTest::WindowScreenshot(*mpWindow, "chrome-" + name);
  }

  // Decodes the generated images into memory surfaces, which the window
  // draws into too.
  SkinRig::TImageFilePort mPort;
  std::unique_ptr<TScopedRealCursor> mpCursor;
  TLog mViewLog;
  TPtr<TViewWindow> mpWindow;
  TPtr<TChromeFrame> mpFrame;
};

// The press at (150, 110) lies (50, 10) inside the window, and the drag keeps that offset: a
// pointer at (190, 140) puts the window at (140, 130), one at (120, 125) at (70, 115). The size
// never changes.
TEST_F(WindowChromeXvfbTest, TheDragBarMovesTheWindowWithThePointer) {
  ASSERT_EQ(ServerRect(), (TRect{100, 100, 300, 200}));
  EXPECT_TRUE(PointerAt(150, 110, kMouseLeftDown, 0));
  ASSERT_TRUE(HoldsMouseCapture(mpFrame->mpCaption->DragBar()));
  PointerAt(190, 140, kMouseMove, kMouseFlagLeftHeld);
  EXPECT_TRUE(ServerRectBecomes(TRect{140, 130, 300, 200}));
  PointerAt(120, 125, kMouseMove, kMouseFlagLeftHeld);
  EXPECT_TRUE(ServerRectBecomes(TRect{70, 115, 300, 200}));
  PointerAt(120, 125, kMouseLeftUp, 0);
  EXPECT_FALSE(HasMouseCapture());
  // The window's own record of its position must agree with the server's.
  EXPECT_EQ(mpWindow->ClientPosition(), (TPoint{70, 115}));
}

TEST_F(WindowChromeXvfbTest, TheLeftEdgeKeepsItsDistanceAndTheRightEdgeStays) {
  // 2 pixels inside the left edge: a press without movement leaves it.
  EXPECT_TRUE(PointerAt(102, 200, kMouseLeftDown, 0));
  ASSERT_TRUE(HoldsMouseCapture(mpFrame->mpBorder.Get()));
  PointerAt(102, 200, kMouseMove, kMouseFlagLeftHeld);
  EXPECT_EQ(ServerRect(), (TRect{100, 100, 300, 200}));
  // The offset of 2 holds, so the edge goes to 70, and with the right edge fixed at 400 the width
  // becomes 330. The 10 pixels of vertical movement have no effect on this edge.
  PointerAt(72, 210, kMouseMove, kMouseFlagLeftHeld);
  EXPECT_TRUE(ServerRectBecomes(TRect{70, 100, 330, 200}));
  // Past the minimum width of 200 the left edge stops, the right stays at 400.
  PointerAt(302, 200, kMouseMove, kMouseFlagLeftHeld);
  // The pointer asks for a left edge at 300 and so a width of 100. The minimum of 200 wins and
  // puts the edge at 400 - 200 = 200.
  EXPECT_TRUE(ServerRectBecomes(TRect{200, 100, 200, 200}));
  PointerAt(302, 200, kMouseLeftUp, 0);
  Screenshot("narrowed");
}

// The press is 5 pixels inside the right and bottom edges. Moving by (50, 20) adds just that to
// the size, and the top left corner stays.
TEST_F(WindowChromeXvfbTest, TheBottomRightZoneResizesBothWays) {
  EXPECT_TRUE(PointerAt(395, 295, kMouseLeftDown, 0));
  ASSERT_TRUE(HoldsMouseCapture(mpFrame->mpBorder.Get()));
  PointerAt(445, 315, kMouseMove, kMouseFlagLeftHeld);
  EXPECT_TRUE(ServerRectBecomes(TRect{100, 100, 350, 220}));
  // The caption gets its width in OnResized, which may come later than the server's new size.
  EXPECT_TRUE(WaitUntil([&] { return mpFrame->mpCaption->Width() == 350; }));
  PointerAt(445, 315, kMouseLeftUp, 0);
}

TEST_F(WindowChromeXvfbTest, TheCornerNeverGoesBelowTheMinimumClientSize) {
  // A dialog with a grip has no border over it.
  mpFrame->mpBorder->SetVisible(false);
  // The grip's origin is in window coordinates, so the window's position of 100 is added, and 4
  // more pixels to land inside the grip.
  const TPoint grip = mpFrame->mpCorner->AbsoluteOrigin();
  const int32_t x = 100 + grip.mX + 4;
  const int32_t y = 100 + grip.mY + 4;
  EXPECT_TRUE(PointerAt(x, y, kMouseLeftDown, 0));
  ASSERT_TRUE(HoldsMouseCapture(mpFrame->mpCorner.Get()));
  PointerAt(x + 20, y + 10, kMouseMove, kMouseFlagLeftHeld);
  EXPECT_TRUE(ServerRectBecomes(TRect{100, 100, 320, 210}));
  // Measured from the press, this asks for 300 - 250 = 50 by 200 - 250 = -50. Both sides stop at
  // the minimum, 200 x 120.
  PointerAt(x - 250, y - 250, kMouseMove, kMouseFlagLeftHeld);
  EXPECT_TRUE(ServerRectBecomes(TRect{100, 100, 200, 120}));
  // Further in: nothing changes.
  PointerAt(x - 300, y - 300, kMouseMove, kMouseFlagLeftHeld);
  EXPECT_EQ(ServerRect(), (TRect{100, 100, 200, 120}));
  PointerAt(x - 300, y - 300, kMouseLeftUp, 0);
}

TEST_F(WindowChromeXvfbTest, TheBorderShowsTheCursorOfEachZone) {
  TCursor* cursor = TCursor::Instance();
  ASSERT_NE(cursor, nullptr);
  struct TCase {
    int32_t mX, mY, mCursor;
  };
  // Opposite sides share a cursor: 18 for top and bottom, 19 for left and right, 20 for top left
  // and bottom right, 21 for the other diagonal. The point (390, 290) lies 10 pixels from both
  // edges and still shows the corner's cursor.
  const TCase cases[] = {{250, 101, 18}, {250, 298, 18}, {101, 200, 19}, {398, 200, 19},
                         {390, 290, 20}, {101, 101, 20}, {398, 101, 21}, {101, 298, 21}};
  for (const TCase& c : cases) {
    // Only the real pointer moves here, so the cursor has to follow from the window's own handling
    // of X motion.
    MovePointer(c.mX, c.mY);
    EXPECT_TRUE(WaitUntil([&] { return cursor->CurrentCursor() == c.mCursor; }))
        << c.mX << "," << c.mY << " shows " << cursor->CurrentCursor();
  }
  // Over the caption's drag bar: the move cursor.
  MovePointer(150, 110);
  EXPECT_TRUE(WaitUntil([&] { return cursor->CurrentCursor() == 15; }));
}

// The same clicks are tried twice on a maximised window: with the system frame they must change
// nothing, without it they must bring back the old rectangle.
TEST_F(WindowChromeXvfbTest, ADoubleClickOnTheDragBarRestoresAMaximisedWindow) {
  mpWindow->Maximize();
  ASSERT_TRUE(WaitUntil([&] { return mpWindow->IsMaximized(); }));
  // With the system frame the double click is the system's.
  mpWindow->SetHasSystemFrame(true);
  Settle();
  PointerAt(150, 110, kMouseLeftDown, 0);
  PointerAt(150, 110, kMouseLeftUp, 0);
  PointerAt(150, 110, kMouseLeftDoubleClick, 0);
  PointerAt(150, 110, kMouseLeftUp, 0);
  // Gives a wrongly requested restore the time to take effect before the window is checked to be
  // still maximised.
  Settle();
  EXPECT_TRUE(mpWindow->IsMaximized());
  mpWindow->SetHasSystemFrame(false);
  Settle();
  // Where a maximised window without a frame begins is up to the window manager, so the clicks are
  // placed from its real origin, 10 pixels down and thus within the caption.
  const TPoint origin = ScreenOriginOf(mpWindow.Get());
  PointerAt(origin.mX + 50, origin.mY + 10, kMouseLeftDown, 0);
  PointerAt(origin.mX + 50, origin.mY + 10, kMouseLeftUp, 0);
  PointerAt(origin.mX + 50, origin.mY + 10, kMouseLeftDoubleClick, 0);
  // The bar lets go of the capture it took with the double click.
  EXPECT_FALSE(HasMouseCapture());
  EXPECT_TRUE(WaitUntil([&] { return !mpWindow->IsMaximized(); }));
  EXPECT_TRUE(ServerRectBecomes(TRect{100, 100, 300, 200}));
}

TEST_F(WindowChromeXvfbTest, TheCaptionFollowsFocusAndTitle) {
  TBackgroundView* background = mpFrame->mpCaption->Background();
  // Built from the last part of the title's path, a dash and the subtitle.
  EXPECT_EQ(background->Caption(), TString(u"Soft Pad.xvmi - Keyzones"));
  ASSERT_TRUE(WaitUntil([&] { return mpWindow->HasSystemFocus(); }));
  // The background style tells the two states apart: 16 with the focus, 19 without.
  EXPECT_EQ(background->Style(), 16);
  Screenshot("dialog-focused");
  // Another window takes the focus.
  TWindow* other = Make("other", nullptr, kMainWindowKind);
  // Placed clear of the tested window, which ends at (400, 300), so that it takes the focus
  // without covering the caption in the second screenshot.
  other->SetClientRect(TRect{500, 400, 120, 80});
  ShowAndWait(other);
  ASSERT_TRUE(WaitUntil([&] { return !mpWindow->HasSystemFocus(); }));
  EXPECT_EQ(background->Style(), 19);
  Screenshot("dialog-unfocused");
}

}  // namespace

}  // namespace velmora
