/*
 * Tests how a main frame view collects dirty rects, paints them, dims behind a modal dialog and
 * routes mouse presses while a popup is open. Probe views write their draws and mouse events to a
 * log held by the rig, and pixels are read back from the painted surface. Tests that check the log
 * first paint or set up, then discard what that logged, so the expected entries cover only the
 * step under test.
 */
#include <gtest/gtest.h>

#include "gui/support/GoldenImage.h"
#include "gui/views/ViewTestSupport.h"
#include "support/AllocationCounter.h"

namespace velmora {

namespace {

using ViewsTest::PaintInto;
using ViewsTest::TLog;
using ViewsTest::TProbeView;
using ViewsTest::TViewsRig;

class MainFrameViewTest : public testing::Test {
 protected:
  TViewsRig mRig;
};

TEST_F(MainFrameViewTest, DirtyRectsKeepOnlyUncontainedOnesAndPaintEachAreaOnce) {
  struct TCase {
    const char* mWhat;
    std::vector<TRect> mAdded;
    std::vector<TRect> mListed;
    std::vector<TRect> mPainted;
  };
  // Rects are x, y, width, height. In the third case {0, 0, 20, 20} contains both earlier rects
  // but takes the place of the first only, so {10, 10, 5, 5} stays listed. It is not painted,
  // because the larger rect already covered it. The last case has a zero width and a negative
  // height, and neither rect is listed.
  const TCase cases[] = {
      {"inner after outer", {{0, 0, 10, 10}, {2, 2, 3, 3}}, {{0, 0, 10, 10}}, {{0, 0, 10, 10}}},
      {"outer after inner", {{2, 2, 3, 3}, {0, 0, 10, 10}}, {{0, 0, 10, 10}}, {{0, 0, 10, 10}}},
      {"only the first contained entry is replaced",
       {{0, 0, 5, 5}, {10, 10, 5, 5}, {0, 0, 20, 20}},
       {{0, 0, 20, 20}, {10, 10, 5, 5}},
       {{0, 0, 20, 20}}},
      {"overlapping rects stay",
       {{0, 0, 10, 10}, {5, 5, 10, 10}},
       {{0, 0, 10, 10}, {5, 5, 10, 10}},
       {{0, 0, 10, 10}, {5, 5, 10, 10}}},
      {"empty rects are ignored", {{3, 3, 0, 4}, {3, 3, 4, -1}}, {}, {}},
  };
  for (const TCase& c : cases) {
    TPtr<TMainFrameView> frame = mRig.MainFrame(40, 40);
    TMemorySurface surface(TSurfaceSize{40, 40}, TPixelFormatId::kBgra32);
    // Uses up the new frame's initial dirty area; otherwise it would mix with the rects added
    // below.
    PaintInto(*frame, surface);
    mRig.TakeViewLog();
    for (const TRect& rect : c.mAdded) frame->AddDirtyRect(rect);
    EXPECT_EQ(std::vector<TRect>(frame->DirtyRects().begin(), frame->DirtyRects().end()), c.mListed)
        << c.mWhat;
    const TList<TRect> painted = PaintInto(*frame, surface);
    EXPECT_EQ(std::vector<TRect>(painted.begin(), painted.end()), c.mPainted) << c.mWhat;
    EXPECT_EQ(mRig.TakeViewLog().size(), c.mPainted.size()) << c.mWhat;  // one draw per rect
    EXPECT_TRUE(frame->DirtyRects().IsEmpty());
    // Outside a paint the current rect must be back to its default value.
    EXPECT_EQ(frame->CurrentPaintRect(), (TRect{}));
  }
}

TColor PixelAt(const TSurface& surface, int x, int y) { return surface.Pixel(TPoint{x, y}); }

TEST_F(MainFrameViewTest, DrawOrdersAndTheOpaqueChildSkipShowInThePixels) {
  const TColor red(200, 0, 0);
  const TColor blue(0, 0, 200);
  // The two views overlap only inside the child's square, so pixel 20,20 shows which was drawn
  // last, while 2,2 lies outside the child and is red in both orders.
  for (const int order : {1, 0}) {
    TPtr<TMainFrameView> frame = mRig.MainFrame(40, 40);
    TPtr<TProbeView> parent = mRig.Add(frame.Get(), "parent", TRect{0, 0, 40, 40});
    parent->mSetup.mHasColor = true;
    parent->mSetup.mColor = red;
    parent->SetDrawOrder(order);
    TPtr<TProbeView> child = mRig.Add(parent.Get(), "child", TRect{10, 10, 20, 20});
    child->mSetup.mHasColor = true;
    child->mSetup.mColor = blue;
    TMemorySurface surface(TSurfaceSize{40, 40}, TPixelFormatId::kBgra32);
    PaintInto(*frame, surface);
    // Order 1: the child covers the parent; 0: the parent is drawn on top.
    EXPECT_EQ(PixelAt(surface, 20, 20), order == 1 ? blue : red) << order;
    EXPECT_EQ(PixelAt(surface, 2, 2), red) << order;
  }

  TPtr<TMainFrameView> frame = mRig.MainFrame(40, 40);
  TPtr<TProbeView> parent = mRig.Add(frame.Get(), "parent", TRect{0, 0, 40, 40});
  TPtr<TProbeView> child = mRig.Add(parent.Get(), "child", TRect{10, 10, 20, 20});
  // Only an opaque child lets the views behind it be skipped, and only when it covers the whole
  // dirty rect.
  child->mSetup.mOpaque = true;
  TMemorySurface surface(TSurfaceSize{40, 40}, TPixelFormatId::kBgra32);
  PaintInto(*frame, surface);
  mRig.TakeViewLog();
  // The rect is in the child's coordinates: with the child at 10,10 it becomes {12, 12, 5, 5} in
  // the parent, inside the child's {10, 10, 20, 20}.
  child->InvalidateRect(TRect{2, 2, 5, 5});  // wholly on the opaque child
  PaintInto(*frame, surface);
  EXPECT_EQ(mRig.TakeViewLog(), (TLog{"child draw"}));
  // Covers columns 8 to 12 of the parent, while the child starts at column 10, so columns 8 and 9
  // need the views behind it.
  parent->InvalidateRect(TRect{8, 12, 5, 5});  // reaches past it: the parent draws
  PaintInto(*frame, surface);
  EXPECT_EQ(mRig.TakeViewLog(), (TLog{"frame draw", "parent draw", "child draw"}));
}

TEST_F(MainFrameViewTest, AModalDialogDimsTheWindowBehindItBlackAtFortyPercent) {
  TPtr<TViewWindow> window = mRig.Window();
  TPtr<TMainFrameView> frame = mRig.FrameIn(*window);
  TPtr<TProbeView> panel = mRig.Add(frame.Get(), "panel", TRect{0, 0, 40, 30});
  panel->mSetup.mHasColor = true;
  panel->mSetup.mColor = TColor(250, 100, 50);
  TMemorySurface* surface = mRig.Draw(window.Get());
  // Stops the test here on null, since the surface is dereferenced next.
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(PixelAt(*surface, 5, 5), TColor(250, 100, 50));

  TPtr<TViewWindow> dialog = mRig.Window(kModalDialogKind, window.Get());
  // The panel itself hasn't changed, so the window is invalidated to have pixel 5,5 painted again,
  // now with the dialog open.
  window->InvalidateAll();
  // Black adds nothing, so each channel is just scaled and truncated: 250 * 154 = 38500 gives 150,
  // 100 gives 60 and 50 gives 30.
  surface = mRig.Draw(window.Get());
  // w = trunc(0.4 * 256) = 102: (0 * 102 + old * 154) >> 8
  EXPECT_EQ(PixelAt(*surface, 5, 5), TColor(250 * 154 >> 8, 100 * 154 >> 8, 50 * 154 >> 8));
  dialog->Destroy();
}

TEST_F(MainFrameViewTest, APressWithAPopupOpenIsSwallowedAndThePopupClosesOnTheRelease) {
  TPtr<TViewWindow> window = mRig.Window();
  TPtr<TMainFrameView> frame = mRig.FrameIn(*window);
  TPtr<TProbeView> button = mRig.Add(frame.Get(), "button", TRect{0, 0, 40, 30});
  // The button would take a press, so its absence from the log shows that the frame withheld the
  // event, not that the button declined it.
  button->mSetup.mHandles = true;
  TPtr<TWindow> popup(new TViewWindow(window.Get(), kPopupWindowKind));
  popup->SetTransient(true);
  mRig.TakeViewLog();

  EXPECT_TRUE(frame->HandleMouseEvent(5, 6, kMouseLeftDown, 0));
  EXPECT_TRUE(popup->HasHandle());  // still open after the press
  // The frame holds the capture between press and release; ending it is what logs "frame capture
  // ended" after the release.
  EXPECT_TRUE(HoldsMouseCapture(frame.Get()));
  EXPECT_TRUE(frame->HandleMouseEvent(5, 6, kMouseLeftUp, 0));
  EXPECT_FALSE(popup->HasHandle());
  EXPECT_FALSE(HasMouseCapture());
  // Never the button.
  EXPECT_EQ(mRig.TakeViewLog(),
            (TLog{"frame down 5,6", "frame up 5,6", "frame capture ended 5,6"}));

  // With the popup gone, the same press at the same point now reaches the button too.
  EXPECT_TRUE(frame->HandleMouseEvent(5, 6, kMouseLeftDown, 0));
  EXPECT_EQ(mRig.TakeViewLog(), (TLog{"frame down 5,6", "button down 5,6"}));
}

TEST_F(MainFrameViewTest, AnIdleFrameDrawsAndAllocatesNothing) {
  TPtr<TMainFrameView> frame = mRig.MainFrame(200, 100);
  // Lays out two rows of ten cells with gaps between them; index 13 lands at 60,50.
  for (int index = 0; index < 20; ++index) {
    mRig.Add(frame.Get(), "cell", TRect{(index % 10) * 20, (index / 10) * 50, 18, 48});
  }
  TMemorySurface surface(TSurfaceSize{200, 100}, TPixelFormatId::kBgra32);
  TList<TRect> painted;
  // The surface stays locked from the first draw through all idle rounds, because the frame is
  // drawn directly here.
  surface.Lock();
  frame->DrawDirtyRects(painted, surface);
  mRig.TakeViewLog();
  // Counted after the first draw, so that allocations made by setup and initial painting are left
  // out.
  const uint64_t before = AllocationCounter::ThreadCount();
  for (int idle = 0; idle < 10; ++idle) {
    frame->RefreshRecursive();
    frame->DrawDirtyRects(painted, surface);
  }
  // Compared before the log is taken, so that the later checks can't add to the count.
  EXPECT_EQ(AllocationCounter::ThreadCount(), before);
  // The same list was passed to the first draw, so it must also hold no rects left over from that
  // one.
  EXPECT_TRUE(painted.IsEmpty());
  surface.Unlock();
  EXPECT_EQ(mRig.TakeViewLog(), TLog{});
}

}  // namespace

}  // namespace velmora
