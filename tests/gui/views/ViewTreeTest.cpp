/*
 * Tests how a tree of views keeps its geometry, dirty rectangles, timers and length policies in
 * order while the tree changes. Probe views made by the rig write their hooks and draws to a log,
 * and taking the log also empties it, so a test takes it once before a step to drop what its own
 * setup wrote. Painting goes into a memory surface, and a paint is also what empties the frame's
 * dirty list between two checks. The timer test works on a global dispatcher and a global clock,
 * which it creates and moves by hand.
 */
#include <gtest/gtest.h>

#include "foundation/application/ApplicationEvents.h"
#include "foundation/application/TimerDispatcher.h"
#include "gui/views/SizePolicy.h"
#include "gui/views/ViewTestSupport.h"

namespace velmora {

namespace {

using ViewsTest::TLog;
using ViewsTest::TProbeView;
using ViewsTest::TViewsRig;

class ViewTreeTest : public testing::Test {
 protected:
  TViewsRig mRig;
};

TEST_F(ViewTreeTest, TreeChangesCallTheirHooksInOrder) {
  TPtr<TProbeView> first = mRig.Add(nullptr, "first", TRect{0, 0, 10, 10});
  TPtr<TProbeView> second = mRig.Add(nullptr, "second", TRect{0, 0, 10, 10});
  TPtr<TProbeView> child = mRig.Add(nullptr, "child", TRect{0, 0, 5, 5});
  struct TCase {
    const char* mWhat;
    std::function<void()> mStep;
    TLog mLog;
  };
  // The cases share one tree and run in order: each starts where the last one left the child, so
  // they cannot be shuffled. A move finishes the removal from the old parent before the addition
  // to the new one, and in both halves the child's hook comes before the parent's.
  const TCase cases[] = {
      {"insert", [&] { first->AddChild(child); }, {"child added", "first child added child"}},
      {"move to another parent",
       [&] { second->AddChild(child); },
       {"child removed", "first child removed child", "child added", "second child added child"}},
      {"removal of a non-child", [&] { first->RemoveChild(child.Get()); }, {}},
      {"removal",
       [&] { second->RemoveChild(child.Get()); },
       {"child removed", "second child removed child"}},
  };
  for (const TCase& c : cases) {
    // Drops what the three Add calls above may have logged, so that the next take holds this
    // step's hooks alone.
    mRig.TakeViewLog();
    c.mStep();
    EXPECT_EQ(mRig.TakeViewLog(), c.mLog) << c.mWhat;
  }
  EXPECT_EQ(child->Parent(), nullptr);
}

TEST_F(ViewTreeTest, OriginsAndVisibleRectsFollowMovesAndReparenting) {
  TPtr<TMainFrameView> frame = mRig.MainFrame(100, 80);
  TPtr<TProbeView> panel = mRig.Add(frame.Get(), "panel", TRect{10, 20, 50, 40});
  TPtr<TProbeView> inner = mRig.Add(panel.Get(), "inner", TRect{40, 30, 30, 30});
  EXPECT_EQ(inner->AbsoluteOrigin(), (TPoint{50, 50}));
  // The panel covers x 10 to 60 and y 20 to 60, the inner view 50 to 80 both ways, which leaves 50
  // to 60 on each axis.
  EXPECT_EQ(inner->VisibleRect(), (TRect{50, 50, 10, 10}));  // clipped by the panel
  EXPECT_EQ(inner->MainFrame(), frame.Get());

  panel->SetPosition(0, 0);
  EXPECT_EQ(inner->AbsoluteOrigin(), (TPoint{40, 30}));
  EXPECT_EQ(inner->VisibleRect(), (TRect{40, 30, 10, 10}));

  panel->SetPosition(90, 0);  // the panel itself is cut by the frame
  // The panel would reach x 140 but the frame ends at 100, so 10 of its 50 columns are left. The
  // inner view now starts at x 130.
  EXPECT_EQ(panel->VisibleRect(), (TRect{90, 0, 10, 40}));
  EXPECT_EQ(inner->VisibleRect(), (TRect{}));  // outside the frame: empty

  frame->AddChild(inner);  // reparented to the frame
  EXPECT_EQ(inner->AbsoluteOrigin(), (TPoint{40, 30}));
  // The position (40, 30) is kept and now counts from the frame, where the whole 30 by 30 fits.
  EXPECT_EQ(inner->VisibleRect(), (TRect{40, 30, 30, 30}));

  frame->RemoveChild(inner.Get());
  EXPECT_EQ(inner->MainFrame(), nullptr);
  EXPECT_EQ(inner->VisibleRect(), (TRect{40, 30, 30, 30}));  // a root: its own rectangle
}

TEST_F(ViewTreeTest, AZeroWideViewNeverPaintsInvalidatesOrIsHit) {
  TPtr<TMainFrameView> frame = mRig.MainFrame(50, 50);
  TPtr<TProbeView> flat = mRig.Add(frame.Get(), "flat", TRect{5, 5, 0, 20});
  TMemorySurface surface(TSurfaceSize{50, 50}, TPixelFormatId::kBgra32);
  ViewsTest::PaintInto(*frame, surface);
  mRig.TakeViewLog();

  flat->Invalidate();
  // The rectangle passed has an area of its own; it is the view's zero width that leaves nothing
  // to add.
  flat->InvalidateRect(TRect{0, 0, 5, 5});
  EXPECT_TRUE(frame->DirtyRects().IsEmpty());
  // The point is on the view's left edge and within its height, 5 to 25, so the zero width alone
  // keeps it out.
  EXPECT_FALSE(flat->ContainsPoint(5, 10));
  frame->Invalidate();
  ViewsTest::PaintInto(*frame, surface);
  EXPECT_EQ(mRig.TakeViewLog(), TLog{"frame draw"});
  EXPECT_FALSE(frame->HandleMouseEvent(5, 10, kMouseLeftDown, 0));
}

TEST_F(ViewTreeTest, HidingAddsTheOldRectShowingTheNewNothingUnderAHiddenParent) {
  TPtr<TMainFrameView> frame = mRig.MainFrame(100, 100);
  TPtr<TProbeView> parent = mRig.Add(frame.Get(), "parent", TRect{10, 10, 60, 60});
  TPtr<TProbeView> view = mRig.Add(parent.Get(), "view", TRect{5, 5, 20, 20});
  TMemorySurface surface(TSurfaceSize{100, 100}, TPixelFormatId::kBgra32);
  ViewsTest::PaintInto(*frame, surface);

  view->SetVisible(false);
  EXPECT_EQ(frame->DirtyRects().Count(), 1);
  // In frame coordinates: the parent's 10 plus the view's 5.
  EXPECT_EQ(frame->DirtyRects()[0], (TRect{15, 15, 20, 20}));
  ViewsTest::PaintInto(*frame, surface);

  view->SetPosition(30, 30);  // hidden: moving adds nothing
  EXPECT_TRUE(frame->DirtyRects().IsEmpty());
  view->SetVisible(true);
  EXPECT_EQ(frame->DirtyRects().Count(), 1);
  // The place it was moved to while hidden, 10 + 30, and not the old one at 15.
  EXPECT_EQ(frame->DirtyRects()[0], (TRect{40, 40, 20, 20}));
  ViewsTest::PaintInto(*frame, surface);

  parent->SetVisible(false);
  // Takes away the rectangle that hiding the parent added, so the list starts empty for the view's
  // own changes.
  ViewsTest::PaintInto(*frame, surface);
  view->SetVisible(false);
  view->SetVisible(true);
  EXPECT_TRUE(frame->DirtyRects().IsEmpty());
  EXPECT_FALSE(view->ContainsPoint(45, 45));
  // IsVisible tells the view's own flag and ignores the hidden parent, while ContainsPoint above
  // also heeds the parent: (45, 45) lies inside the view's 40 to 60.
  EXPECT_TRUE(view->IsVisible());
}

// A view that hides itself while it is made, as overlays do that show only
// in some modes: nobody holds it yet, and it must outlive the call.
class TBornHiddenView : public TView {
 public:
  TBornHiddenView() { SetVisible(false); }
};

TEST_F(ViewTreeTest, AViewHidingItselfInItsConstructorSurvives) {
  const TPtr<TView> view(new TBornHiddenView());
  EXPECT_FALSE(view->IsVisible());
  // The pointer above is the one holder. The call in the constructor must not leave a reference
  // behind.
  EXPECT_EQ(view->ReferenceCount(), 1);
  view->SetVisible(true);
  EXPECT_TRUE(view->IsVisible());
}

// SetClock takes a plain function, so the time it returns has to live in a global.
uint64_t gTreeClock = 1000;
uint64_t TreeClock() { return gTreeClock; }

TEST_F(ViewTreeTest, ASecondTimerStartKeepsTheFirstInterval) {
  TTimerDispatcher::Create(false);
  TTimerDispatcher::Instance()->SetClock(&TreeClock);
  {
    // Lives in a block of its own, so that the view is gone before the timers are counted below.
    TPtr<TProbeView> view = mRig.Add(nullptr, "view", TRect{0, 0, 5, 5});
    view->StartMillisecondTimer(10);
    view->StartMillisecondTimer(50);
    EXPECT_TRUE(view->IsTimerRunning());
    mRig.TakeViewLog();
    for (int frame = 0; frame < 5; ++frame) {
      // The clock moves before the event goes out, so each frame finds 10 more milliseconds
      // passed.
      gTreeClock += 10;
      ViewTest::TViewRig::Send(new TBeginOfNewFrameEvent());
    }
    EXPECT_EQ(mRig.TakeViewLog().size(), 5u);  // every 10 ms, not every 50
    view->StopTimer();
    EXPECT_FALSE(view->IsTimerRunning());
    // After a stop the new interval does count: five frames make 50 ms, hence one entry in place
    // of five.
    view->StartMillisecondTimer(50);
    for (int frame = 0; frame < 5; ++frame) {
      gTreeClock += 10;
      ViewTest::TViewRig::Send(new TBeginOfNewFrameEvent());
    }
    EXPECT_EQ(mRig.TakeViewLog().size(), 1u);
  }
  EXPECT_EQ(TTimerDispatcher::Instance()->TimerCount(), 0);  // the dead view's is gone
  TTimerDispatcher::Destroy();
}

TEST_F(ViewTreeTest, LengthsCompareByKindAndBoundsAndShareTheDefaultObjects) {
  InitDefaultLengths();
  ASSERT_NE(SharedManualLength(), nullptr);
  ASSERT_NE(SharedDynamicLength(), nullptr);

  TSizePolicy policy;
  EXPECT_EQ(policy.Horizontal().Get(), SharedManualLength());
  // A new object with the same kind and bounds as the shared one is replaced by it, which is why
  // the pointers are compared.
  policy.SetHorizontal(TPtr<TLengthPolicy>(new TDynamicLength(0, -1)));
  EXPECT_EQ(policy.Horizontal().Get(), SharedDynamicLength());
  const TPtr<TLengthPolicy> bounded(new TDynamicLength(0, 100));
  policy.SetHorizontal(bounded);
  EXPECT_EQ(policy.Horizontal(), bounded);

  const TPtr<TLengthPolicy> fixed(new TFixedLength(5));
  const TPtr<TLengthPolicy> five(new TDynamicLength(5, 5));
  const TPtr<TLengthPolicy> manual(new TManualLength());
  // Different classes, but a range from 5 to 5 allows the same single length as a fixed 5.
  EXPECT_TRUE(LengthsEqual(fixed.Get(), five.Get()));
  EXPECT_TRUE(LengthsEqual(manual.Get(), SharedManualLength()));
  EXPECT_FALSE(LengthsEqual(fixed.Get(), bounded.Get()));
  EXPECT_FALSE(LengthsEqual(manual.Get(), five.Get()));

  // An equal policy changes nothing and calls no hook.
  struct TPolicyView : TView {
    int mChanged = 0;
    void OnSizePolicyChanged() override { ++mChanged; }
  };
  TPtr<TPolicyView> view(new TPolicyView());
  view->SetLengths(fixed, manual);
  // Both arguments are new objects equal to the ones in place, so the count stays at 1.
  view->SetLengths(five, TPtr<TLengthPolicy>(new TManualLength()));
  EXPECT_EQ(view->mChanged, 1);
  view->SetLengths(bounded, manual);
  EXPECT_EQ(view->mChanged, 2);
}

}  // namespace

}  // namespace velmora
