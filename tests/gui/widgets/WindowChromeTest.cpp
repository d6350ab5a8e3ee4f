/*
 * Checks the window decoration that the toolkit draws itself: a caption with buttons and a drag
 * bar, a resize border and a resize corner. Each widget is given a window, and its answers depend
 * on that window's state, which the tests set through plain flags on a test platform object. Most
 * tests call the widgets' handlers directly and compare layout, zones, cursors or styles. The last
 * two cover widgets that outlive their window and the table of maker functions that StartWidgets()
 * fills and StopWidgets() empties.
 */
#include <gtest/gtest.h>

#include <vector>

#include "gui/platform/windows/WindowTestSupport.h"
#include "gui/views/BackgroundView.h"
#include "gui/views/Button.h"
#include "gui/views/ControlTestSupport.h"
#include "gui/views/ToolkitWidgets.h"
#include "gui/widgets/Widgets.h"
#include "gui/widgets/WindowChrome.h"

namespace velmora {

namespace {

using ControlsTest::ControlsFixture;
using WindowTest::TTestWindowImpl;

// Chrome on the fixture's 200 x 100 window, made frameless and resizable.
class WindowChromeTest : public ControlsFixture {
 protected:
  WindowChromeTest() {
    Platform().mSystemFrame = false;
    Platform().mResizable = true;
  }
  // The cast is unchecked, so it relies on the fixture's window being built on a TTestWindowImpl.
  TTestWindowImpl& Platform() const { return *static_cast<TTestWindowImpl*>(mpWindow->Impl()); }
  TPtr<TWindowCaption> Caption(int32_t buttons, int32_t width) {
    return Place(TPtr<TWindowCaption>(new TWindowCaption(mpWindow.Get(), buttons)),
                 TRect{0, 0, width, 22});
  }
};

TEST_F(WindowChromeTest, CaptionButtonsSitAtTheRightEndOverlappingByTwo) {
  struct TCase {
    int32_t mButtons;
    int32_t mCloseX, mCloseWidth, mMaximizeX, mMinimizeX, mDragWidth;
  };
  // Width 200: x starts at 199.
  const TCase cases[] = {
      {kCaptionCloseButton, 177, 22, -1, -1, 175},
      {kCaptionCloseButton | kCaptionMaximizeButton, 163, 36, 143, -1, 141},
      {kCaptionCloseButton | kCaptionMaximizeButton | kCaptionMinimizeButton, 163, 36, 143, 123,
       121},
  };
  // The close button is 22 wide alone, 199 - 22 = 177, and 36 beside others, 199 - 36 = 163. Each
  // further button starts 20 lower, at 143 and 123. The drag bar runs from 2 up to the leftmost
  // button, so its width is that x less 2: 123 - 2 = 121.
  for (const TCase& c : cases) {
    const TPtr<TWindowCaption> caption = Caption(c.mButtons, 200);
    ASSERT_NE(caption->CloseButton(), nullptr);
    EXPECT_EQ(caption->CloseButton()->Position(), (TPoint{c.mCloseX, 1}));
    EXPECT_EQ(caption->CloseButton()->Size(), (TSurfaceSize{c.mCloseWidth, 18}));
    // -1 stands for a button that was not asked for, whose getter returns null.
    EXPECT_EQ(caption->MaximizeButton() ? caption->MaximizeButton()->Position().mX : -1,
              c.mMaximizeX);
    EXPECT_EQ(caption->MinimizeButton() ? caption->MinimizeButton()->Position().mX : -1,
              c.mMinimizeX);
    EXPECT_EQ(caption->DragBar()->Position(), (TPoint{2, 0}));
    EXPECT_EQ(caption->DragBar()->Size(), (TSurfaceSize{c.mDragWidth, 22}));
    EXPECT_EQ(caption->Background()->Size(), (TSurfaceSize{200, 22}));
    // Takes this caption away so that the next case does not lie on top of it.
    mpFrame->RemoveChild(caption.Get());
  }
}

TEST_F(WindowChromeTest, ACloseOnlyCaptionHidesItsDragBarAtWidth25OrLess) {
  // At 26 the close button starts at 26 - 1 - 22 = 3, which leaves 3 - 2 = 1 pixel for the drag
  // bar. At 25 nothing is left, so the bar is hidden until the caption grows again.
  const TPtr<TWindowCaption> caption = Caption(kCaptionCloseButton, 26);
  EXPECT_TRUE(caption->DragBar()->IsVisible());
  EXPECT_EQ(caption->DragBar()->Width(), 1);
  caption->SetSize(25, 22);
  EXPECT_FALSE(caption->DragBar()->IsVisible());
  caption->SetSize(60, 22);
  EXPECT_TRUE(caption->DragBar()->IsVisible());
}

TEST_F(WindowChromeTest, TheCaptionLookFollowsTheWindowsFocus) {
  const TPtr<TWindowCaption> caption = Caption(kCaptionCloseButton, 200);
  EXPECT_EQ(caption->Background()->Style(), 19);
  // The platform's flag changes before the notification, so the window's own state and the
  // argument agree by the time the caption reacts.
  Platform().mFocus = true;
  mpWindow->FocusChanged(true, nullptr);
  EXPECT_EQ(caption->Background()->Style(), 16);
  Platform().mFocus = false;
  mpWindow->FocusChanged(false, nullptr);
  EXPECT_EQ(caption->Background()->Style(), 19);
  EXPECT_EQ(caption->Background()->CaptionFontRole(), TFontRole::kBold);
}

TEST_F(WindowChromeTest, TheTitleShowsTheFileNameAndTheSubtitle) {
  const TPtr<TWindowCaption> caption = Caption(kCaptionCloseButton, 200);
  struct TCase {
    const char16_t* mTitle;
    const char16_t* mSubTitle;
    const char16_t* mShown;
  };
  const TCase cases[] = {
      {u"/home/user/Songs/Pad.xvmi", u"", u"Pad.xvmi"},
      {u"/home/user/Songs/Pad.xvmi", u"Modified", u"Pad.xvmi - Modified"},
      {u"Preferences", u"Audio", u"Preferences - Audio"},
      {u"", u"Audio", u"Audio"},
  };
  // A path is cut down to what follows its last slash. The " - " appears only between two
  // non-empty parts, so an empty title leaves the subtitle alone.
  for (const TCase& c : cases) {
    mpWindow->SetTitle(TString(c.mTitle));
    mpWindow->SetSubTitle(TString(c.mSubTitle));
    EXPECT_EQ(caption->Background()->Caption(), TString(c.mShown));
  }
}

TEST_F(WindowChromeTest, ResizeZonesOfTheBorder) {
  struct TCase {
    int32_t mWidth, mHeight, mX, mY;
    TResizeZone mZone;
  };
  // The frame is three pixels thick: y 2 counts and y 3 does not, and on a width of 100 x 97
  // counts. The bottom right corner is a full box instead, so (15, 15) belongs to it although it
  // is far from both edges, while (10, 10) in the opposite corner is no zone. A height of 30 is
  // used up by two corners of 15, so no plain left or right zone occurs.
  const TCase cases[] = {
      // 30 x 30: corners of 15.
      {30, 30, 0, 0, kResizeZoneTopLeft},
      {30, 30, 14, 2, kResizeZoneTopLeft},
      {30, 30, 15, 2, kResizeZoneTopRight},
      {30, 30, 15, 3, kResizeZoneNone},
      {30, 30, 15, 15, kResizeZoneBottomRight},
      {30, 30, 29, 29, kResizeZoneBottomRight},
      {30, 30, 14, 29, kResizeZoneBottomLeft},
      {30, 30, 2, 14, kResizeZoneTopLeft},
      {30, 30, 2, 15, kResizeZoneBottomLeft},
      {30, 30, 27, 14, kResizeZoneTopRight},
      {30, 30, 10, 10, kResizeZoneNone},
      // 100 x 30: corners 20 wide, 15 high.
      {100, 30, 80, 15, kResizeZoneBottomRight},
      {100, 30, 99, 29, kResizeZoneBottomRight},
      {100, 30, 79, 15, kResizeZoneNone},
      {100, 30, 79, 27, kResizeZoneBottom},
      {100, 30, 80, 14, kResizeZoneNone},
      {100, 30, 97, 14, kResizeZoneTopRight},
      {100, 30, 50, 0, kResizeZoneTop},
      {100, 30, 19, 0, kResizeZoneTopLeft},
      {100, 30, 80, 0, kResizeZoneTopRight},
      {100, 30, 19, 28, kResizeZoneBottomLeft},
      {100, 30, 20, 28, kResizeZoneBottom},
      {100, 30, 0, 14, kResizeZoneTopLeft},
      {100, 30, 0, 15, kResizeZoneBottomLeft},
      {100, 30, 97, 16, kResizeZoneBottomRight},
  };
  const TPtr<TWindowResizeBorder> border(new TWindowResizeBorder(mpWindow.Get()));
  for (const TCase& c : cases) {
    border->SetSize(c.mWidth, c.mHeight);
    EXPECT_EQ(border->ZoneAt(c.mX, c.mY), c.mZone)
        << c.mWidth << "x" << c.mHeight << " at " << c.mX << "," << c.mY;
  }
  // Nothing is a zone while the window cannot be resized from its frame.
  border->SetSize(30, 30);
  // (0, 0) was a corner a moment ago, so only the window's state can turn it into none. Maximized
  // is reset before resizable is cleared so that each condition is tested alone.
  Platform().mMaximized = true;
  EXPECT_EQ(border->ZoneAt(0, 0), kResizeZoneNone);
  Platform().mMaximized = false;
  Platform().mResizable = false;
  EXPECT_EQ(border->ZoneAt(0, 0), kResizeZoneNone);
}

TEST_F(WindowChromeTest, TheBordersInsideLetsEventsThroughAndItsZonesShowCursors) {
  const TPtr<TWindowResizeBorder> border = Place(
      TPtr<TWindowResizeBorder>(new TWindowResizeBorder(mpWindow.Get())), TRect{0, 0, 200, 100});
  // Where the border does not contain the point, the views beneath it can receive the mouse.
  EXPECT_FALSE(border->ContainsPoint(100, 50));
  EXPECT_TRUE(border->ContainsPoint(100, 1));
  struct TCase {
    int32_t mX, mY, mCursor;
  };
  // Opposite edges share a cursor, and so do diagonally opposite corners. (195, 95) is outside the
  // three-pixel frame, which starts at 197 and 97, but inside the bottom right corner box.
  const TCase cases[] = {{100, 1, 18},  {100, 98, 18}, {1, 50, 19},  {198, 50, 19},
                         {195, 95, 20}, {1, 1, 20},    {198, 1, 21}, {1, 98, 21}};
  for (const TCase& c : cases) {
    EXPECT_TRUE(border->OnMouseMove(c.mX, c.mY, 0));
    EXPECT_EQ(border->Cursor(), c.mCursor) << c.mX << "," << c.mY;
  }
  // Leaving the zones also resets the cursor to -1, so no resize cursor lingers from the previous
  // move.
  EXPECT_FALSE(border->OnMouseMove(100, 50, 0));
  EXPECT_EQ(border->Cursor(), -1);
}

TEST_F(WindowChromeTest, ADragBarWithTheSystemFrameIgnoresADoubleClick) {
  const TPtr<TWindowDragBar> bar(new TWindowDragBar(mpWindow.Get()));
  Platform().mSystemFrame = true;
  EXPECT_FALSE(bar->OnMouseDoubleClick(5, 5, 0));
  EXPECT_FALSE(Platform().mMaximized);
  Platform().mSystemFrame = false;
  EXPECT_TRUE(bar->OnMouseDoubleClick(5, 5, 0));
  EXPECT_TRUE(Platform().mMaximized);
  // The same gesture toggles: a double click on a maximized window restores it.
  EXPECT_TRUE(bar->OnMouseDoubleClick(5, 5, 0));
  EXPECT_FALSE(Platform().mMaximized);
  // A right-button drag is not the bar's.
  EXPECT_FALSE(bar->WantsMouseCapture(5, 5, kMouseFlagRightHeld));
  EXPECT_TRUE(bar->WantsMouseCapture(5, 5, kMouseFlagLeftHeld));
}

TEST_F(WindowChromeTest, ChromeOfAWindowThatDiedIsInert) {
  TPtr<TViewWindow> doomed = mRig.Window(kModelessDialogKind, mpWindow.Get());
  auto* platform = static_cast<TTestWindowImpl*>(doomed->Impl());
  platform->mSystemFrame = false;
  // These widgets are held by the test and not placed in the doomed window, so they are still
  // there once it has gone.
  const TPtr<TWindowCaption> caption(
      new TWindowCaption(doomed.Get(), kCaptionCloseButton | kCaptionMaximizeButton));
  const TPtr<TWindowResizeBorder> border(new TWindowResizeBorder(doomed.Get()));
  const TPtr<TWindowResizeCorner> corner(new TWindowResizeCorner(doomed.Get()));
  border->SetSize(30, 30);
  // Shows that the border works while its window lives, so the same query giving none later is due
  // to the window's end.
  EXPECT_EQ(border->ZoneAt(0, 0), kResizeZoneTopLeft);
  mpWindow->RemoveChildWindow(doomed.Get());
  doomed->Destroy();
  doomed.Reset();
  EXPECT_EQ(border->ZoneAt(0, 0), kResizeZoneNone);
  EXPECT_FALSE(corner->WantsMouseCapture(0, 0, 0));
  EXPECT_FALSE(caption->DragBar()->OnMouseDoubleClick(5, 5, 0));
  // The new size makes the caption lay itself out again without a window. This call and the mouse
  // move after it have no result to check; the test only needs them to return.
  caption->SetSize(120, 22);
  caption->MaximizeButton()->HandleMouseEvent(0, 0, kMouseMove, 0);
  // Border and corner still report the drag as handled, though there is no window left to resize.
  border->OnCaptureStarted(0, 0, 0);
  EXPECT_TRUE(border->OnMouseDrag(5, 5, 0));
  corner->OnCaptureStarted(0, 0, 0);
  EXPECT_TRUE(corner->OnMouseDrag(5, 5, 0));
}

TEST_F(WindowChromeTest, TheWidgetsFillTheMakerTableWhileStarted) {
  // The table is shared by the whole program, so this holds only while nothing else has left the
  // widgets started.
  EXPECT_EQ(ToolkitWidgetMakers().mpWindowCaption, nullptr);
  StartWidgets();
  // This is a copy, so its function pointers stay usable whatever happens to the table. The makers
  // return plain TView pointers, hence the casts that check the real type.
  const TToolkitWidgetMakers makers = ToolkitWidgetMakers();
  ASSERT_NE(makers.mpWindowCaption, nullptr);
  ASSERT_NE(makers.mpWindowResizeBorder, nullptr);
  const TPtr<TView> caption = makers.mpWindowCaption(mpWindow.Get(), kCaptionCloseButton);
  EXPECT_NE(dynamic_cast<TWindowCaption*>(caption.Get()), nullptr);
  const TPtr<TView> border = makers.mpWindowResizeBorder(mpWindow.Get());
  EXPECT_NE(dynamic_cast<TWindowResizeBorder*>(border.Get()), nullptr);
  // Stopping must clear every entry, which the comparison with a default-constructed table covers
  // at once.
  StopWidgets();
  EXPECT_EQ(ToolkitWidgetMakers(), TToolkitWidgetMakers{});
}

}  // namespace

}  // namespace velmora
