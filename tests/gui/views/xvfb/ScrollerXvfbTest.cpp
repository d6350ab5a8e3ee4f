#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/platform/surface/MemorySurface.h"
#include "gui/platform/windows/WindowServices.h"
#include "gui/platform/x11/xvfb/X11TestSupport.h"
#include "gui/views/ScrollableContentView.h"
#include "gui/views/ScrollerView.h"
#include "gui/views/ViewTestSupport.h"
#include "gui/views/xvfb/ViewsXvfbTestSupport.h"

namespace velmora {

namespace {

using ViewsXvfbTest::TBodyWindowFixture;

// Stripes 40 pixels wide, so that a scrolled content shows it moved.
class TStripedContent : public TScrollableContentView {
 public:
  void Draw(TSurface& surface) override {
    const TRect rect = AbsoluteRect();
    for (int32_t x = 0; x < rect.mWidth; x += 40) {
      const TRect stripe{rect.mX + x, rect.mY, 40, rect.mHeight};
      if (!RectsOverlap(stripe, VisibleRect())) continue;
      surface.FillRect(stripe, (x / 40) % 2 ? TColor(60, 90, 130) : TColor(200, 210, 225), 1.0f);
    }
  }
};

// A scroller of 400 x 200 with a zoomable horizontal bar and a plain
// vertical one over a content of 2000 x 600, in a window of 420 x 220.
class ScrollerXvfbTest : public TBodyWindowFixture {
 protected:
  void SetUp() override {
    if (!HasDisplay()) GTEST_SKIP() << "no X display";
    // The theme's colours without texture bitmaps: the thumbs' faces are
    // drawn flat.
    mSkin.emplace(ViewsTest::TSkinTextures::kNone);
    OpenWindow(TSurfaceSize{420, 220});

    mpScroller = new TScrollerView(kZoomableScrollBar, kScrollBarWhenNeeded, kPlainScrollBar,
                                   kScrollBarWhenNeeded);
    mpContent = new TStripedContent();
    mpContent->SetSize(2000, 600);
    mpScroller->SetContentView(mpContent);
    mpScroller->SetPosition(10, 10);
    mpFrame->AddChild(mpScroller);

    ASSERT_TRUE(ShowWindow());
    mpScroller->SetSize(400, 200);
  }
  void TearDown() override {
    ReleaseMouseCapture(0, 0, 0);
    mpScroller.Reset();
    mpContent.Reset();
    mpFrame.Reset();
    mSkin.reset();
  }

  TPtr<TScrollerView> mpScroller;
  TPtr<TStripedContent> mpContent;
};

TEST_F(ScrollerXvfbTest, BarsDragClickAndWheelTheContent) {
  ASSERT_TRUE(mpScroller->IsHorizontalBarActive());
  ASSERT_TRUE(mpScroller->IsVerticalBarActive());
  ASSERT_TRUE(mpScroller->Corner()->IsVisible());
  // Visible 384 x 184 of 2000 x 600; the horizontal thumb spans 10..83
  // and its caps are 12 wide, the bar lies at y 194..209.
  const TThumbGeometry thumb = mpScroller->HorizontalBar()->ThumbTrack()->Geometry();
  ASSERT_EQ(thumb.mStart, 10);
  ASSERT_EQ(thumb.mLength, 74);
  Screenshot("scroller-rest");

  // On the start cap the zoom cursor shows; in the middle the plain one.
  MoveTo(14, 200);
  Settle();
  EXPECT_TRUE(WaitUntil(
      [&] { return mpScroller->HorizontalBar()->ThumbTrack()->Cursor() == 23; }));
  MoveTo(45, 200);
  EXPECT_TRUE(
      WaitUntil([&] { return mpScroller->HorizontalBar()->ThumbTrack()->Cursor() == 0; }));

  // Drag the middle of the thumb 50 pixels right: 50 x 2000 / 384.
  Button(1, true);
  ASSERT_TRUE(WaitUntil([&] { return mpScroller->IsHorizontalThumbDragging(); }));
  MoveTo(95, 200);
  ASSERT_TRUE(WaitUntil([&] { return mpScroller->HorizontalOffset() == 260; }));
  EXPECT_EQ(mpContent->Position().mX, -260);
  Button(1, false);
  EXPECT_TRUE(WaitUntil([&] { return !HasMouseCapture(); }));
  Screenshot("scroller-dragged");

  // A click on the vertical track below the thumb pages by 3/4 of 184.
  MoveTo(402, 180);
  Settle();
  Button(1, true);
  Button(1, false);
  EXPECT_TRUE(WaitUntil([&] { return mpScroller->VerticalOffset() == 138; }));

  // The wheel over the content scrolls sideways, by a twentieth of 400.
  MoveTo(200, 100);
  Settle();
  Button(5, true);
  Button(5, false);
  EXPECT_TRUE(WaitUntil([&] { return mpScroller->HorizontalOffset() == 280; }));
  EXPECT_EQ(mpScroller->VerticalOffset(), 138);
  Screenshot("scroller-wheeled");
}

}  // namespace

}  // namespace velmora
